// The paddle game's menu screens with the built data: the volume bars, the
// end-game question, the high-score labels and the instruction buttons.
#include "framework/ui/message_box.h"
#include "framework/ui/scroll_view.h"
#include "framework/ui/text_label.h"
#include "minigames/paddle/windows/menu_screens.h"
#include "paddle_fixture.h"

namespace {

using paddletest::PaddleTest;

// Records the commands its screens send.
struct Recorder : CBaseWnd {
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    // Only message types above 1000 are kept as commands; every message still goes on to the base
    // window.
    if (type > 1000) commands.push_back(type);
    return CBaseWnd::OnMessage(type, p, a);
  }
  std::vector<uint32_t> commands;
};

class MenuScreensTest : public PaddleTest {
 protected:
  void SetUp() override {
    // The screens load their data through g_pWndPackList, so it points at the built resources
    // before any window is created.
    PaddleTest::SetUp();
    g_pWndPackList = &g_ResPackList;
    root.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    CBaseWnd::SetRootWnd(&root);
  }
  void TearDown() override {
    // Deferred deletes are flushed while the root is still set; the pack list is cleared last.
    CBaseWnd::FlushDeferredDeletes();
    CBaseWnd::SetRootWnd(nullptr);
    g_pWndPackList = nullptr;
    PaddleTest::TearDown();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // One frame: tick, draw, then delete the windows that asked for it.
      CBaseWnd::TickTree(&root, 0);
      CBaseWnd::DrawTree(&root, surface, 0, 0, surface.Bounds(), 0);
      CBaseWnd::FlushDeferredDeletes();
    }
  }
  // A tap on the middle of a button.
  void Tap(const CBaseWnd& b) {
    // Pen down and pen up in the middle of the button's window rectangle.
    const int x = b.m_rcWindow.left + b.m_rcWindow.Width() / 2, y = b.m_rcWindow.top + b.m_rcWindow.Height() / 2;
    CBaseWnd::DispatchPenDown(&root, x, y, nullptr);
    CBaseWnd::DispatchPenUp(&root, x, y, nullptr);
  }

  Recorder root;
  CImageSurface surface{480, 640};
};

TEST_F(MenuScreensTest, VolumeBarsFollowThePen) {
  COptionsScreen options(kPaddleScreens);
  options.Create(kOptionsScreenId, plat::Rect{0, 0, 480, 640}, &root, 8);
  const plat::Rect bar = options.SoundBar();
  ASSERT_GT(bar.Width(), 0);
  const int y = bar.top + 5;
  const struct {
    int x, y;
    int volume;
  } drags[] = {{bar.left, y, 0}, {bar.right, y, 64}, {bar.right + 50, y, 64}, {bar.left - 50, y + 200, 0},
               {bar.left + bar.Width() / 2, y - 300, 32}};
  // The pen goes down on the bar first so that the later moves count as a drag.
  options.PenDown(drags[0].x, drags[0].y, nullptr);
  for (const auto& d : drags) {
    options.PenMove(d.x, d.y, nullptr);
    EXPECT_EQ(speaker_.volumeSounds(), d.volume) << d.x << "," << d.y;
  }
  options.PenUp(0, 0, nullptr);

  // Music below 10 stops the menu music; 10 and more plays it again.
  const plat::Rect music = options.MusicBar();
  // x = left + width × 5 / 64 + 1 lands just past volume 5; the same holds for 20.
  const int at5 = music.left + music.Width() * 5 / 64 + 1, at20 = music.left + music.Width() * 20 / 64 + 1;
  CMusicChannel* menuMusic = CSoundPool::Instance().FindMusic(kPaddleMenuMusic);
  ASSERT_NE(menuMusic, nullptr);
  options.PenDown(at5, music.top + 2, nullptr);
  EXPECT_LT(speaker_.volumeMusics(), 10);
  EXPECT_FALSE(menuMusic->IsPlaying());
  options.PenMove(at20, music.top + 2, nullptr);
  EXPECT_GE(speaker_.volumeMusics(), 10);
  EXPECT_TRUE(menuMusic->IsPlaying());
  options.PenUp(0, 0, nullptr);
}

