// A game's window that the desktop uncovers gets its picture back at once,
// in every state: also while the game is paused because another window has
// the focus, as when the screen saver covered it and went.
#include <gtest/gtest.h>

#include "framework/app/app_base.h"
#include "framework/core/registry_key.h"
#include "program_home.h"
#include "desktop_program.h"  // last: the X headers

namespace {

using ExposedWindow = zeph_test::DesktopTest;

TEST_F(ExposedWindow, APausedGameShowsItsPictureAgainWhenUncovered) {
  zeph_test::DesktopProgram game(runner_, x_->display(), zeph_test::BuiltProgram("caromix"));
  ASSERT_TRUE(game.Started());
  zeph_test::XClient client(x_->display());
  ASSERT_TRUE(client.Connected());
  Window window = None;
  const unsigned long black = client.Pixel(0, 0, 0), green = client.Pixel(0, 0xFFFF, 0);
  // Up and drawn (the intro's picture, not a black window).
  ASSERT_TRUE(testutil::WaitUntil(kStartMs, [&] {
    window = client.WindowOf(game.pid());
    const double dark = window != None ? client.ShareOf(window, black) : -1;
    return dark >= 0 && dark < 0.5;
  })) << game.Output();
  ASSERT_LT(client.ShareOf(window, green), 0.01);

  // The game has the focus; a window comes over it and takes the focus: the
  // game pauses, which sets the shared count of full-screen games to 0.
  client.Focus(window);
  const Window cover = client.CoverWith(window, green);
  ASSERT_NE(cover, static_cast<Window>(None));
  client.Focus(cover);
  ASSERT_TRUE(testutil::WaitUntil(kStartMs, [&] {
    const zeph_test::ProgramHome home(runner_, "caromix");
    return CRegistryKey(RegRoot::kLocalMachine, kServiceSettingsKey, true)
               .GetDWord(kPropFSGameActive, REG_DWORD_NO_DEFAULT) == 0;
  })) << "the game did not pause\n" << game.Output();
  // The window over it goes: what the desktop shows there is the game again.
  client.Remove(cover);
  EXPECT_TRUE(testutil::WaitUntil(20000, [&] { return client.ShareOf(window, green) < 0.01; }))
      << "the paused game's window still shows what covered it: " << client.ShareOf(window, green);
  EXPECT_LT(client.ShareOf(window, black), 0.5);
}

}  // namespace
