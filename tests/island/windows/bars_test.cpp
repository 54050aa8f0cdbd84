// The island screen's bars: the resources menu's counters and pop-up, and
// the clock menu's hands, mail looks, buttons and system-time box.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/ui/message_box.h"
#include "island/core/game_clock.h"
#include "island/core/mailbox.h"
#include "island/core/resources.h"
#include "island/windows/menu_clock.h"
#include "island/windows/menu_resources.h"
#include "tests/framework/pack_writer.h"
#include "tests/island/windows/dialog_fixture.h"

namespace {

using wndtest::DialogEnv;

// Image ids of the test pack. ClockGui uses 5301 as the clock's sprite and 5302 for both hand
// pictures, and Button writes 5303 and 5304 as every button's released and pressed looks.
constexpr uint32_t kBack = 5301;
constexpr uint32_t kHand = 5302;
constexpr uint32_t kButton = 5303;
constexpr uint32_t kOn = 5304;
// These are pure blue and pure green in RGB565. The background strip is filled with kFaceColor, so
// a pixel that still has that colour after drawing is one that no hand covered.
constexpr uint16_t kHandColor = 0x001F;
constexpr uint16_t kFaceColor = 0x07E0;

// A 16 × 16 hand picture: a 2-pixel bar from the centre up to the top edge,
// the rest the colour key.
testutil::Bytes HandEbm() {
  // Every pixel starts as the colour key, so only the bar is drawn. Rows 0 to 7 in columns 7 and 8
  // make a bar from the top edge down to the centre, the way a hand at twelve points.
  std::vector<uint16_t> px(16 * 16, plat::kColorKey565);
  for (int y = 0; y < 8; ++y)
    for (int x = 7; x <= 8; ++x) px[y * 16 + x] = kHandColor;
  return testutil::BuildEbm("565", 16, 16, testutil::Pixels565(px));
}

// The background is 112 × 128, the same size as the menu_clock rect. Both button looks are 20 ×
// 20, like the rect Button writes.
std::vector<testutil::PackItem> Images() {
  return {wndtest::Item(kBack, wndtest::StripEbm(112, 128, {kFaceColor})), wndtest::Item(kHand, HandEbm()),
          wndtest::Item(kButton, wndtest::StripEbm(20, 20, {0x07E0})),
          wndtest::Item(kOn, wndtest::StripEbm(20, 20, {0xF800}))};
}

// The three mail buttons all sit at 80 0, on top of one another, so the mail test reads which one
// is visible rather than tapping them.
std::string Button(const char* name, int x, int y) {
  return std::string("[") + name + "]\nrect=" + std::to_string(x) + " " + std::to_string(y) +
         " 20 20\nrel_ID=5303\npres_ID=5304\n";
}

// The clock at the screen's top left; hands of pictures (halved into
// 8 × 8 at 20 20), or lines when `lines` (centre 40 40, hour 20 long).
std::string ClockGui(bool lines) {
  std::string s = "[menu_clock]\nrect=0 0 112 128\nsprite=5301\nhour_hand_on=1\nhour_hand=40 40 20 1\n"
                  "hour_hand_color=255 0 0\nminute_hand_on=1\nminute_hand=40 40 30 1\nminute_hand_color=0 0 255\n"
                  "img_hand_out_rect=20 20 8 8\nmess_box_sys_time=%s %s %d%%\n";
  // Without these two image keys the clock draws lines. That is why GetHandSize is 0 in the line
  // tests and 16 with pictures.
  if (!lines) s += "hour_hand_img=5302\nminute_hand_img=5302\n";
  // The taps below aim inside these 20 × 20 rects: (10, 110) hits the speed button at 0 100, (90,
  // 50) the status button at 80 40, and (70, 110) the time button at 60 100.
  return s + Button("menu_clock_tspeed_btn", 0, 100) + Button("menu_mail_btn_alert", 80, 0) +
         Button("menu_mail_btn_mail", 80, 0) + Button("menu_mail_btn_empty", 80, 0) +
         Button("menu_mail_btn_status", 80, 40) + Button("menu_clock_cur_time_btn", 60, 100);
}

// Game time on day 1 at h:m:s.
void SetGameTime(int h, int m, int s = 0) {
  // Seconds are added to the day-one start, so 13:30 is 48600 seconds past it.
  g_GameClock.SetGameTime(CGameClock::GetDayOneStart() + static_cast<uint32_t>(h * 3600 + m * 60 + s));
}

// A clock whose windows and notices are recorded.
class TestClock : public CMenuClock {
 public:
  // Holds one entry per PlayMailSound call, in order, so the tests can check both how many sounds
  // played and which kind.
  std::vector<bool> sounds;  // true: the alert
  int refreshes = 0;
  // The parent handed to the window OpenStatusWnd makes. It stays null unless a test sets it
  // before the tap.
  CBaseWnd* statusParent = nullptr;

