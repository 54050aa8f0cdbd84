// The island game's program, run headless with a script: it starts, takes
// keys, taps and characters, draws, and quits cleanly.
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
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), script);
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
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "tap 1\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find(":1:"), std::string::npos) << r.output;
}

}  // namespace

namespace {

// The shell draws from the packages of the data build: the backdrop, an
// animated sprite strip, bitmap-font and default-font text; it plays the
// theme music and a click per tap on the speaker.
TEST(ShellProgram, DrawsAndPlaysFromTheDataPackages) {
  zeph_test::ProgramRunner runner;
  const std::string script =
      "wait 10\n"
      "tap 120 300\n"
      "wait 20\n"
      "dump media\n"
      "quit\n";
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), script);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("shell: 6 packages"), std::string::npos) << r.output;
  EXPECT_NE(r.audio.find("speaker: playMusic channel=1000"), std::string::npos) << r.audio;
  EXPECT_NE(r.audio.find("speaker: playSound channel=0"), std::string::npos) << r.audio;
  std::string diff = zeph_test::CheckFrame(r, "shell_media", "media");
  EXPECT_TRUE(diff.empty()) << diff;
  EXPECT_TRUE(std::filesystem::exists(r.dumpDir + "/media.png"));
}

}  // namespace
