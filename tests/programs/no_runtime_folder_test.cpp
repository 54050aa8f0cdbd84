// No private runtime folder anywhere ($XDG_RUNTIME_DIR, the temporary
// folder and the suite home all lead below a file, or hold a file where the
// folder must be: unusable for root too), met by each game as a user starts
// it on a desktop: the games a player starts say why in a box on the
// screen, naming the folders tried, and end with status 1 once it is
// closed; the island started as the screen saver, which nobody watches,
// ends with status 1 and shows nothing. The box's lines are read as the
// program draws them (through a display of the test's own that passes its
// requests on).
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/x_proxy.h"
#include "desktop_program.h"  // last: the X headers

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

using NoRuntimeFolder = zeph_test::DesktopTest;

TEST_F(NoRuntimeFolder, EveryGameThePlayerStartsSaysItInABoxNamingTheFoldersTried) {
  const std::string file = runner_.Root() + "/a-file";
  std::ofstream(file) << "not a folder";
  std::ofstream(runner_.Home() + "/.runtime") << "a file where the suite home's runtime folder would be";
  const std::vector<std::string> tried = {file + "/run/zephyrholms",
                                          file + "/tmp/zephyrholms-" + std::to_string(::geteuid()),
                                          runner_.Home() + "/.runtime"};
  const std::string env = "XDG_RUNTIME_DIR='" + file + "/run' TMPDIR='" + file + "/tmp'";
  zeph_test::XClient x(x_->display());
  ASSERT_TRUE(x.Connected());
  for (const zeph_test::FailingStart& c : zeph_test::kGameStarts) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    testutil::XProxy proxy(x_->display());
    ASSERT_TRUE(proxy.ok()) << proxy.why();
    zeph_test::DesktopProgram program(runner_, proxy.display(), zeph_test::BuiltProgram(c.program), env, c.args);
    ASSERT_TRUE(program.Started());
    // Each folder tried is a line of the box, once it has drawn them all.
    const auto named = [&] {
      const std::vector<std::string> lines = proxy.TextDrawn();
      return std::all_of(tried.begin(), tried.end(), [&](const std::string& folder) {
        return std::find(lines.begin(), lines.end(), folder) != lines.end();
      });
    };
    const std::optional<uint32_t> status = zeph_test::FailedStart(x, program, c.box, kStartMs, [&] {
      EXPECT_TRUE(testutil::WaitUntil(kStartMs, named)) << "the box says:\n"
                                                        << Joined(proxy.TextDrawn()) << program.Output();
    });
    if (!status) continue;
    if (!c.box) {
      EXPECT_EQ(Joined(proxy.TextDrawn()), "") << "it drew text";
    }
    EXPECT_EQ(*status, 1u) << program.Output();
  }
}

}  // namespace
