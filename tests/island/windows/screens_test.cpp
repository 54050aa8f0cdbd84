// The full-screen windows of the state machine: the intro and the game-over
// screen, ticked and drawn as the application does.
#include <gtest/gtest.h>

#include <string>

#include "suite/game_services.h"
#include "island/core/island_app.h"
#include "island/windows/game_over_wnd.h"
#include "island/windows/intro_wnd.h"
#include "tests/island/windows/dialog_fixture.h"
#include "tests/platform/sound/fixtures/sound_data.h"

namespace {

using wndtest::DialogEnv;
using wndtest::SpeakerEnv;

// The ids of the made-up pack. The GUI text below refers to them as plain numbers (5301 to 5309),
// so changing a constant also means changing the matching string.
constexpr uint32_t kPicture1 = 5301;
constexpr uint32_t kPicture2 = 5302;
constexpr uint32_t kButton = 5303;
constexpr uint32_t kTune = 5304;
constexpr uint32_t kLogo = 5305;
constexpr uint32_t kBack = 5306;
constexpr uint32_t kText = 5307;    // 20 × 150 under a 100-high view
constexpr uint32_t kKnob = 5308;
constexpr uint32_t kSliderBack = 5309;

// Each item is a solid strip image with one distinct colour, given width first, so one pixel read
// tells which image was drawn. For example, 0x07E0 means the second game-over picture. kTune is
// the sound module, tagged u"SND".
std::vector<testutil::PackItem> Images() {
  return {wndtest::Item(kPicture1, wndtest::StripEbm(480, 640, {0x001F})),
          wndtest::Item(kPicture2, wndtest::StripEbm(480, 640, {0x07E0})),
          wndtest::Item(kButton, wndtest::StripEbm(80, 40, {0xF800})),
          wndtest::Item(kTune, sound_data::MakeModule(), u"SND"),
          wndtest::Item(kLogo, wndtest::StripEbm(480, 640, {0xFFFF})),
          wndtest::Item(kBack, wndtest::StripEbm(480, 640, {0x0010})),
          wndtest::Item(kText, wndtest::StripEbm(20, 150, {0xFFE0})),
          wndtest::Item(kKnob, wndtest::StripEbm(10, 10, {0xF81E})),
          wndtest::Item(kSliderBack, wndtest::StripEbm(200, 10, {0x07FF}))};
}

// ------------------------------------------------------------ game over

std::string GameOverGui(const char* timeout) {
  // The game-over window covers the whole 480×640 screen, with its music and two pictures taken
  // from the pack above.
  std::string gui = "[gameover_wnd]\nrect=0 0 480 640\nwin_music=5304\nback1_img=5301\nback2_img=5302\n";
  // With nullptr no back1_timeout key is written, so the window's own default applies. The first
  // test shows it behaving as 60.
  if (timeout) gui += std::string("back1_timeout=") + timeout + "\n";
  // Both buttons span y 500 to 540: yes at x 40 to 120, no at x 360 to 440. A tap at y 520 hits
  // yes at x 60 and no at x 400, and hits neither at x 240.
  gui += "[gameover_yes_btn]\nrect=40 500 80 40\nrel_ID=5303\n[gameover_no_btn]\nrect=360 500 80 40\nrel_ID=5303\n";
  return gui;
}

// Each case gives the tick on which the stage turns to 2. With timeout 5, ticks 1 to 5 keep stage
// 1 and the 6th switches. Timeout "0" switches on the first tick. No key behaves as 60, so the
// switch comes on tick 61.
TEST(GameOverScreen, TheFirstPictureStaysItsTimeoutPlusOneTick) {
  struct Case {
    const char* timeout;
    int ticks;
  } cases[] = {{nullptr, 61}, {"5", 6}, {"0", 1}};
  for (const Case& c : cases) {
    DialogEnv env(GameOverGui(c.timeout), "", Images());
    CGameOverWnd over;
    ASSERT_EQ(over.Create(10005, plat::Rect{}, nullptr, 0), Z_OK);
    for (int i = 1; i < c.ticks; ++i) over.Tick(0);
    EXPECT_EQ(over.GetStage(), 1) << c.ticks;
    over.Tick(0);
    EXPECT_EQ(over.GetStage(), 2) << c.ticks;
    plat::Surface frame(480, 640);
    // Once switched, the frame shows the second picture's green at (10, 10).
    over.Draw(frame, 0, 0, 0);
    EXPECT_EQ(frame.GetPixel(10, 10), 0x07E0);
  }
}

// Each case taps twice at y 520 and at the case's x. x 60 is yes, x 400 is no, and x 240 lies
// between the buttons, so it leaves no command.
TEST(GameOverScreen, ATapShowsTheQuestionAndYesOrNoLeaveTheirCommand) {
  struct Case {
    int x;
    int32_t command;
  } cases[] = {{60, kCmdNewGame}, {400, kCmdDeleteAndQuit}, {240, kWndNoCommand}};
  for (const Case& c : cases) {
    DialogEnv env(GameOverGui(nullptr), "", Images());
    CGameOverWnd over;
    // Created under env.root so that env.Tap reaches it.
    ASSERT_EQ(over.Create(10005, plat::Rect{}, &env.root, 0), Z_OK);
    env.Tap(c.x, 520);
    EXPECT_EQ(over.GetStage(), 2);
    EXPECT_EQ(over.m_nPendingCommand, kWndNoCommand);  // the first tap only switches
    env.Tap(c.x, 520);
    EXPECT_EQ(over.m_nPendingCommand, c.command) << c.x;
    // Answering leaves the stage at the question and only records the command for the caller.
    EXPECT_EQ(over.GetStage(), 2);
  }
}

TEST(GameOverScreen, TheWinMusicPlaysOnlyAbove4) {
  for (int volume : {4, 5}) {
    DialogEnv env(GameOverGui(nullptr), "", Images());
    // The speaker fixture sets the volume to 4 or 5, one each side of the threshold.
    SpeakerEnv sound(30, volume);
    {
      CGameOverWnd over;
      ASSERT_EQ(over.Create(10005, plat::Rect{}, nullptr, 0), Z_OK);
      // Music is loaded and playMusic is recorded once only when the volume is above 4.
      EXPECT_EQ(g_GameMusic.IsMusicLoaded(), volume > 4);
      EXPECT_EQ(sound.speaker.count("playMusic"), volume > 4 ? 1u : 0u);
    }
    // The inner block has destroyed the window, so this checks that the music was unloaded with
    // it.
    EXPECT_FALSE(g_GameMusic.IsMusicLoaded());  // gone with the window
  }
}

// ---------------------------------------------------------------- intro

// The intro over the screen: logo fades as given, a 100-high view at
// (40, 100) with a text 150 high, a 200-wide slider at (40, 300).
std::string IntroGui(const char* logoIn, const char* scroll, bool background = true, uint32_t text = kText) {
  // The logo colour "0 0 0" makes the backdrop black (0x0000), which the last test relies on.
  std::string gui = "[intro_wnd]\nlogo_img=5305\nlogo_music=5304\nback_music=5304\nlogo_back_color=0 0 0\n";
  // The background sprite is optional; the last test leaves it out.
  if (background) gui += "back_sprite=5306\n";
  gui += std::string("logo_fade_in_param=") + logoIn + "\n";
  gui += "logo_fade_out_param=0 255 0 -51 0\nintro_fade_in_param=0 0 255 51 0\n";
  // Without a scroll parameter the window uses its defaults, as in the second intro test.
  if (scroll) gui += std::string("auto_scroll_param=") + scroll + "\n";
  // The scroller view is 200×100 at (40, 100), and the slider bar is 200×10 at (40, 300).
  gui += "scroller_wnd_rect=40 100 200 100\nslider_bar_rect=40 300 200 10\nslider_back_rect=40 300 0 0\n";
  gui += "slider_back=5309\nslider_rel_btn=5308\nslider_pr_btn=5308\n";
  gui += "[intro_skip_btn]\nrect=380 580 80 40\nrel_ID=5303\n";
  // The single text item's value is an image id. kText (150 high) is taller than the 100-high
  // view, giving a scroll range of 50. kKnob (10 high) is shorter.
  gui += "[intro_text_1]\nitem_count=1\n1_type=2 0 0 1 10\n1_value=" + std::to_string(text) + "\n";
  return gui;
}

// The intro as the root screen, ticked and drawn once per step.
struct Intro {
  // Created with no parent and full-screen. The first intro test expects stage 2 straight after
  // this.
  explicit Intro(DialogEnv& env) : env(env) {
    EXPECT_EQ(wnd.Create(10004, plat::Rect{0, 0, 480, 640}, nullptr, 0), Z_OK);
  }
  // The body runs before wnd is destroyed, so env.root is root again by the time the intro goes.
  ~Intro() { CBaseWnd::SetRootWnd(&env.root); }
  // One step mirrors one application frame: tick the tree, draw it, then flush deferred deletes.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      CBaseWnd::TickTree(&wnd, 0);
      uitest::DrawAll(&wnd, env.frame);
      CBaseWnd::FlushDeferredDeletes();
    }
  }
  // Steps until the stage is reached; the steps taken.
  int StepTo(int stage, int limit = 2000) {
    // The limit ends the loop if the stage is never reached, so callers assert the stage
    // afterwards.
    int n = 0;
    while (wnd.GetStage() != stage && n < limit) {
      Step();
      ++n;
    }
    return n;
  }
  DialogEnv& env;
  CIntroWnd wnd;
};