 protected:
  void PlayMailSound(bool alert) override { sounds.push_back(alert); }
  void RefreshMailWnd(CBaseWnd*) override { ++refreshes; }
  // Returns a bare heap window owned by the clock. The status test follows it with a CWndRef to
  // see the clock remove it on close and when the clock itself is destroyed.
  CBaseWnd* OpenStatusWnd() override {
    auto* wnd = new CBaseWnd;
    wnd->Create(kStatusWndId, plat::Rect{100, 100, 200, 200}, statusParent, 0);
    wnd->m_pOwner = this;
    return wnd;
  }
};

// g_GameClock is global, so each test's fast-play flag and game time are put back here to keep
// them from leaking into the next test.
struct ClockTest : ::testing::Test {
  void TearDown() override {
    g_GameClock.SetFastPlay(false);
    g_GameClock.SetGameTime(0);
  }
};

// ------------------------------------------------------------------ hands

TEST_F(ClockTest, AtHalfPastOneInTheAfternoonTheHourLineEndsHalfWayBetweenOneAndTwo) {
  DialogEnv env(ClockGui(true), "", Images());
  CMenuClock clock;
  // An empty rect is given; the clock takes its place and size from the menu_clock section.
  ASSERT_EQ(clock.Create(4444003, plat::Rect{}, &env.root, 0), Z_OK);
  EXPECT_EQ(clock.GetHandSize(), 0);
  // On a 12-hour dial, 13:30 is 1.5 hours past twelve, and 1.5 × 30 = 45 degrees.
  SetGameTime(13, 30);
  env.Draw();
  // 45 degrees clockwise from twelve, 20 long: (14.14, -14.14) truncated.
  const uint16_t red = plat::ColorRefTo565(0x0000FF);
  EXPECT_EQ(env.frame.GetPixel(54, 26), red);
  // Halfway along the hand, 10 long: (7.07, -7.07) truncated to (7, -7).
  EXPECT_EQ(env.frame.GetPixel(47, 33), red);
  // Not at the one (30 degrees) nor at the two (60 degrees).
  EXPECT_NE(env.frame.GetPixel(40 + 10, 40 - 17), red);
  EXPECT_NE(env.frame.GetPixel(40 + 17, 40 - 10), red);
  // The minute hand points straight down.
  EXPECT_EQ(env.frame.GetPixel(40, 70), plat::ColorRefTo565(0xFF0000));
}

TEST_F(ClockTest, AHandPictureTurnsClockwiseAndIsMadeAgainOnlyWhenItsAngleChanges) {
  DialogEnv env(ClockGui(false), "", Images());
  CMenuClock clock;
  ASSERT_EQ(clock.Create(4444003, plat::Rect{}, &env.root, 0), Z_OK);
  // With pictures, the hand size is the 16-pixel width of HandEbm.
  ASSERT_EQ(clock.GetHandSize(), 16);
  SetGameTime(3, 0);
  env.Draw();
  // One rotated picture is made per hand on the first draw.
  EXPECT_EQ(clock.GetRotations(), 2);
  // Angles are in hundredths of a degree. The hour hand at three is 90 degrees, or 9000, and the
  // minute hand at zero minutes is 0.
  EXPECT_EQ(clock.GetLastAngle(CMenuClock::kHour), 9000);
  EXPECT_EQ(clock.GetLastAngle(CMenuClock::kMinute), 0);
  // The halved hands sit in 20 20 8 8: the minute hand up the middle, the
  // hour hand from the middle to the right; nothing in the lower left.
  auto isFace = [&](int x, int y) { return env.frame.GetPixel(x, y) == kFaceColor; };
  // Halved, the minute bar reaches the top row at columns 23 and 24, and the hour bar reaches the
  // right column at rows 23 and 24. At least one pixel of each pair must be covered.
  EXPECT_FALSE(isFace(23, 20) && isFace(24, 20));
  EXPECT_FALSE(isFace(27, 23) && isFace(27, 24));
  EXPECT_TRUE(isFace(21, 26));
  EXPECT_TRUE(isFace(21, 21));

  // Three more draws at the same time must not make new pictures.
  env.Draw(3);
  SetGameTime(3, 0, 59);
  env.Draw();
  EXPECT_EQ(clock.GetRotations(), 2) << "the same minute draws the kept pictures";
  // A new minute changes both angles: the minute hand by 6 degrees and the hour hand by half a
  // degree. That makes two more rotations, 4 in all.
  SetGameTime(3, 1);
  env.Draw();
  EXPECT_EQ(clock.GetRotations(), 4);
  // An hour past noon is one turn further on: a new angle.
  SetGameTime(15, 1);
  env.Draw();
  EXPECT_NEAR(clock.GetLastAngle(CMenuClock::kHour), 9000 + 36000 + 50, 1);
  EXPECT_EQ(clock.GetRotations(), 5);
}

// ------------------------------------------------------------------- mail

TEST_F(ClockTest, TheMailLookFollowsTheInboxAndOnlyMoreOrNewMessagesSound) {
  DialogEnv env(ClockGui(true), "", Images());
  CMailbox inbox;
  TestClock clock;
  // Only an inbox is given; the second mailbox is null.
  clock.SetMailboxes(&inbox, nullptr);
  ASSERT_EQ(clock.Create(4444003, plat::Rect{}, &env.root, 0), Z_OK);
  // Each message is heap-allocated and handed to the inbox. Its id is one past the current count,
  // so the third message added has id 3.
  auto add = [&](uint32_t flags) {
    auto* m = new CMailMessage;
    m->id = static_cast<uint32_t>(inbox.GetCount() + 1);
    m->flags = flags;
    inbox.AddMessage(m);
  };
  // Returns the visibility of the alert, mail and empty buttons, in that order. Exactly one is
  // expected to be visible at each check.
  auto looks = [&] {
    return std::vector<int32_t>{clock.AlertButton().m_bVisible, clock.MailButton().m_bVisible,
                                clock.EmptyButton().m_bVisible};
  };
  const uint32_t unread = kMailUnread | kMailValid | kMailMessage;

  // Before any refresh, the empty look shows.
  EXPECT_EQ(looks(), (std::vector<int32_t>{0, 0, 1}));
  add(unread);
  add(unread);
  env.Tick(30);
  EXPECT_TRUE(clock.sounds.empty()) << "the look is refreshed every 31 ticks";
  env.Tick();
  // The 31st tick refreshes: two unread plain messages give the mail look and one plain sound.
  EXPECT_EQ(looks(), (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(clock.sounds, std::vector<bool>{false});
  EXPECT_EQ(clock.GetMailState(), CMenuClock::kLookNew);

  add(unread);  // three after two: the sound again
  env.Tick(31);
  EXPECT_EQ(clock.sounds, (std::vector<bool>{false, false}));
  // Deleting id 3, the message just added, brings the count from three down to two.
  inbox.DeleteMessage(3, true);  // two after three: silent
  env.Tick(31);
  EXPECT_EQ(clock.sounds.size(), 2u);
  EXPECT_EQ(clock.GetLastMailCount(), 2);

  // The alert message gets id 3 again. With three messages, one of them an alert, the alert look
  // shows, the sound is the alert one, and the kept count is 1.
  add(unread | kMailAlert);
  env.Tick(31);
  EXPECT_EQ(looks(), (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(clock.sounds.back(), true);
  EXPECT_EQ(clock.GetLastMailCount(), 1);

  // Marking every message read leaves nothing to announce: the empty look returns and no sound is
  // added.
  for (int i = 0; i < inbox.GetCount(); ++i) inbox.GetAt(i)->flags = kMailValid | kMailRead;
  env.Tick(31);
  EXPECT_EQ(looks(), (std::vector<int32_t>{0, 0, 1}));
  EXPECT_EQ(clock.GetMailState(), CMenuClock::kLookEmpty);
  EXPECT_EQ(clock.sounds.size(), 3u);
}

// ---------------------------------------------------------------- buttons

TEST_F(ClockTest, FastPlayKeepsThePenSoThatTheNextTapAnywhereEndsIt) {
  DialogEnv env(ClockGui(true), "", Images());
  CMenuClock clock;
  ASSERT_EQ(clock.Create(4444003, plat::Rect{}, &env.root, 0), Z_OK);
  env.Draw(2);
  // The speed button at 0 100 20 20 starts fast play and keeps the pen captured.
  env.Tap(10, 110);
  EXPECT_TRUE(g_GameClock.IsFastPlay());
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), &clock.SpeedButton());
  env.Tick(3);
  EXPECT_TRUE(g_GameClock.IsFastPlay()) << "the toggle's look keeps the flag";
  // A tap far outside the clock still reaches the captured button, which ends fast play and
  // releases the pen.
  env.Tap(300, 500);
  EXPECT_FALSE(g_GameClock.IsFastPlay());
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
}

TEST_F(ClockTest, TheStatusWindowGoesWhenItClosesOrWhenTheClockGoes) {
  DialogEnv env(ClockGui(true), "", Images());
  // Held in a unique_ptr so the clock can be destroyed in the middle of the test.
  auto clock = std::make_unique<TestClock>();
  clock->statusParent = &env.root;
  ASSERT_EQ(clock->Create(4444003, plat::Rect{}, &env.root, 0), Z_OK);
  env.Draw(2);
  env.Tap(90, 50);
  // A CWndRef reports whether the window still exists after a delete.
  CWndRef status(clock->GetStatusWnd());
  ASSERT_TRUE(status.IsAlive());
  env.Tap(90, 50);
  EXPECT_EQ(clock->GetStatusWnd(), status.Get()) << "one status window at a time";

  // This is the message a closing status window sends its owner: a click carrying the window
  // pointer and kStatusClosed.
  CBaseWnd::SendTo(clock.get(), kWndMsgClick, reinterpret_cast<intptr_t>(status.Get()), CMenuClock::kStatusClosed);
  // Deletion is deferred, so the window is gone only after the flush.
  CBaseWnd::FlushDeferredDeletes();
  EXPECT_FALSE(status.IsAlive());
  EXPECT_EQ(clock->GetStatusWnd(), nullptr);

  env.Tap(90, 50);
  CWndRef second(clock->GetStatusWnd());
  ASSERT_TRUE(second.IsAlive());
  // Destroying the clock while its status window is open must take that window with it.
  clock.reset();
  CBaseWnd::FlushDeferredDeletes();
  EXPECT_FALSE(second.IsAlive()) << "no window is left with a dead owner";
}

TEST_F(ClockTest, TheTimeButtonShowsTheSystemTimeBox) {
  // Adds a message_box_info section, here naming the background image, for the box the time button
  // opens.
  DialogEnv env(ClockGui(true) + "[message_box_info]\nimage=5301\n", "", Images());
  CMenuClock clock;
  ASSERT_EQ(clock.Create(4444003, plat::Rect{}, &env.root, 0), Z_OK);
  env.Draw(2);
  env.Tap(70, 110);
  auto* box = dynamic_cast<CMessageBox*>(CBaseWnd::GetModalWnd());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->m_nId, kMsgBoxId);
  // The box is set to delete itself on close. No close happens here, so the test deletes it.
  EXPECT_TRUE(box->GetDeleteOnClose());
  const std::u16string text = box->Text().m_text.c_str();
  // The mess_box_sys_time format ends in "%d%%", so the text ends with a percent sign.
  EXPECT_EQ(text.back(), u'%');
  delete box;
}

TEST(ClockSystemTime, TheBatteryShowsAtMost100) {
  plat::LocalTime now;
  now.year = 2026;
  now.month = 3;
  now.day = 7;
  now.hour = 9;
  now.minute = 5;
  struct Case {
    int battery;
    const char16_t* shown;
  } cases[] = {{255, u"100%"}, {100, u"100%"}, {57, u"57%"}, {0, u"0%"}};
  for (const Case& c : cases) {
    // The '|' separators make the battery the last field. A value of 255 is cut to 100; values up
    // to 100 show as given.
    const std::u16string text = CMenuClock::FormatSystemTime(u"%s|%s|%d%%", now, c.battery).c_str();
    EXPECT_EQ(text.substr(text.rfind(u'|') + 1), c.shown) << c.battery;
    // The minute 5 is written with two digits.
    EXPECT_NE(text.find(u"05"), std::u16string::npos) << "the minute is shown";
  }
}

TEST_F(ClockTest, WithoutItsSectionTheClockFails) {
  DialogEnv env("[other]\na=1\n", "", Images());
  CMenuClock clock;
  // Only [other] is present, with no menu_clock section, so Create returns ZE_NOSECTION.
  EXPECT_EQ(clock.Create(4444003, plat::Rect{}, &env.root, 0), ZE_NOSECTION);
}

// -------------------------------------------------------------- resources

const std::string kResourcesGui =
    "[menu_resources]\nrect=0 0 424 48\nsprite=5301\n"
    "[res_out_rect]\ncount=2\n1_ico_rect=0 0 10 10\n1_text_rect=12 0 40 10\n1_press_rect=0 0 100 48\n"
    "2_ico_rect=100 0 10 10\n2_text_rect=112 0 40 10\n2_press_rect=100 0 100 48\n"
    "[goods]\ncount=2\n1=res_a\n2=res_b\n[res_a]\nID=1\nname=a\ncount=5\n[res_b]\nID=2\nname=b\ncount=7\n";

// Records which resource each ShowDetail call is for and counts HideDetail calls, rather than
// opening the pop-up.
class TestResources : public CMenuResources {
 public:
  std::vector<CResource*> shown;
  int hidden = 0;

 protected:
  void ShowDetail(int, int, CResource* r) override { shown.push_back(r); }
  void HideDetail() override { ++hidden; }
};

TEST(ResourcesMenu, ASlotWithoutOneOfItsRectanglesIsLeftOut) {
  DialogEnv env("[res_out_rect]\ncount=5\n1_ico_rect=1 0 1 1\n1_text_rect=0 0 1 1\n1_press_rect=0 0 1 1\n"
                "2_ico_rect=2 0 1 1\n2_text_rect=0 0 1 1\n2_press_rect=0 0 1 1\n"
                "3_ico_rect=3 0 1 1\n3_press_rect=0 0 1 1\n"
                "4_ico_rect=4 0 1 1\n4_text_rect=0 0 1 1\n4_press_rect=0 0 1 1\n"
                "5_ico_rect=5 0 1 1\n5_text_rect=0 0 1 1\n5_press_rect=0 0 1 1\n",
                "", Images());
  // Slot 3 has no text_rect. Each icon's left holds its slot number, so the order read back shows
  // which slots were kept and that they keep their order.
  const std::vector<ZCounterLayout> slots = CMenuResources::ReadSlots(GuiStore().FindSection("res_out_rect"));
  std::vector<int> order;
  for (const ZCounterLayout& s : slots) order.push_back(s.icon.left);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 5}));
}

