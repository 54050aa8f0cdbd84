// Notices a program without a window keeps for the next program that
// shows them, and the notices a window is given to show.
#include "platform/system/notices.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "platform/system/locks.h"
#include "platform/system/process.h"
#include "platform/system/temp_home.h"
#include "platform/system/unreadable.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;

// The kept file's size the suite never lets it pass: 64 KiB.
constexpr size_t kCap = 64 * 1024;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A name of letters only for n: notices that differ only in their numbers
// are one notice told again.
std::string Letters(unsigned long n) {
  std::string name;
  do {
    name += static_cast<char>('a' + n % 26);
    n /= 26;
  } while (n > 0);
  return name;
}

// The n-th of many different notices, `size` bytes long.
std::string Distinct(unsigned long n, size_t size) {
  std::string text = "Notice " + Letters(n) + " ";
  text.resize(size, 'x');
  return text;
}

// Every test begins and ends with no notice in this program's list and none
// being kept.
class Notices : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    plat::KeepNoticesFor("");
    plat::TakeNotices();
  }
  std::string Kept() const { return home_.path() + "/notices.unshown"; }

  testutil::TempHome home_;
};

TEST_F(Notices, AProgramKeepingThemShowsNoneAndTheNextTakesThemOnce) {
  plat::PostNotice("Told before the keeping.");
  plat::KeepNoticesFor(Kept());
  plat::PostNotice("The first\nof two lines.");
  plat::PostNotice("The second.");
  // Kept, not in its own list as well: a saver later made a played game
  // would show them twice.
  EXPECT_TRUE(plat::TakeNotices().empty());
  plat::KeepNoticesFor("");
  plat::PostNotice("Not kept.");
  EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{"Not kept."});

  plat::TakeKeptNotices(Kept());
  EXPECT_EQ(plat::TakeNotices(),
            (std::vector<std::string>{"Told before the keeping.", "The first\nof two lines.", "The second."}));
  EXPECT_FALSE(fs::exists(Kept()));
  plat::TakeKeptNotices(Kept());
  EXPECT_TRUE(plat::TakeNotices().empty());
}

// The writer stops short of the cap, with whole notices only; what does not
// fit stays in the program's own list, nothing is lost.
TEST_F(Notices, TheKeptFileNeverPassesItsCapAndWhatDoesNotFitStaysWithTheProgram) {
  constexpr int kPosted = 100;  // 1,000 bytes each: more than the file holds
  plat::KeepNoticesFor(Kept());
  for (int i = 0; i < kPosted; ++i) plat::PostNotice(Distinct(i, 1000));
  const std::string bytes = ReadBytes(Kept());
  EXPECT_LE(bytes.size(), kCap);
  EXPECT_GT(bytes.size(), kCap - 1001) << "the file stopped short of what fits";
  ASSERT_EQ(bytes.size() % 1001, 0u) << "not whole notices";
  for (size_t at = 1000; at < bytes.size(); at += 1001) ASSERT_EQ(bytes[at], '\0') << at;
  const size_t kept = bytes.size() / 1001;
  const std::vector<std::string> left = plat::TakeNotices();
  ASSERT_EQ(left.size(), kPosted - kept);
  EXPECT_EQ(left.front(), Distinct(kept, 1000));

  plat::KeepNoticesFor("");
  plat::TakeKeptNotices(Kept());
  const std::vector<std::string> taken = plat::TakeNotices();
  ASSERT_EQ(taken.size(), kept);
  for (size_t i = 0; i < kept; ++i) EXPECT_EQ(taken[i], Distinct(i, 1000)) << i;
  EXPECT_FALSE(fs::exists(Kept()));
}

