// A suite home that cannot be written (a file where its folder should be),
// met by each program as a user starts it on a desktop: the programs a
// player starts say why in a box on the screen, naming the home, and end
// with status 1 once it is closed; the island started as the screen saver
// and the services host, which start while nobody watches, say it on stderr
// only and end at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "desktop_program.h"  // last: the X headers

namespace {

struct Case {
  const char* program;
  const char* args;
  const char* box;  // the box's title; null: no box
};

const Case kCases[] = {
    {"zephyrholms", "", "Zephyrholms Error"},
    {"tessel", "", "Zephyrholms Error"},
    {"caromix", "", "Vrn Caromix Error"},
    {"orbello", "", "Vrn Orbello Error"},
    {"VrnZephyrholmsConfig", "", "Vrn Zephyrholms Options"},
    {"zephyrholms", "-ScreenSaver", nullptr},
    {"VrnServices", "", nullptr},
};

using UnwritableHome = zeph_test::DesktopTest;

TEST_F(UnwritableHome, EveryProgramThePlayerStartsSaysItInABox) {
  std::filesystem::remove_all(runner_.Home());
  std::ofstream(runner_.Home()) << "a file where the suite home should be";
  zeph_test::XClient x(x_->display());
  ASSERT_TRUE(x.Connected());
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    zeph_test::DesktopProgram program(runner_, x_->display(), zeph_test::BuiltProgram(c.program), "", c.args);
    ASSERT_TRUE(program.Started());
    // The box, or the program's end.
    Window box = None;
    std::optional<uint32_t> status;
    if (!testutil::WaitUntil(kStartMs, [&] {
          for (Window w : testutil::ShownClientWindows(x.display()))
            if (c.box && testutil::WindowName(x.display(), w) == c.box) box = w;
          if (box == None) status = program.WaitForEnd(0);
          return box != None || status.has_value();
        })) {
      ADD_FAILURE() << "neither a box nor an end within " << kStartMs << " ms\n" << program.Output();
      continue;
    }
    if (c.box) {
      if (box == None) {
        ADD_FAILURE() << "it ended with no box\n" << program.Output();
        continue;
      }
      // The box waits for the player: the program ends once it is closed.
      EXPECT_FALSE(program.WaitForEnd(0).has_value()) << program.Output();
      testutil::AskToClose(x.display(), box);
      status = program.WaitForEnd(kStartMs);
      if (!status) {
        ADD_FAILURE() << "still running after its box was closed\n" << program.Output();
        continue;
      }
    }
    EXPECT_NE(*status, 0u) << program.Output();
    EXPECT_NE(program.Output().find("the suite home " + runner_.Home() + " cannot be written"), std::string::npos)
        << program.Output();
  }
}

}  // namespace
