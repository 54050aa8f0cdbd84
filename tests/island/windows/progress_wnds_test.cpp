// The mail-sending and speed-up windows: the random wait and its reports,
// the cancel button, the percentage and its bar, the text from a format
// that comes from the data.
#include <gtest/gtest.h>

#include <string>

#include "suite/game_services.h"
#include "island/windows/mail_send_wnd.h"
#include "island/windows/speedup_wnd.h"
#include "platform/system/random.h"
#include "tests/island/windows/dialog_fixture.h"

namespace {

using wndtest::DialogEnv;

// Ids of the background, the bar image and the cancel button image that Images packs.
constexpr uint32_t kBack = 6001;
constexpr uint32_t kBar = 6002;
constexpr uint32_t kButton = 6003;

std::vector<testutil::PackItem> Images() {
  return {wndtest::Item(kBack, wndtest::StripEbm(240, 180, {0x001F})),
          wndtest::Item(kBar, wndtest::StripEbm(95, 10, {0x07E0})),
          wndtest::Item(kButton, wndtest::StripEbm(40, 20, {0xF800}))};
}

// send_rand_time is spliced in as text, and cancel_bnt names the [send_cancel] section that gives
// the button its image.
std::string MailSendGui(const char* randTime) {
  return std::string(R"(
[mail_send_wnd_process]
rect=100 100 240 180
back_sprite=6001
cancel_bnt=send_cancel
send_rand_time=)") + randTime + R"(
[send_cancel]
rel_ID=6003
)";
}

// The format and the step are spliced in raw, so a test can feed any format string. The bar is
// percent_rect, 95 pixels wide.
std::string SpeedupGui(const char* format, int step) {
  return std::string(R"(
[speedup_wnd]
rect=50 50 200 100
header_rect=0 0 200 20
back_sprite=6001
percent_rect=10 40 95 10
percent_img=6002
text_rect=10 60 180 20
out_text_format=)") + format + "\npercent_step=" + std::to_string(step) + "\n";
}

TEST(MailSendWindow, ReportsWhenTheWaitIsOverThenEveryTick) {
  DialogEnv env(MailSendGui("60 60"), "", Images());
  CMailSendWnd send;
  ASSERT_EQ(send.Create(500, plat::Rect{}, &env.root, 0), Z_OK);
  // The mail window is modal as soon as Create returns.
  EXPECT_EQ(CBaseWnd::GetModalWnd(), &send);
  // The cancel button: centred, its bottom 10 pixels above the window's.
  ASSERT_TRUE(send.HasCancel());
  // m_rcWindow is relative to the window: (240 − 40) / 2 = 100 centres the button, and 180 − 10 =
  // 170 is its bottom.
  EXPECT_EQ(send.CancelButton().m_rcWindow.left, 100);
  EXPECT_EQ(send.CancelButton().m_rcWindow.bottom, 170);
  // With "60 60", 60 ticks bring no report. The 61st tick sends kDone, and every later tick sends
  // it again: 3 notes after two more ticks.
  env.Tick(60);
  EXPECT_TRUE(env.Received(kWndMsgMailSend).empty());
  env.Tick();
  const wndtest::Note done{kWndMsgMailSend, reinterpret_cast<intptr_t>(&send), CMailSendWnd::kDone};
  ASSERT_EQ(env.Received(kWndMsgMailSend).size(), 1u);
  EXPECT_EQ(env.Received(kWndMsgMailSend)[0], done);
  env.Tick(2);
  EXPECT_EQ(env.Received(kWndMsgMailSend).size(), 3u);

  // Hiding drops modality and showing takes it back.
  send.SetShown(false);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
  send.SetShown(true);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), &send);
}

TEST(MailSendWindow, CancelReportsAndTheWaitStaysInItsRange) {
  DialogEnv env(MailSendGui("90 30"), "", Images());
  // Seeded, so the 20 countdowns are the same on every run. With "90 30" each one falls between 90
  // and 150.
  plat::SRand(7);
  for (int i = 0; i < 20; ++i) {
    CMailSendWnd send;
    ASSERT_EQ(send.Create(500, plat::Rect{}, &env.root, 0), Z_OK);
    EXPECT_GE(send.GetCountdown(), 90);
    EXPECT_LE(send.GetCountdown(), 150);
  }
  CMailSendWnd send;
  ASSERT_EQ(send.Create(500, plat::Rect{}, &env.root, 0), Z_OK);
  env.Draw(4);
  // The centre of the cancel button on screen: the window sits at 100, 100, and the button spans
  // 100–140 and 150–170 inside it.
  env.Tap(100 + 120, 100 + 160);
  const wndtest::Note cancel{kWndMsgMailSend, reinterpret_cast<intptr_t>(&send), CMailSendWnd::kCancelId};
  ASSERT_EQ(env.Received(kWndMsgMailSend).size(), 1u);
  EXPECT_EQ(env.Received(kWndMsgMailSend)[0], cancel);
}

