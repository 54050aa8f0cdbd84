// The application shell (the framework showcase's test program), run
// headless with a script: it starts, takes keys, taps and characters, draws,
// and quits cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "run_program.h"

namespace {

TEST(ShellProgram, ScriptedInputReachesTheGameAndItQuitsCleanly) {
  zeph_test::ProgramRunner runner;
  // Each text character arrives as its own char line, by code point, so "ok" is expected as U+006F
  // then U+006B. One tap gives a pen down and a pen up at the same point.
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
  // Each line is searched from the start of the whole output, so this checks that every event was
  // logged, not the order they came in.
  for (const char* line : {"shell: started", "shell: key down 0x26", "shell: key up 0x26",
                           "shell: key down 0xC1", "shell: pen down 100 200", "shell: pen up 100 200",
                           "shell: char U+006F", "shell: char U+006B", "shell: exit after"}) {
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  }
  // frames maps each listed dump name to its CRC; a count of 1 means after_tap was listed.
  ASSERT_EQ(r.frames.count("after_tap"), 1u) << r.output;
  // The listed CRC is the one of the frame written beside it, and the frame
  // shows the game's screen, not a blank one.
  const plat::Rect screen = plat::Rect::XYWH(0, 0, 480, 640);
  EXPECT_EQ(r.frames["after_tap"], zeph_test::RegionCrc(r, "after_tap", screen));
  // A mean brightness above 40 over the whole 480 by 640 screen rules out a blank frame, whose CRC
  // would match its listing just as well.
  EXPECT_GT(zeph_test::MeanBrightness(r, "after_tap", screen), 40);
}

TEST(ShellProgram, ABadScriptIsReportedAndTheProgramFails) {
  zeph_test::ProgramRunner runner;
  // "tap 1" lacks its second coordinate, and the report must carry ":1:", the script's first line.
  zeph_test::ProgramRun r = runner.Run(zeph_test::TestProgram("zeph_showcase"), "tap 1\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find(":1:"), std::string::npos) << r.output;
}

// The line "island: packages N, descriptions M, removed K" of a run.
std::string PackagesLine(const std::string& output) {
  std::istringstream in(output);
  std::string line;
  // rfind from position 0 is a starts-with test. The first matching line wins, and an empty string
  // means the run printed none.
  while (std::getline(in, line))
    if (line.rfind("island: packages ", 0) == 0) return line;
  return "";
}

TEST(ShellProgram, ADamagedRegistryIsKeptAsideAndTheProgramRunsOnAFreshOne) {
  const std::string program = zeph_test::BuiltProgram("zephyrholms");
  const char kScript[] = "wait 3\nquit\n";
  zeph_test::ProgramRunner runner;
  const std::string db = runner.Home() + "/registry.db";
  zeph_test::ProgramRun first = runner.Run(program, kScript);
  ASSERT_EQ(first.status, 0) << first.output;
  const std::string packages = PackagesLine(first.output);
  ASSERT_NE(packages, "") << first.output;
  // The first run must load a nonzero number of packages, so that a reseeded registry later has a
  // real count to match.
  ASSERT_EQ(packages.rfind("island: packages 0,", 0), std::string::npos) << first.output;

  struct Damage {
    const char* name;
    void (*apply)(const std::string& db);
  };
  const Damage damages[] = {
      {"garbage", [](const std::string& db) { std::ofstream(db, std::ios::binary) << std::string(4096, 'J'); }},
      {"a folder", [](const std::string& db) { std::filesystem::create_directories(db); }},
  };
  for (const Damage& d : damages) {
    // The database and its -wal and -shm companions are cleared before each damage, so leftovers
    // from one pass cannot mask the next. remove returns false for an absent file instead of
    // failing.
    for (const char* companion : {"", "-wal", "-shm"}) std::filesystem::remove(db + companion);
    d.apply(db);
    zeph_test::ProgramRun damaged = runner.Run(program, kScript);
    EXPECT_EQ(damaged.status, 0) << d.name << "\n" << damaged.output;
    EXPECT_NE(damaged.output.find("registry: " + db + " is damaged ("), std::string::npos)
        << d.name << "\n" << damaged.output;
    // Seeded again: the packages load as on the first run.
    EXPECT_EQ(PackagesLine(damaged.output), packages) << d.name << "\n" << damaged.output;
    int kept = 0;
    // Kept copies are counted and then deleted with remove_all, because the folder damage leaves a
    // directory behind. Each pass therefore counts only its own copy.
    for (const auto& e : std::filesystem::directory_iterator(runner.Home()))
      if (e.path().filename().string().rfind("registry.db.corrupt-", 0) == 0) {
        ++kept;
        std::filesystem::remove_all(e.path());
      }
    EXPECT_GE(kept, 1) << d.name;
  }
  // The fresh one is sound: the next start says nothing.
  zeph_test::ProgramRun after = runner.Run(program, kScript);
  EXPECT_EQ(after.status, 0) << after.output;
  EXPECT_EQ(after.output.find("is damaged"), std::string::npos) << after.output;
  EXPECT_EQ(PackagesLine(after.output), packages) << after.output;
}

TEST(ShellProgram, AnUnwritableSuiteHomeIsNamedAndTheProgramFails) {
  zeph_test::ProgramRunner runner;
  // Replacing the home directory with a plain file makes it unwritable. The program must name it,
  // fail, and stop before it loads any package.
  std::filesystem::remove_all(runner.Home());
  std::ofstream(runner.Home()) << "a file where the suite home should be";
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "wait 3\nquit\n");
  EXPECT_NE(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("the suite home " + runner.Home() + " cannot be written"), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("island: packages"), std::string::npos) << r.output;
}

}  // namespace