// A file at the cap is read whole and removed. One past it (another
// build's, or a file not of the suite) is read as far as the cap, and kept
// aside whole, never removed unread; the window says where.
TEST_F(Notices, AKeptFileIsReadToTheCapAndRemovedOnlyWhenReadWhole) {
  struct Case {
    const char* name;
    int records;  // of 1,024 bytes each
    bool whole;
  };
  for (const Case& c : {Case{"at the cap", 64, true}, Case{"one notice past it", 65, false}}) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    for (int i = 0; i < c.records; ++i) bytes += Distinct(i, 1023) + '\0';
    WriteBytes(Kept(), bytes);
    plat::TakeKeptNotices(Kept());
    const std::vector<std::string> taken = plat::TakeNotices();
    ASSERT_EQ(taken.size(), c.whole ? 64u : 65u);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(taken[i], Distinct(i, 1023)) << i;
    EXPECT_FALSE(fs::exists(Kept()));
    if (c.whole) {
      EXPECT_EQ(testutil::FolderEntries(home_.path()), std::vector<std::string>{"xdg-run"});
      continue;
    }
    EXPECT_NE(taken.back().find("notices.unshown.broken."), std::string::npos) << taken.back();
    EXPECT_EQ(ReadBytes(Kept() + ".broken"), bytes);
    fs::remove(Kept() + ".broken");
  }
}

// A taker killed between moving the file away and reading it left it
// under its taken name: the next take (in any program) posts what is there,
// before a file kept since, and removes it. One of a taker still running
// is its own to finish.
TEST_F(Notices, WhatADeadTakerLeftIsTakenByTheNext) {
  auto child = plat::ChildProcess::Start("/bin/true", {});
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->Wait(), 0u);  // its pid names no process now
  const struct {
    const char* taker;
    pid_t pid;
    bool taken;
  } cases[] = {
      {"a program that has ended", child->pid(), true},
      {"an earlier program of this one's pid", ::getpid(), true},
      {"a program still running", ::getppid(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taker);
    const std::string left = Kept() + ".taken-" + std::to_string(c.pid);
    WriteBytes(left, std::string("Left by a taker.") + '\0');
    plat::KeepNoticesFor(Kept());
    plat::PostNotice("Kept since.");
    plat::KeepNoticesFor("");
    plat::TakeKeptNotices(Kept());
    if (c.taken) {
      EXPECT_EQ(plat::TakeNotices(), (std::vector<std::string>{"Left by a taker.", "Kept since."}));
      EXPECT_EQ(testutil::FolderEntries(home_.path()), std::vector<std::string>{"xdg-run"});
    } else {
      EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{"Kept since."});
      EXPECT_EQ(ReadBytes(left), std::string("Left by a taker.") + '\0');
      fs::remove(left);
    }
  }
}

