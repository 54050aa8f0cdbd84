// The application shell (the framework showcase's test program), run
// headless with a script: it starts, takes keys, taps and characters, draws,
// and quits cleanly.
#include <gtest/gtest.h>

#include "run_program.h"

namespace {

TEST(ShellProgram, ScriptedInputReachesTheGameAndItQuitsCleanly) {
  zeph_test::ProgramRunner runner;
  const std::string script =
      "wait 2\n"
      "key up\n"
      "key a\n"
      "tap 100 200\n"
      "text \"ok\"\n"
      "wait 5\n"
      "dump after_tap\n"
      "wait 2\n"
      "quit\n";
  zeph_test::ProgramRun r = runner.Run(zeph_test::TestProgram("zeph_showcase"), script);
  EXPECT_EQ(r.status, 0) << r.output;
  for (const char* line : {"shell: started", "shell: key down 0x26", "shell: key up 0x26",
                           "shell: key down 0xC1", "shell: pen down 100 200", "shell: pen up 100 200",
                           "shell: char U+006F", "shell: char U+006B", "shell: exit after"}) {
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  }
  ASSERT_EQ(r.frames.count("after_tap"), 1u) << r.output;
  EXPECT_EQ(r.frames["after_tap"].size(), 8u);
}

TEST(ShellProgram, ABadScriptIsReportedAndTheProgramFails) {
  zeph_test::ProgramRunner runner;
  zeph_test::ProgramRun r = runner.Run(zeph_test::TestProgram("zeph_showcase"), "tap 1\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find(":1:"), std::string::npos) << r.output;
}

}  // namespace