// Traced: 10 waiting ticks keep alpha 0, and tick 11 gives 5. Tick 60 gives 250 and tick 61 gives
// 255, after 51 steps of 5. The 30 hold ticks keep stage 2, and the next tick moves to 3.
TEST(IntroWindow, TheLogoFadeWaitsBrightensHoldsAndGoesOn) {
  DialogEnv env(IntroGui("10 0 255 0 30", nullptr), "", Images());
  Intro intro(env);
  ASSERT_EQ(intro.wnd.GetStage(), 2);
  intro.Step(10);
  EXPECT_EQ(intro.wnd.GetAlpha(), 0);
  intro.Step();  // the 11th tick
  EXPECT_EQ(intro.wnd.GetAlpha(), 5);
  intro.Step(49);  // the 60th
  EXPECT_EQ(intro.wnd.GetAlpha(), 250);
  intro.Step();  // the 61st: 51 steps
  EXPECT_EQ(intro.wnd.GetAlpha(), 255);
  intro.Step(30);  // the hold
  EXPECT_EQ(intro.wnd.GetStage(), 2);
  intro.Step();  // the tick after
  EXPECT_EQ(intro.wnd.GetStage(), 3);
}

TEST(IntroWindow, WithTheDefaultsTheTextMovesAPixelAFrameAtHalfTheRates) {
  DialogEnv env(IntroGui("0 0 255 255 0", nullptr), "", Images());
  Intro intro(env);
  intro.StepTo(6);
  ASSERT_EQ(intro.wnd.GetStage(), 6);
  // The default rates read as 15 and the window reports itself slowed.
  EXPECT_EQ(intro.wnd.GetSlowFrameRate(), 15u);
  EXPECT_EQ(intro.wnd.GetSlowTickRate(), 15u);
  EXPECT_TRUE(intro.wnd.IsSlowed());
  CScrollView& view = intro.wnd.View();
  std::vector<int32_t> pos;
  for (int i = 0; i < 40; ++i) {
    intro.Step();
    pos.push_back(view.GetScrollPos(kAxisVertical));
  }
  // The tick that started the text counts as its first: on the 30th the
  // text moves, then a pixel a frame.
  EXPECT_EQ(pos[27], 0);
  // pos[28] is the 29th step after StepTo, which is the text's 30th tick once the starting tick is
  // counted. pos[33] = 6 shows one pixel per frame after that.
  EXPECT_EQ(pos[28], 1);
  EXPECT_EQ(pos[33], 6);
  // After 40 steps the slider's value equals the view's scroll position.
  EXPECT_EQ(intro.wnd.Slider().GetValue(), pos[39]);  // the slider follows
}