// A notice told many times is shown once, in its first words, where it was
// told last, saying how many times. Only what says the same of the same
// file is one notice: a file whose name differs in a number is another
// file, an amount another amount. The mark of a file kept aside (its time
// and count) may differ: the notice then says how many were kept and the
// name they share, never one name for them all.
TEST_F(Notices, ANoticeToldAgainIsShownOnceWithHowManyTimes) {
  const std::string registry = "The settings database was damaged;\nit is kept as\nregistry.db.corrupt-";
  const std::string cannotSave =
      "The game cannot be saved\n(Settings.ino).\nThe disk may be full or\nthe folder read-only.\nIt keeps trying.";
  auto damaged = [](const std::string& file, const std::string& kept) {
    return "The saved game\n" + file + " was damaged.\nIt is kept as\n" + kept + ";\na new game starts.";
  };
  auto apart = [](const std::string& report) {
    return "The island's earnings report cannot be written.\nThis game's 7 brick are kept in\n" + report +
           "\nfor the island.";
  };
  struct Case {
    const char* name;
    std::vector<std::string> posted;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"the same words", std::vector<std::string>(40, cannotSave), {cannotSave + "\n(said 40 times)"}},
      {"a registry kept aside at each start",
       {registry + "20250314-101500.", registry + "20250314-101500-2.", registry + "20250402-081233."},
       {registry + "* (3 files).\n(said 3 times)"}},
      {"one file kept aside again",
       {damaged("Zephyrholm.3", "Zephyrholm.3.broken"), damaged("Zephyrholm.3", "Zephyrholm.3.broken.1")},
       {damaged("Zephyrholm.3", "Zephyrholm.3.broken* (2 files)") + "\n(said 2 times)"}},
      {"one kept file told twice",
       {damaged("Settings.ino", "Settings.ino.broken.2"), damaged("Settings.ino", "Settings.ino.broken.2")},
       {damaged("Settings.ino", "Settings.ino.broken.2") + "\n(said 2 times)"}},
      {"two files whose names differ in a number",
       {damaged("Zephyrholm.3", "Zephyrholm.3.broken"), damaged("Zephyrholm.4", "Zephyrholm.4.broken")},
       {damaged("Zephyrholm.3", "Zephyrholm.3.broken"), damaged("Zephyrholm.4", "Zephyrholm.4.broken")}},
      {"two files named only by the names they are kept as",
       {"A saved game is kept as\nZephyrholm.3.broken.", "A saved game is kept as\nZephyrholm.4.broken."},
       {"A saved game is kept as\nZephyrholm.3.broken.", "A saved game is kept as\nZephyrholm.4.broken."}},
      {"one amount kept apart in two files",
       {apart("PlugInData.3F2A0110-1001.ino"), apart("PlugInData.3F2A0110-1002.ino")},
       {apart("PlugInData.3F2A0110-1001.ino"), apart("PlugInData.3F2A0110-1002.ino")}},
      {"other amounts are other notices",
       {"The report cannot be written:\n7 brick of this game are lost.",
        "The report cannot be written:\n5 brick of this game are lost.",
        "The report cannot be written:\n7 brick of this game are lost."},
       {"The report cannot be written:\n5 brick of this game are lost.",
        "The report cannot be written:\n7 brick of this game are lost.\n(said 2 times)"}},
      {"different notices", {damaged("Settings.ino", "Settings.ino.broken"), cannotSave},
       {damaged("Settings.ino", "Settings.ino.broken"), cannotSave}},
      {"failing, working and failing again", {cannotSave, "The game is saved again.", cannotSave},
       {"The game is saved again.", cannotSave + "\n(said 2 times)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& text : c.posted) plat::PostNotice(text);
    const std::vector<std::string> shown = plat::TakeNotices();
    EXPECT_EQ(shown, c.shown);
  }

  // The same through the kept file: forty starts that found the registry
  // damaged are one notice in the next window.
  plat::KeepNoticesFor(Kept());
  for (int i = 0; i < 40; ++i)
    plat::PostNotice(registry + "20250314-101500" + (i ? "-" + std::to_string(i + 1) : "") + ".");
  plat::KeepNoticesFor("");
  plat::TakeKeptNotices(Kept());
  EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{registry + "* (40 files).\n(said 40 times)"});
}

// Whatever stands at the kept file's place and is not a file is kept aside
// whole, never removed, and a fresh file started there:
// by a program keeping its notices (none of them is lost), and by one
// taking them; the next window says where it went.
TEST_F(Notices, AnOddThingAtTheKeptFilesPlaceIsKeptAsideAndAFreshFileStarted) {
  const std::string elsewhere = home_.path() + "/elsewhere";
  const std::string saved = std::string("Kept before.") + '\0';
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    // Whether what was kept aside is the thing made, whole.
    std::function<bool(const std::string&)> isIt;
  } kinds[] = {
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       [](const std::string& at) {
         struct stat st;
         return ::lstat(at.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
       }},
      {"a folder", [](const std::string& at) { fs::create_directories(at + "/inside"); },
       [](const std::string& at) { return fs::is_directory(at + "/inside"); }},
      {"a link that leads nowhere",
       [&](const std::string& at) { fs::create_symlink(home_.path() + "/nowhere", at); },
       [&](const std::string& at) { return fs::is_symlink(at) && fs::read_symlink(at) == home_.path() + "/nowhere"; }},
      {"a link to a file", [&](const std::string& at) {
         WriteBytes(elsewhere, saved);
         fs::create_symlink(elsewhere, at);
       },
       [&](const std::string& at) {
         return fs::is_symlink(at) && fs::read_symlink(at) == elsewhere && ReadBytes(elsewhere) == saved;
       }},
  };
  const std::string said = "The file of notices for the window\nnotices.unshown cannot be read.\nIt is kept as\n"
                           "notices.unshown.broken.";
  for (const bool taking : {false, true}) {
    for (const auto& kind : kinds) {
      SCOPED_TRACE(std::string(kind.what) + (taking ? ", found by a taker" : ", found by a program keeping"));
      kind.make(Kept());
      {
        const testutil::CannotReadEverything asAUser;
        if (!taking) {
          plat::KeepNoticesFor(Kept());
          plat::PostNotice("Found while no window was up.");
          plat::KeepNoticesFor("");
          EXPECT_TRUE(plat::TakeNotices().empty()) << "a notice was not kept";
        }
        plat::TakeKeptNotices(Kept());
      }
      std::vector<std::string> shown{said};
      if (!taking) shown.push_back("Found while no window was up.");
      EXPECT_EQ(plat::TakeNotices(), shown);
      EXPECT_TRUE(kind.isIt(Kept() + ".broken")) << "not kept aside whole";
      EXPECT_FALSE(fs::exists(fs::symlink_status(Kept())));
      // The place is the kept file's again.
      plat::KeepNoticesFor(Kept());
      plat::PostNotice("Found later.");
      plat::KeepNoticesFor("");
      plat::TakeKeptNotices(Kept());
      EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{"Found later."});
      for (const std::string& left : {Kept(), Kept() + ".broken", elsewhere}) {
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(left))) fs::permissions(left, fs::perms::owner_all, ec);
        fs::remove_all(left, ec);
      }
      EXPECT_EQ(testutil::FolderEntries(home_.path()), std::vector<std::string>{"xdg-run"});
    }
  }
}

