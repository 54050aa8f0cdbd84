// The notices the suite shows in the window reach the player whole in every
// game's own message box: a start whose registry and own saved file were
// both damaged shows both notices (the registry's is the longest the suite
// has: seven lines and a file name of 36 characters), each on a page of its
// own, or, in the bubble game, whose saved game is read after its intro, in
// a box of its own. OK goes from the first to the second; only then is the
// box gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;

struct NoticeCase {
  const char* program;
  const char* prefix;    // the program's name on its output lines
  const char* firstRun;  // makes the home (and the saved file)
  const char* file;      // its own saved file, under the home
  const char* toShown;   // script up to the frame both notices show by
  // On the screen: the box (centred on it, 10 pixels above the middle),
  // its text rectangle and its OK button, from the game's data.
  plat::Rect text;
  plat::Rect ok;
  // Which of the two views has no date in it (the registry's notice names
  // its file by the time): "first" or "second".
  const char* steadyView;
};

const NoticeCase kCases[] = {
    // Box 360 × 200 at (60, 210); text 16 18 328 122; OK 120 × 44 below it.
    {"caromix", "caromix", "at 5\nquit\n", "caromix/Settings.ino", "at 30\n", {76, 228, 404, 350},
     {180, 351, 300, 395}, "second"},
    // Box 360 × 190 at (60, 215); text 16 14 328 122; OK 100 × 40. The
    // saved game's box comes when the intro ends, over the registry's.
    {"orbello", "orbello", "at 5\nquit\n", "orbello/gamestate.ino", "at 90\n", {76, 229, 404, 351},
     {190, 352, 290, 392}, "first"},
    // Box 400 × 240 at (40, 190); text 24 28 352 154; OK 120 × 40.
    {"tessel", "tessel", "at 5\nquit\n", "tessel/Settings.ino", "at 30\n", {64, 218, 416, 372},
     {180, 373, 300, 413}, "second"},
    // The same box, text 24 28 352 132. A new game plays its intro first.
    {"zephyrholms", "island", SKIP_INTRO "at 300\nquit\n", "zephyrholms/Settings.ino", SKIP_INTRO "at 350\n",
     {64, 218, 416, 350}, {180, 351, 300, 391}, "second"},
};

std::string Centre(const plat::Rect& r) {
  return std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
}

class NoticeBox : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeBox, BothNoticesShowWholeAndOkGoesFromOneToTheOther) {
  const NoticeCase& c = GetParam();
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram(c.program), c.firstRun).status, 0);
  const std::string db = runner.Home() + "/registry.db";
  for (const char* companion : {"-wal", "-shm"}) fs::remove(db + companion);
  std::ofstream(db, std::ios::binary | std::ios::trunc) << std::string(4096, 'J');
  std::ofstream(runner.Home() + "/" + c.file, std::ios::binary | std::ios::trunc) << "not a saved game";

  const std::string tap = "tap " + Centre(c.ok) + "\n";
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram(c.program),
                                       std::string(c.toShown) + "dump first\n" + tap + "wait 10\ndump second\n" +
                                           tap + "wait 10\ndump after\nquit\n");
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* dump : {"first", "second", "after"}) ASSERT_EQ(r.frames.count(dump), 1u) << dump << "\n" << r.output;
  const std::string said = std::string(c.prefix) + ": box notice: ";
  EXPECT_NE(r.output.find(said + "The settings database was damaged;"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(said + "The saved game"), std::string::npos) << r.output;

  // The first OK leaves the box up with the other notice in it; the
  // second closes it.
  EXPECT_EQ(zeph_test::RegionCrc(r, "first", c.ok), zeph_test::RegionCrc(r, "second", c.ok))
      << "the box closed at the first OK";
  EXPECT_TRUE(zeph_test::RegionDiffers(r, "first", "second", c.text)) << "the same text after OK";
  EXPECT_TRUE(zeph_test::RegionDiffers(r, "second", "after", c.ok)) << "the box is still up";
  EXPECT_EQ(zeph_test::CheckRegion(r, std::string("notice_box_") + c.program, c.steadyView, c.text), "");
  zeph_test::KeepFrame(r, "first", std::string("notice_box_") + c.program + "_first");
  zeph_test::KeepFrame(r, "second", std::string("notice_box_") + c.program + "_second");
}

INSTANTIATE_TEST_SUITE_P(EveryGame, NoticeBox, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.program); });

}  // namespace