TEST(SpeedupWindow, ProgressIsLimitedAndTheBarSnapsDown) {
  struct Case {
    int32_t set, shown, width;
    int step;
  } cases[] = {{150, 100, 95, 0}, {-5, 0, 0, 0}, {50, 50, 40, 10}, {50, 50, 47, 0}, {100, 100, 90, 10}};
  for (const Case& c : cases) {
    DialogEnv env(SpeedupGui("%d%%", c.step), "", Images());
    CSpeedupWnd speedup;
    ASSERT_EQ(speedup.Create(600, plat::Rect{}, &env.root, 0, 1), Z_OK);
    EXPECT_EQ(speedup.GetProgress(), 0);
    speedup.SetProgress(c.set);
    EXPECT_EQ(speedup.GetProgress(), c.shown) << c.set;
    EXPECT_EQ(speedup.GetFilledWidth(), c.width) << c.set << " step " << c.step;
    // "%d%%" prints the shown value followed by one percent sign.
    const std::string expected = std::to_string(c.shown) + "%";
    EXPECT_TRUE(speedup.GetText() == std::u16string(expected.begin(), expected.end()).c_str()) << c.set;
  }
}

TEST(SpeedupWindow, AFormatThatDoesNotFitTheNumberIsHarmless) {
  // Formats that ask for strings, a write-back, or three numbers. Only the stored progress is
  // checked, after SetProgress formats the text.
  for (const char* format : {"%s%s%s", "%n", "%d %d %d"}) {
    DialogEnv env(SpeedupGui(format, 0), "", Images());
    CSpeedupWnd speedup;
    ASSERT_EQ(speedup.Create(600, plat::Rect{}, &env.root, 0, 1), Z_OK);
    speedup.SetProgress(42);
    EXPECT_EQ(speedup.GetProgress(), 42);
  }
}

TEST(SpeedupWindow, ModalOnlyWhileShownAndDraggedByItsHeader) {
  DialogEnv env(SpeedupGui("%d", 0), "", Images());
  CSpeedupWnd speedup;
  // With the last argument 0, Create fails with ZE_NOSECTION; with 1 it builds.
  EXPECT_EQ(speedup.Create(600, plat::Rect{}, &env.root, 0, 0), ZE_NOSECTION);  // no extra argument
  ASSERT_EQ(speedup.Create(600, plat::Rect{}, &env.root, 0, 1), Z_OK);
  // Unlike the mail window, this one takes modality only when shown.
  EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
  speedup.SetShown(true);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), &speedup);
  // 60, 55 is inside the header (window at 50, 50, header 200 × 20). The drag by 100 and 10 moves
  // the window to 150, 60.
  env.Down(60, 55);
  env.Move(160, 65);
  env.Up(160, 65);
  EXPECT_EQ(speedup.m_rcWindow.left, 150);
  EXPECT_EQ(speedup.m_rcWindow.top, 60);
  speedup.SetShown(false);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
  EXPECT_FALSE(speedup.m_bVisible);
}

TEST(SpeedupWindow, ATapInTheScreenSaverQuits) {
  DialogEnv env(SpeedupGui("%d", 0), "", Images());
  CSpeedupWnd speedup;
  ASSERT_EQ(speedup.Create(600, plat::Rect{}, &env.root, 0, 1), Z_OK);
  speedup.SetShown(true);
  const int32_t saved = g_nScreenSaverMode;
  // Restored right after the tap, so the global is back before any check runs.
  g_nScreenSaverMode = 1;
  env.Tap(100, 100);
  g_nScreenSaverMode = saved;
  // The tap leaves 64 as the root's pending command and starts no drag.
  EXPECT_EQ(env.root.m_nPendingCommand, 64);
  EXPECT_FALSE(speedup.IsDragging());
}

}  // namespace