// A kept file the program may not read and write (mode 000, as a home
// restored with the wrong mode leaves it) is no damaged one: a program
// keeping its notices and one taking them leave it as it is, byte for
// byte, and say so, with what to do; the notices of the one keeping stay
// in its list. Once its mode is put right, what it holds is shown.
TEST_F(Notices, AKeptFileTheProgramMayNotReadIsLeftAsItIsAndSaid) {
  const std::string saved = std::string("Kept before.") + '\0';
  const std::string said = "The file of notices for the window\nnotices.unshown may not be read or written:\n" +
                           testutil::MayNotReadMode000().substr(std::string("may not be read:\n").size()) +
                           "It is left as it is.\n" + testutil::kGiveItBack + ".";
  WriteBytes(Kept(), saved);
  testutil::MakeUnreadable(Kept());
  for (const bool taking : {false, true}) {
    SCOPED_TRACE(taking ? "a taker" : "a program keeping");
    {
      const testutil::CannotReadEverything asAUser;
      if (taking) {
        plat::TakeKeptNotices(Kept());
      } else {
        plat::KeepNoticesFor(Kept());
        plat::PostNotice("Found while no window was up.");
        plat::KeepNoticesFor("");
      }
    }
    std::vector<std::string> shown{said};
    if (!taking) shown.push_back("Found while no window was up.");
    EXPECT_EQ(plat::TakeNotices(), shown);
    struct stat st;
    ASSERT_EQ(::stat(Kept().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0u);
    EXPECT_EQ(testutil::FolderEntries(home_.path()), (std::vector<std::string>{"notices.unshown", "xdg-run"}));
  }
  fs::permissions(Kept(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadBytes(Kept()), saved);
  plat::TakeKeptNotices(Kept());
  EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{"Kept before."});
}

// Whether a POSIX lock on the whole file stands in another process's way:
// asked by a child of this one (a process's own locks never stand in its
// own way), which only opens the file and asks (F_GETLK), never locks it.
// -1 when the child could not ask.
int LockedForAnotherProcess(const std::string& path) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ::_exit(fd < 0 || ::fcntl(fd, F_GETLK, &lock) != 0 ? 2 : lock.l_type == F_UNLCK ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) < 2 ? WEXITSTATUS(status) : -1;
}

