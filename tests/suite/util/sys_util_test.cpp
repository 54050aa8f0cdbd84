/*
 * Tests the standalone helpers: OS class from a version, time-of-day and date arithmetic,
 * anchoring a rectangle in its parent, paths and string copying, locale dates, deleting folder
 * trees, and closing another program. The closing test starts a child in one of the DISABLED
 * tests' roles. Each role writes a marker file named by its process id and then meets close
 * requests in its own way, and its exit code tells which request ended it.
 */
#include "suite/util/sys_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/temp_home.h"
#include "platform/system/thread.h"
#include "support/wait.h"

namespace {

TEST(SysUtil, OsClassFromVersionAndPlatform) {
  struct Case {
    int major, minor;
    const char* platform;
    int osClass;
  };
  const Case cases[] = {
      {2, 11, "PocketPC", 0}, {3, 0, "PocketPC", 1}, {3, 0, "Other", 0}, {4, 20, "", 2},
      {4, 21, "", 3},         {5, 1, "", 4},         {6, 0, nullptr, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OsClassFor(c.major, c.minor, c.platform), c.osClass) << c.major << "." << c.minor;
}

TEST(SysUtil, TimeOfDayConversionsClampAndKeepHoursPastTheDay) {
  SystemTime src;
  src.hour = 30;
  src.minute = 75;
  src.second = 60;
  src.milliseconds = 1500;
  SystemTime dst;
  // CopyTimeOfDay clamps each field to its highest value: 30 h to 23, 75 min to 59, 60 s to 59,
  // 1500 ms to 999.
  CopyTimeOfDay(dst, src);
  EXPECT_EQ(dst.hour, 23);
  EXPECT_EQ(dst.minute, 59);
  EXPECT_EQ(dst.second, 59);
  EXPECT_EQ(dst.milliseconds, 999);

  // Hours are not clamped here: 25*3600 + 61 = 90061 gives 25:01:01, and SecondsOfDay turns it
  // back into 90061.
  SecondsToTimeOfDay(25 * 3600 + 61, dst);
  EXPECT_EQ(dst.hour, 25);
  EXPECT_EQ(dst.minute, 1);
  EXPECT_EQ(dst.second, 1);
  EXPECT_EQ(SecondsOfDay(dst), 25 * 3600 + 61);

  int h12 = 0;
  bool morning = false;
  for (int h : {0, 1, 11, 12, 13, 23}) {
    HourTo12(h, h12, morning);
    EXPECT_EQ(HourTo24(h12, morning), h) << h;
  }
  HourTo12(0, h12, morning);
  EXPECT_EQ(h12, 12);
  EXPECT_TRUE(morning);
}

TEST(SysUtil, PickerDigitsAndWideTicks) {
  SystemTime t;
  t.hour = 0;
  t.minute = 5;
  t.second = 59;
  // With `true` the digits are 12-hour, so hour 0 reads 1, 2 with morning set; with false, hour 13
  // stays 13.
  TimeDigits d = TimeToDigits(t, true);
  EXPECT_EQ(d.hourTens * 10 + d.hourOnes, 12);  // midnight is 12 in the morning
  EXPECT_TRUE(d.morning);
  EXPECT_EQ(d.minuteTens * 10 + d.minuteOnes, 5);
  EXPECT_EQ(d.secondTens * 10 + d.secondOnes, 59);
  t.hour = 13;
  d = TimeToDigits(t, false);
  EXPECT_EQ(d.hourTens * 10 + d.hourOnes, 13);
  EXPECT_FALSE(d.morning);

  uint32_t last = 0, wraps = 0;
  // `last` and `wraps` keep state between calls: 0x10 is below the previous 0xFFFFFF00, so one
  // wrap is counted and 2^32 is added.
  EXPECT_EQ(Ticks64From(0xFFFFFF00u, last, wraps), 0xFFFFFF00ull);
  EXPECT_EQ(Ticks64From(0x10u, last, wraps), 0x100000010ull);  // wrapped once
  EXPECT_EQ(Ticks64From(0x20u, last, wraps), 0x100000020ull);
}

TEST(SysUtil, DifferencesOfSystemTimes) {
  SystemTime a;
  a.year = 2024;
  a.month = 3;
  a.day = 1;
  a.hour = 10;
  SystemTime b = a;
  b.month = 2;
  b.day = 29;  // a leap day, one day earlier
  // Feb 29 to Mar 1 in the leap year 2024 is one day, 86400000 ms, and positive when the first
  // time is the later one.
  EXPECT_EQ(SystemTimeDiffMs(a, b), 86400000);
  EXPECT_EQ(SystemTimeDiffMs(b, a), -86400000);
  ASSERT_TRUE(AddMsToSystemTime(b, 86400000));
  EXPECT_EQ(b.month, 3);
  EXPECT_EQ(b.day, 1);
  SystemTime none;  // year 0: no valid date
  // A default time with year 0 is no valid date and gives a difference of 0.
  EXPECT_EQ(SystemTimeDiffMs(a, none), 0);
  SystemTime april31 = a;
  april31.month = 4;
  april31.day = 31;
  uint64_t ft = 0;
  EXPECT_FALSE(SystemTimeToFileTime(april31, ft));
}

TEST(SysUtil, AnchorControl) {
  struct Case {
    uint32_t flags;
    AnchorRect before, after;
    bool moved;
  };
  // A 100 x 20 control in a 240 x 300 parent; left 5, top 6, margins 10, 12.
  const AnchorRect r{20, 30, 120, 50};
  // In a 240 x 300 parent with margins 10 and 12, a right anchor ends at 230 and starts at 130 to
  // keep width 100. A bottom anchor ends at 288 and starts at 268. Left and right together stretch
  // from 5 to 230, and a control that is not moved returns false.
  const Case cases[] = {
      {kAnchorRight | kAnchorKeepWidth, r, {130, 30, 230, 50}, true},
      {kAnchorLeft | kAnchorRight, r, {5, 30, 230, 50}, true},
      {kAnchorBottom | kAnchorKeepHeight, r, {20, 268, 120, 288}, true},
      {kAnchorLeft | kAnchorKeepWidth, {5, 30, 105, 50}, {5, 30, 105, 50}, false},
      {0, r, r, false},
  };
  for (const Case& c : cases) {
    AnchorRect rect = c.before;
    EXPECT_EQ(AnchorControl(rect, 240, 300, c.flags, 5, 6, 10, 12), c.moved) << c.flags;
    EXPECT_TRUE(rect == c.after) << c.flags << ": " << rect.left << "," << rect.top << ","
                                 << rect.right << "," << rect.bottom;
  }
}

TEST(SysUtil, PathHelpers) {
  std::string p = "a/b";
  AppendPathSeparator(p);
  EXPECT_EQ(p, "a/b/");
  AppendPathSeparator(p);
  EXPECT_EQ(p, "a/b/");
  RemovePathSeparator(p);
  EXPECT_EQ(p, "a/b");
  EXPECT_EQ(FileNameOfPath("/usr/bin/Tessel"), "Tessel");
  // Both '/' and '\\' separate names, and a path that ends in a separator has no file name.
  EXPECT_EQ(FileNameOfPath("C:\\x\\y.exe"), "y.exe");
  EXPECT_EQ(FileNameOfPath("plain"), "plain");
  EXPECT_EQ(FileNameOfPath("dir/"), "");
  std::u16string t = u"abcdefgh";
  // Eight units cut to 6 keep 3 and add "..."; a text that fits in 10 is left as it is and returns
  // false.
  EXPECT_TRUE(ShortenWithEllipsis(t, 6));
  EXPECT_EQ(t, u"abc...");
  EXPECT_FALSE(ShortenWithEllipsis(t, 10));
}

TEST(SysUtil, CopyStringToBufferCutsToTheCapacityAndNeverHalfACharacter) {
  struct Case {
    std::u16string text;
    size_t capacity;
    std::u16string copied;
  };
  // The capacity counts the terminator: "abcdef" in 4 keeps 3 units, and "ab" with a surrogate
  // pair is 4 units, which fit in 5 but not in 4, where the pair is dropped whole.
  const Case wide[] = {
      {u"abc", 10, u"abc"},
      {u"abcdef", 4, u"abc"},
      {u"abc", 4, u"abc"},
      {u"abc", 1, u""},
      {u"ab\U0001F600", 5, u"ab\U0001F600"},
      {u"ab\U0001F600", 4, u"ab"},  // the pair does not fit: neither half
      {u"", 5, u""},
  };
  for (const Case& c : wide) {
    char16_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(CopyStringToBuffer(c.text, buffer, c.capacity), c.copied.size());
    EXPECT_EQ(std::u16string(buffer), c.copied);
    EXPECT_EQ(buffer[c.capacity], u'#') << "written past the capacity";
  }
  char buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  // The 7-byte text in 6 has room for 5 bytes, but the two-byte character would end at byte 6, so
  // only 4 are copied; with 7, six bytes fit.
  EXPECT_EQ(CopyStringToBuffer(std::string_view("Stra\xc3\x9f" "e"), buffer, 6), 4u);  // "ß" would be cut
  EXPECT_STREQ(buffer, "Stra");
  EXPECT_EQ(CopyStringToBuffer(std::string_view("Stra\xc3\x9f" "e"), buffer, 7), 6u);
  EXPECT_STREQ(buffer, "Stra\xc3\x9f");
  // No buffer, or no room even for the end: nothing is written.
  EXPECT_EQ(CopyStringToBuffer(std::u16string_view(u"abc"), nullptr, 4), 0u);
  buffer[0] = '#';
  EXPECT_EQ(CopyStringToBuffer(std::string_view("abc"), buffer, 0), 0u);
  EXPECT_EQ(buffer[0], '#');
}

// Dates and times as the C locale writes them; the pictures follow the
// user's locale (the tests' machine has only C).
TEST(SysUtil, DatesAndTimesInTheUsersLocale) {
  // LC_ALL is C while `locale` lives, so the expected strings are those of the C locale.
  testutil::EnvVar locale("LC_ALL", "C");
  SystemTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 14;
  t.dayOfWeek = 3;  // wrong on purpose: the weekday comes from the date
  t.hour = 20;
  t.minute = 5;
  t.second = 9;
  EXPECT_EQ(FormatDate(t, false), "12/14/26");
  EXPECT_EQ(FormatDate(t, true), "Monday December 14 2026");
  EXPECT_EQ(FormatLongDateWithoutWeekday(t), "December 14 2026");
  EXPECT_EQ(FormatTime(t, true), "20:05:09");
  EXPECT_EQ(FormatTime(t, false), "20:05");
  EXPECT_EQ(FormatSystemTime(t, "%a %-d.%-m."), "Mon 14.12.");
  SystemTime february30 = t;
  february30.month = 2;
  february30.day = 30;
  // February 30 is no date, so both formats give an empty string.
  EXPECT_EQ(FormatDate(february30, true), "");
  EXPECT_EQ(FormatTime(february30, true), "");

  struct Case {
    const char* picture;
    const char* token;
    const char* result;
  };
  const Case cases[] = {
      {"%A, %B %d, %Y", "%A", "%B %d, %Y"},
      {"%a %d.%m.%Y", "%a", "%d.%m.%Y"},
      {"%d %B %Y, %A", "%A", "%d %B %Y, "},
      {"%A %A- %B", "%A", "%B"},
      {"%-d. %B %Y", "%-d", "%B %Y"},
      {"%%A %A", "%A", "%%A "},  // a percent sign and an A are no weekday
      {"%d/%m/%Y", "%A", "%d/%m/%Y"},
      {"", "%A", ""},
  };
  // A token goes out with the separators that follow it, at each place it occurs. At the end of
  // the picture the separators before it stay, an escaped "%%A" is kept, and a picture without the
  // token is unchanged.
  for (const Case& c : cases)
    EXPECT_EQ(RemoveDateFormatToken(c.picture, c.token), c.result) << c.picture << " less " << c.token;
}

TEST(SysUtil, DeleteFolderTreeTakesReadOnlyPartsAndNeverFollowsALink) {
  testutil::TempHome home;
  const std::string root = home.path() + "/tree";
  const std::string outside = home.path() + "/outside";
  ASSERT_TRUE(plat::CreateDirectories(root + "/a/b/c"));
  ASSERT_TRUE(plat::CreateDirectories(root + "/ro"));
  ASSERT_TRUE(plat::CreateDirectories(outside));
  for (const std::string& f : {root + "/top.txt", root + "/a/b/c/deep.txt", root + "/ro/locked.txt",
                               outside + "/keep.txt"})
    std::ofstream(f) << "x";
  ASSERT_EQ(::chmod((root + "/ro/locked.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((root + "/ro").c_str(), 0555), 0);  // a read-only folder
  ASSERT_EQ(::symlink(outside.c_str(), (root + "/a/link").c_str()), 0);
  // A link to a folder and a link to a file inside the tree must go without their targets.
  ASSERT_EQ(::symlink((outside + "/keep.txt").c_str(), (root + "/file-link").c_str()), 0);

  // A file, a link to a folder: no folder to delete.
  EXPECT_FALSE(DeleteFolderTree(outside + "/keep.txt"));
  ASSERT_EQ(::symlink(outside.c_str(), (home.path() + "/to-outside").c_str()), 0);
  EXPECT_FALSE(DeleteFolderTree(home.path() + "/to-outside"));
  // A file, a link to a folder, a missing path and an empty path are no folder to delete.
  EXPECT_FALSE(DeleteFolderTree(home.path() + "/missing"));
  EXPECT_FALSE(DeleteFolderTree(""));

  EXPECT_TRUE(DeleteFolderTree(root));
  EXPECT_EQ(GetPathKind(root), kPathAbsent);
  // What the links pointed at is untouched.
  EXPECT_TRUE(plat::FileExists(outside + "/keep.txt"));
  EXPECT_EQ(GetPathKind(home.path() + "/to-outside"), kPathFolder);
}

TEST(SysUtil, TheProgramFolderHoldsTheRunningProgram) {
  std::string folder;
  ASSERT_TRUE(GetProgramFolder(folder));
  ASSERT_FALSE(folder.empty());
  // The folder ends with its separator; ZEPH_TEST_PROGRAM_DIR comes from the build.
  EXPECT_EQ(folder.back(), '/');
  // Where the build put this test program.
  EXPECT_TRUE(std::filesystem::equivalent(folder, ZEPH_TEST_PROGRAM_DIR)) << folder;
}

// ---- closing another program

// Child roles: each notes that it is ready, then waits to be ended.
void Ready() {
  // The marker carries this process's id, so the parent waits for the very child it started.
  std::ofstream(plat::SuiteHome() + "/ready-" + std::to_string(plat::CurrentProcessId())) << "1";
}

TEST(CloseChild, DISABLED_EndsOnTheFirstRequest) {
  plat::QuitSignalScope scope;
  Ready();
  while (plat::TakeQuitSignal() == 0) plat::Sleep(5);
  std::_Exit(0);
}

TEST(CloseChild, DISABLED_EndsOnlyOnTheSecondRequest) {
  // SIGTERM is ignored, so the child ends only on a later request.
  std::signal(SIGTERM, SIG_IGN);
  Ready();
  for (;;) plat::Sleep(1000);  // SIGHUP ends it
}

TEST(CloseChild, DISABLED_IgnoresEveryRequest) {
  // SIGTERM and SIGHUP are both ignored, so only SIGKILL ends this child.
  std::signal(SIGTERM, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  Ready();
  for (;;) plat::Sleep(1000);
}

TEST(SysUtil, CloseProgramOfWindowAsksTwiceThenEnds) {
  testutil::TempHome home;
  // How each child ended tells which request ended it; the periods it was
  // given (100 ms each) are the least the closing can take.
  struct Case {
    const char* role;
    uint32_t minMs;
    uint32_t code;  // its exit code: 0 by itself, 128 + the signal that ended it
  };
  const Case cases[] = {
      {"CloseChild.DISABLED_EndsOnTheFirstRequest", 0, 0},
      {"CloseChild.DISABLED_EndsOnlyOnTheSecondRequest", 100, 128 + SIGHUP},
      {"CloseChild.DISABLED_IgnoresEveryRequest", 200, 128 + SIGKILL},
  };
  for (const Case& c : cases) {
    auto child = testutil::StartChildRole(c.role);
    ASSERT_TRUE(child);
    const std::string ready = home.path() + "/ready-" + std::to_string(child->pid());
    // Closing starts only after the marker exists, so the child's signal setup is in place when
    // the first request comes.
    ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return plat::FileExists(ready); }, 10)) << c.role;
    plat::WindowHandle window;
    window.pid = static_cast<uint32_t>(child->pid());
    window.startTime = plat::ProcessStartTime(window.pid);
    const uint32_t start = plat::TickCount();
    // Each request is given 100 ms: the first child ends at once, the second after SIGHUP, at
    // least 100 ms in, and the third is killed, at least 200 ms in.
    EXPECT_TRUE(CloseProgramOfWindow(window, true, nullptr, 100)) << c.role;
    const uint32_t took = plat::TickCount() - start;
    EXPECT_GE(took, c.minMs) << c.role;
    EXPECT_EQ(child->Wait(), c.code) << c.role;
  }
  // The test program's own window, by its program file in another case.
  plat::WindowHandle self;
  self.pid = plat::CurrentProcessId();
  std::string upper = plat::OwnExecutablePath();
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The program path matches with case ignored, and a longer path does not match.
  EXPECT_TRUE(IsWindowOfProgram(self, upper));
  EXPECT_FALSE(IsWindowOfProgram(self, upper + "x"));
  // Never this process.
  plat::WindowHandle own;
  own.pid = plat::CurrentProcessId();
  // The test's own process is refused.
  EXPECT_FALSE(CloseProgramOfWindow(own, true, nullptr, 10));
  plat::WindowHandle gone;
  // A default handle, with no process, counts as closed.
  EXPECT_TRUE(CloseProgramOfWindow(gone, true));
}

}  // namespace