TEST(IntroWindow, SkipPlaysFromAnyStageAndATapQuitsTheScreenSaver) {
  // The skip message yields kCmdPlay at every listed stage, from the logo to the running text.
  for (int stage : {2, 3, 5, 6}) {
    DialogEnv env(IntroGui("0 0 255 51 2", nullptr), "", Images());
    Intro intro(env);
    intro.StepTo(stage);
    ASSERT_EQ(intro.wnd.GetStage(), stage);
    EXPECT_EQ(intro.wnd.m_nPendingCommand, kWndNoCommand);
    intro.wnd.OnMessage(kWndMsgClick, 0, CIntroWnd::kSkipId);
    EXPECT_EQ(intro.wnd.m_nPendingCommand, kCmdPlay) << stage;
  }
  {
    // The skip button itself, once the text runs.
    DialogEnv env(IntroGui("0 0 255 51 2", nullptr), "", Images());
    Intro intro(env);
    intro.StepTo(6);
    intro.Step(4);
    // (420, 600) lies inside the skip button, which spans x 380 to 460 and y 580 to 620.
    CBaseWnd::DispatchPenDown(&intro.wnd, 420, 600, nullptr);
    CBaseWnd::DispatchPenUp(&intro.wnd, 420, 600, nullptr);
    EXPECT_EQ(intro.wnd.m_nPendingCommand, kCmdPlay);
  }
  DialogEnv env(IntroGui("0 0 255 51 2", nullptr), "", Images());
  // Set before the intro is created and reset to 0 after it is gone, so later tests run with the
  // mode off.
  g_nScreenSaverMode = 1;
  {
    Intro intro(env);
    intro.Step(4);
    // Pen down alone at any point, here (10, 10), is enough to leave kCmdExit.
    CBaseWnd::DispatchPenDown(&intro.wnd, 10, 10, nullptr);
    EXPECT_EQ(intro.wnd.m_nPendingCommand, kCmdExit);
  }
  g_nScreenSaverMode = 0;
}

