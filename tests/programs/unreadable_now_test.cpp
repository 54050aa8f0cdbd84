// A saved island that another program keeps from being opened (a lease, as
// a file server takes one) when the player starts the game on a desktop:
// the game cannot start without it and must not start a new game over it.
// It says so in a box on the screen, naming the file, and ends with a
// status that is not 0 once the box is closed; the file stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/system/kept_from_opening.h"
#include "desktop_program.h"  // last: the X headers

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using NothingLostOnTheDesktop = zeph_test::DesktopTest;

TEST_F(NothingLostOnTheDesktop, ASavedIslandThatCannotBeReadNowIsSaidInABoxAndNoNewGameStarts) {
  ASSERT_EQ(runner_.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
  const std::string file = runner_.Home() + "/zephyrholms/Settings.ino";
  const std::string bytes = Bytes(file);
  ASSERT_FALSE(bytes.empty());
  zeph_test::XClient x(x_->display());
  ASSERT_TRUE(x.Connected());
  std::optional<uint32_t> status;
  std::string output;
  {
    const testutil::KeptFromOpening lease(file);
    ASSERT_TRUE(lease.Held());
    zeph_test::DesktopProgram program(runner_, x_->display(), zeph_test::BuiltProgram("zephyrholms"));
    ASSERT_TRUE(program.Started());
    Window box = None;
    ASSERT_TRUE(testutil::WaitUntil(kStartMs, [&] {
      for (Window w : testutil::ShownClientWindows(x.display()))
        if (testutil::WindowName(x.display(), w) == "Zephyrholms Error") box = w;
      return box != None || program.WaitForEnd(0).has_value();
    })) << "neither a box nor an end within " << kStartMs << " ms\n" << program.Output();
    ASSERT_NE(box, None) << "it ended with no box\n" << program.Output();
    // The box waits for the player: the game ends once it is closed.
    EXPECT_FALSE(program.WaitForEnd(0).has_value()) << program.Output();
    testutil::AskToClose(x.display(), box);
    status = program.WaitForEnd(kStartMs);
    output = program.Output();
  }
  ASSERT_TRUE(status.has_value()) << "still running after its box was closed\n" << output;
  EXPECT_NE(*status, 0u) << output;
  EXPECT_NE(output.find("The saved game\n" + file + "\ncannot be read now"), std::string::npos) << output;
  EXPECT_EQ(output.find("island: new game"), std::string::npos) << output;
  EXPECT_TRUE(Bytes(file) == bytes) << "the saved island changed";
  EXPECT_FALSE(std::filesystem::exists(file + ".broken"));
}

}  // namespace