// Where locks are POSIX ones (NFS), closing any descriptor of a file drops
// every lock the process holds on it: whether the kept file can be read and
// written is asked, never tried with an open. This process holds the kept
// file's lock here (as a program of it adding or taking would) when a
// notice is added, and when the file is taken: neither opens the file a
// second time, the notice stays in the program's list, the file at its
// place, and the lock with its holder.
TEST_F(Notices, LookingAtTheKeptFileLeavesTheLockTheProgramHoldsOnIt) {
  testutil::EnvVar refuse("ZEPH_REFUSE_CALLS", "nfs-flock");
  const std::string before = std::string("Kept before.") + '\0';
  for (const bool taking : {false, true}) {
    SCOPED_TRACE(taking ? "taking" : "adding");
    WriteBytes(Kept(), before);
    plat::LockedOpen how;
    how.flags = O_RDWR | O_NOFOLLOW;
    plat::LockedOpenResult result;
    const int held = plat::OpenAndLock(Kept(), how, result);
    ASSERT_EQ(result, plat::LockedOpenResult::kHeld);
    ASSERT_EQ(LockedForAnotherProcess(Kept()), 1) << "the lock is not a POSIX one";
    if (taking) {
      plat::TakeKeptNotices(Kept());
      EXPECT_TRUE(plat::TakeNotices().empty());
    } else {
      plat::KeepNoticesFor(Kept());
      plat::PostNotice("Posted while the file is held.");
      plat::KeepNoticesFor("");
      EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{"Posted while the file is held."});
    }
    EXPECT_EQ(LockedForAnotherProcess(Kept()), 1) << "the program's lock was dropped";
    EXPECT_EQ(ReadBytes(Kept()), before);
    plat::LetGoAndClose(held);
    plat::TakeKeptNotices(Kept());
    EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{"Kept before."});
    EXPECT_EQ(testutil::FolderEntries(home_.path()), std::vector<std::string>{"xdg-run"});
  }
}

// A program adding opened the kept file just before a taker moved it away,
// and has its lock only after: the lock was another program's (the test
// holds it), and as the adder begins to wait the test moves the file as a
// taker does and lets go. The notice goes into a fresh file at the place,
// never into the one taken.
TEST_F(Notices, ANoticeAddedAsATakerMovesTheFileGoesIntoAFreshOne) {
  const std::string before = std::string("Kept before.") + '\0';
  WriteBytes(Kept(), before);
  // Under the name of a taker still running: left to that taker.
  const std::string taken = Kept() + ".taken-" + std::to_string(::getppid());
  int held = ::open(Kept().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  int waits = 0;
  plat::SetKeptNoticesWaitHookForTests([&](bool taking) {
    EXPECT_FALSE(taking);
    if (waits++ > 0) return;
    ASSERT_EQ(::rename(Kept().c_str(), taken.c_str()), 0);
    ::close(held);
    held = -1;
  });
  plat::KeepNoticesFor(Kept());
  plat::PostNotice("Added as it was taken.");
  plat::KeepNoticesFor("");
  plat::SetKeptNoticesWaitHookForTests({});
  if (held >= 0) ::close(held);
  EXPECT_EQ(waits, 1) << "the adder did not wait for the lock";
  EXPECT_TRUE(plat::TakeNotices().empty()) << "the notice was not kept";
  EXPECT_EQ(ReadBytes(taken), before) << "added to the file taken";
  EXPECT_EQ(ReadBytes(Kept()), std::string("Added as it was taken.") + '\0');
}

// Child role: another program adding to $ZEPH_TEST_KEPT. It holds the
// file's lock, says so ("<file>.held"), and when told ("<file>.add") adds
// its notice and ends, which lets go.
TEST(NoticesChild, DISABLED_HoldAndAdd) {
  const std::string file = std::getenv("ZEPH_TEST_KEPT");
  const int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  WriteBytes(file + ".held", "");
  ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return fs::exists(file + ".add"); }));
  const std::string record = std::string("Added while it was taken.") + '\0';
  ASSERT_EQ(::write(fd, record.data(), record.size()), static_cast<ssize_t>(record.size()));
}