TEST_F(MenuScreensTest, TheEndGameQuestionGuardsPlayAgain) {
  CInGameMenuScreen menu(kPaddleScreens);
  menu.Create(kInGameMenuScreenId, plat::Rect{0, 0, 480, 640}, &root, 8);
  // 60 frames let the buttons finish appearing and reach the normal look.
  Frames(60);
  CMenuButton* playAgain = menu.FindButton(200020);
  ASSERT_NE(playAgain, nullptr);
  ASSERT_EQ(playAgain->GetState(), kMenuLookNormal);

  Tap(*playAgain);
  Frames(10);
  ASSERT_NE(menu.GetQuestion(), nullptr) << "asked first";
  EXPECT_TRUE(root.commands.empty());
  // Cancel: the button appears again and nothing is sent.
  CMessageBox* box = menu.GetQuestion();
  EXPECT_EQ(box->Text().GetLines().size(), 3u) << "the question in three lines";
  // Answering Cancel sends nothing and starts the button appearing again. The test then deletes
  // the box itself.
  CBaseWnd::SendTo(&menu, kWndMsgBoxAnswer, reinterpret_cast<intptr_t>(box), kMsgBoxAnswerCancel);
  EXPECT_EQ(playAgain->GetState(), kMenuLookAppearing);
  EXPECT_TRUE(root.commands.empty());
  delete box;

  Frames(20);
  ASSERT_EQ(playAgain->GetState(), kMenuLookNormal);
  Tap(*playAgain);
  Frames(10);
  ASSERT_NE(menu.GetQuestion(), nullptr);
  CBaseWnd::SendTo(&menu, kWndMsgBoxAnswer, reinterpret_cast<intptr_t>(menu.GetQuestion()), kMsgBoxAnswerOk);
  // OK sends exactly one command, play again.
  EXPECT_EQ(root.commands, std::vector<uint32_t>{kCmdInGamePlayAgain});
  delete menu.GetQuestion();  // the box closes itself when its own button answers

  // Back needs no question.
  root.commands.clear();
  Tap(*menu.FindButton(200050));
  Frames(10);
  ASSERT_FALSE(root.commands.empty());
  EXPECT_EQ(root.commands.front(), kCmdInGameBack);
}

TEST_F(MenuScreensTest, ScoreLabelsWaitForTheButtonsAndTheirSections) {
  const std::vector<CScoreEntry> entries = {{u"ann", 90}, {u"bob", 70}, {u"cy", 50}, {u"dee", 30},
                                            {u"eve", 20}, {u"fay", 10}};
  CHighScoresScreen scores(kPaddleScreens);
  scores.SetEntries(&entries);
  scores.Create(kHighScoresScreenId, plat::Rect{0, 0, 480, 640}, &root, 8);
  Frames(1);
  // No label exists during the first frame, while the buttons are still dropping in.
  EXPECT_EQ(scores.LabelCount(), 0) << "not while the buttons drop in";
  Frames(60);
  ASSERT_TRUE(scores.AllButtonsNormal());
  // Labels alternate name and score, so label 1 is the first entry's score.
  EXPECT_EQ(scores.LabelCount(), 10) << "five sections: a name and a score each; the sixth entry has none";
  EXPECT_EQ(scores.GetLabel(1)->m_text, CWideString(u"90"));
}

TEST_F(MenuScreensTest, InstructionButtonsScrollAndNeverSendTheirCommands) {
  CInstructionsScreen help(kPaddleScreens);
  help.Create(kInstructionsScreenId, plat::Rect{0, 0, 480, 640}, &root, 8);
  Frames(60);
  ASSERT_NE(help.GetScrollView(), nullptr);
  EXPECT_TRUE(help.GetScrollView()->m_bVisible);
  CMenuButton* down = help.FindButton(18505);
  const int x = down->m_rcWindow.left + 5, y = down->m_rcWindow.top + 5;
  // The pen is held on the down button for 20 frames, then lifted.
  CBaseWnd::DispatchPenDown(&root, x, y, nullptr);
  Frames(20);
  CBaseWnd::DispatchPenUp(&root, x, y, nullptr);
  Frames(10);
  // Holding the button scrolls the view, and the button sends no command of its own.
  EXPECT_GT(help.GetScrollView()->GetScrollPos(kAxisVertical), 0);
  EXPECT_TRUE(root.commands.empty());
}

}  // namespace
