// A suite home that cannot be written (a file where its folder should be),
// met by each program as a user starts it on a desktop: the programs a
// player starts say why in a box on the screen, naming the home, and end
// with status 1 once it is closed; the island started as the screen saver
// and the services host, which start while nobody watches, say it on stderr
// only and end at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop_program.h"  // last: the X headers

namespace {

// Besides the games: the options program, which says it in a box too, and
// the services host, which starts while nobody watches.
const zeph_test::FailingStart kOthers[] = {
    {"VrnZephyrholmsConfig", "", "Vrn Zephyrholms Options"},
    {"VrnServices", "", nullptr},
};

using UnwritableHome = zeph_test::DesktopTest;

TEST_F(UnwritableHome, EveryProgramThePlayerStartsSaysItInABox) {
  std::filesystem::remove_all(runner_.Home());
  std::ofstream(runner_.Home()) << "a file where the suite home should be";
  zeph_test::XClient x(x_->display());
  ASSERT_TRUE(x.Connected());
  std::vector<zeph_test::FailingStart> starts(std::begin(zeph_test::kGameStarts), std::end(zeph_test::kGameStarts));
  starts.insert(starts.end(), std::begin(kOthers), std::end(kOthers));
  for (const zeph_test::FailingStart& c : starts) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    zeph_test::DesktopProgram program(runner_, x_->display(), zeph_test::BuiltProgram(c.program), "", c.args);
    ASSERT_TRUE(program.Started());
    const std::optional<uint32_t> status = zeph_test::FailedStart(x, program, c.box, kStartMs);
    if (!status) continue;
    EXPECT_NE(*status, 0u) << program.Output();
    EXPECT_NE(program.Output().find("the suite home " + runner_.Home() + " cannot be written"), std::string::npos)
        << program.Output();
  }
}

}  // namespace