TEST(ResourcesMenu, HoldingACounterShowsItsDetailUntilThePenIsLiftedAnywhere) {
  DialogEnv env(kResourcesGui, "", Images());
  CResourceTable table;
  // Two goods, res_a and res_b, each read from its own section.
  ASSERT_EQ(table.LoadDefinitions(GuiStore().FindSection("goods"), &GuiStore()), Z_OK);
  TestResources bar;
  ASSERT_EQ(bar.Create(4444002, plat::Rect{}, &env.root, 0), Z_OK);
  EXPECT_TRUE(bar.HasBackground());
  bar.SetResourceTable(&table);
  // BindResources gives each good its slot. The second good, at index 1, gets slot 2, whose press
  // rect starts at 100.
  bar.BindResources();
  EXPECT_EQ(table.GetAt(1)->layout.press.left, 100);

  // A tap beside every counter: nothing, and the pen is not taken.
  env.Down(300, 20);
  // x = 300 lies past both press rects, 0 to 100 and 100 to 200.
  EXPECT_TRUE(bar.shown.empty());
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
  env.Up(300, 20);

  // Inside slot 2's press rect: the second good's detail shows and the bar takes the pen.
  env.Down(150, 20);
  ASSERT_EQ(bar.shown.size(), 1u);
  EXPECT_EQ(bar.shown[0], table.GetAt(1));
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), &bar);
  const int hiddenBefore = bar.hidden;
  // The pen leaves the bar and is lifted there. The capture still brings the lift to the bar,
  // which hides the detail.
  env.Move(300, 400);
  env.Up(300, 400);  // far below the bar
  EXPECT_EQ(bar.hidden, hiddenBefore + 1);
  EXPECT_EQ(CBaseWnd::GetCaptureWnd(), nullptr);
}