TEST(IntroWindow, TheIntroEndsP3TicksAfterTheTextReachedItsEndAndADragBackRestartsTheWait) {
  // With the scroll parameters "0 5 5 20", this test shows 20 as the end countdown.
  DialogEnv env(IntroGui("0 0 255 51 0", "0 5 5 20"), "", Images());
  Intro intro(env);
  intro.StepTo(6);
  int n = 0;
  while (intro.wnd.Slider().GetValue() < intro.wnd.Slider().GetMax() && n++ < 100) intro.Step();
  // At the end the scroll position is 150 − 100 = 50.
  ASSERT_EQ(intro.wnd.View().GetScrollPos(kAxisVertical), 50);
  intro.Step(10);
  // After 10 more steps the countdown has left its starting value of 20.
  EXPECT_LT(intro.wnd.GetEndCountdown(), 20);

  // Drag the thumb back to the start.
  const ZPoint thumb = intro.wnd.Slider().GetThumbScreenCentre();
  CBaseWnd::DispatchPenDown(&intro.wnd, thumb.x, thumb.y, nullptr);
  // Moving to x 0 drags the thumb to the slider's left end.
  CBaseWnd::DispatchPenMove(&intro.wnd, 0, thumb.y, nullptr);
  CBaseWnd::DispatchPenUp(&intro.wnd, 0, thumb.y, nullptr);
  intro.Step();
  // Dragging back resets the countdown to its full 20.
  EXPECT_EQ(intro.wnd.GetEndCountdown(), 20);
  EXPECT_LT(intro.wnd.View().GetScrollPos(kAxisVertical), 50);

  // It scrolls down again after p1, and ends p3 ticks after the end.
  n = 0;
  while (intro.wnd.Slider().GetValue() < intro.wnd.Slider().GetMax() && n++ < 100) intro.Step();
  // 20 steps after reaching the end there is still no command; the 21st step gives kCmdPlay.
  intro.Step(20);
  EXPECT_EQ(intro.wnd.m_nPendingCommand, kWndNoCommand);
  intro.Step();
  EXPECT_EQ(intro.wnd.m_nPendingCommand, kCmdPlay);
}

TEST(IntroWindow, AShortTextEndsAfterP3AndNoBackgroundStillFadesTheText) {
  // No background sprite, and the 10-high knob image as the text, so there is nothing to scroll
  // and the countdown starts at once.
  DialogEnv env(IntroGui("0 0 255 51 0", "0 5 5 20", false, kKnob), "", Images());
  Intro intro(env);
  intro.StepTo(5);
  intro.Step(2);  // the snapshot fading in: not just the background colour
  // (45, 105) lies inside the scroller view. A value other than 0x0000 (the black logo colour)
  // means the fading snapshot is drawn.
  EXPECT_NE(env.frame.GetPixel(45, 105), 0x0000);
  intro.StepTo(6);
  intro.Step(20);
  EXPECT_EQ(intro.wnd.m_nPendingCommand, kWndNoCommand);
  intro.Step();
  EXPECT_EQ(intro.wnd.m_nPendingCommand, kCmdPlay);
}

}  // namespace