// A taker moved the kept file away while another program holds its lock
// to add a notice: the take waits for it, and takes that notice too. The
// adder (a program of its own) adds as the taker begins to wait. Also
// where locks are POSIX ones, as NFS makes them.
TEST_F(Notices, ATakeWaitsForTheLockOfAProgramAdding) {
  for (const char* locks : {"", "nfs-flock"}) {
    SCOPED_TRACE(*locks ? locks : "flock");
    testutil::EnvVar refuse("ZEPH_REFUSE_CALLS", *locks ? locks : nullptr);
    testutil::EnvVar kept("ZEPH_TEST_KEPT", Kept().c_str());
    WriteBytes(Kept(), std::string("Kept before.") + '\0');
    auto adder = testutil::StartChildRole("NoticesChild.DISABLED_HoldAndAdd");
    ASSERT_NE(adder, nullptr);
    // Told to add and waited for, also when the test fails.
    auto add = [&] {
      WriteBytes(Kept() + ".add", "");
      uint32_t code = 1;
      EXPECT_TRUE(testutil::WaitUntil(60000, [&] { return adder->TryWait(&code); })) << "the adder did not end";
      EXPECT_EQ(code, 0u);
    };
    struct Ends {
      std::function<void()> add;
      bool done = false;
      ~Ends() {
        if (!done) add();
      }
    } ends{add};
    ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return fs::exists(Kept() + ".held") || adder->TryWait(nullptr); }));
    ASSERT_TRUE(fs::exists(Kept() + ".held")) << "the adder did not take the lock";
    int waits = 0;
    plat::SetKeptNoticesWaitHookForTests([&](bool taking) {
      EXPECT_TRUE(taking);
      if (waits++ > 0) return;
      ends.done = true;
      add();
    });
    plat::TakeKeptNotices(Kept());
    plat::SetKeptNoticesWaitHookForTests({});
    if (!ends.done) {
      ends.done = true;
      add();
    }
    EXPECT_EQ(waits, 1) << "the take did not wait for the lock";
    EXPECT_EQ(plat::TakeNotices(), (std::vector<std::string>{"Kept before.", "Added while it was taken."}));
    fs::remove(Kept() + ".held");
    fs::remove(Kept() + ".add");
    EXPECT_EQ(testutil::FolderEntries(home_.path()), std::vector<std::string>{"xdg-run"});
  }
}

// Child role: keeps its notices in $ZEPH_TEST_KEPT and posts two hundred of its own.
TEST(NoticesChild, DISABLED_KeepTwoHundred) {
  const char* file = std::getenv("ZEPH_TEST_KEPT");
  ASSERT_NE(file, nullptr);
  plat::KeepNoticesFor(file);
  const std::string from = "From " + Letters(static_cast<unsigned long>(::getpid())) + " ";
  for (int i = 0; i < 200; ++i) plat::PostNotice(from + Letters(i));
  EXPECT_TRUE(plat::TakeNotices().empty()) << "not every notice was kept";
}

// Programs add to the file while another takes it again and again: each
// notice is taken once, none is lost with a file taken as it was added to.
// (The two moments that could lose one are met every time by the two tests
// above; here the whole runs, three rounds of four programs.)
TEST_F(Notices, NoticesAddedWhileTheFileIsTakenAreTakenOnce) {
  testutil::EnvVar kept("ZEPH_TEST_KEPT", Kept().c_str());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<plat::ChildProcess>> children;
    for (int i = 0; i < 4; ++i) {
      children.push_back(testutil::StartChildRole("NoticesChild.DISABLED_KeepTwoHundred"));
      ASSERT_NE(children.back(), nullptr);
    }
    std::map<std::string, int> taken;
    auto take = [&] {
      plat::TakeKeptNotices(Kept());
      for (const std::string& text : plat::TakeNotices()) ++taken[text];
    };
    // Taken again and again, with no pause, until every program has ended.
    const bool ended = testutil::WaitUntil(
        120000,
        [&] {
          take();
          for (auto& c : children) {
            uint32_t code = 0;
            if (!c->TryWait(&code)) return false;
          }
          return true;
        },
        0);
    ASSERT_TRUE(ended) << "the programs adding notices did not end within 2 minutes";
    for (auto& c : children) EXPECT_EQ(c->Wait(), 0u);
    take();
    EXPECT_EQ(taken.size(), 800u);
    for (const auto& [text, times] : taken) EXPECT_EQ(times, 1) << text;
  }
}

}  // namespace