TEST(ResourcesMenu, ThePopUpShowsThePressedGoodUnderItsCounterAndFadesAfterThePenIsLifted) {
  // The pop-up's rect comes from res_detail_wnd.
  DialogEnv env(kResourcesGui + "[res_detail_wnd]\nrect=0 52 100 60\n", "", Images());
  CResourceTable table;
  ASSERT_EQ(table.LoadDefinitions(GuiStore().FindSection("goods"), &GuiStore()), Z_OK);
  CMenuResources bar;
  ASSERT_EQ(bar.Create(4444002, plat::Rect{}, &env.root, 0), Z_OK);
  bar.SetResourceTable(&table);
  bar.BindResources();
  CResDetailWnd& detail = bar.GetDetail();
  // The pop-up is a child of the root, not of the bar.
  ASSERT_EQ(detail.m_pParent, &env.root);
  EXPECT_EQ(detail.m_bVisible, 0);
  env.Down(150, 20);
  EXPECT_EQ(detail.m_bVisible, 1);
  EXPECT_EQ(detail.GetShown(), table.GetAt(1));
  EXPECT_EQ(detail.m_rcWindow.left, 100) << "under the counter's press rectangle";
  env.Tick(10);
  env.Up(300, 400);
  // Right after the lift, the pop-up may still be fading: either a hide is pending or the fade
  // step has turned negative.
  EXPECT_TRUE(detail.IsHideRequested() || detail.GetFadeStep() < 0);
  // Within 120 ticks the fade ends and the pop-up is hidden.
  env.Tick(120);
  EXPECT_EQ(detail.m_bVisible, 0);
}

TEST(ResourcesMenu, ReleasedAndRestoredSurfacesComeBack) {
  DialogEnv env(kResourcesGui, "", Images());
  CMenuResources bar;
  ASSERT_EQ(bar.Create(4444002, plat::Rect{}, &env.root, 0), Z_OK);
  // Releasing surfaces drops the background; restoring brings it back.
  CBaseWnd::SendTo(&bar, kWndMsgReleaseSurfaces, 0, 0);
  EXPECT_FALSE(bar.HasBackground());
  CBaseWnd::SendTo(&bar, kWndMsgRestoreSurfaces, 0, 0);
  EXPECT_TRUE(bar.HasBackground());
}

TEST(ResourcesMenu, ABrokenBackgroundIsTheCreateResult) {
  std::vector<testutil::PackItem> images = Images();
  // A pack item under id 5399 that cannot be read as an image; the section uses it as the sprite.
  images.push_back(wndtest::Item(5399, testutil::Bytes{'e', 'B', 'M', 0, 1, 2}));
  DialogEnv env("[menu_resources]\nrect=0 0 424 48\nsprite=5399\n", "", images);
  CMenuResources bar;
  // Create reports the failed load rather than succeeding without a background.
  EXPECT_TRUE(ZFailed(bar.Create(4444002, plat::Rect{}, &env.root, 0)));
  EXPECT_FALSE(bar.HasBackground());
}

}  // namespace
