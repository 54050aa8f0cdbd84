// Notices a program without a window keeps for the next program that
// shows them, and the notices a window is given to show.
#include "platform/system/notices.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/process.h"
#include "platform/system/temp_home.h"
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

// A notice told many times is shown once, in its first words (the first
// registry kept aside holds the player's options), where it was told last,
// saying how many times.
TEST_F(Notices, ANoticeToldAgainIsShownOnceWithHowManyTimes) {
  const std::string kept = "The settings database was damaged;\nit is kept as\nregistry.db.corrupt-";
  const std::string registry = kept + "20250314-101500";
  struct Case {
    const char* name;
    std::vector<std::string> posted;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"the same words", std::vector<std::string>(40, "The game cannot be saved."),
       {"The game cannot be saved.\n(said 40 times)"}},
      {"kept as files whose names differ in their numbers",
       {registry + ".", registry + "-2.", kept + "20250402-081233."},
       {registry + ".\n(said 3 times)"}},
      {"different notices", {"The saved game\nSettings.ino is damaged.", "The game cannot be saved."},
       {"The saved game\nSettings.ino is damaged.", "The game cannot be saved."}},
      {"other amounts are other notices",
       {"The report cannot be written:\n7 brick of this game are lost.",
        "The report cannot be written:\n5 brick of this game are lost.",
        "The report cannot be written:\n7 brick of this game are lost."},
       {"The report cannot be written:\n5 brick of this game are lost.",
        "The report cannot be written:\n7 brick of this game are lost.\n(said 2 times)"}},
      {"failing, working and failing again",
       {"The game cannot be saved\n(Settings.ino: 1).", "The game is saved again.",
        "The game cannot be saved\n(Settings.ino: 2)."},
       {"The game is saved again.", "The game cannot be saved\n(Settings.ino: 1).\n(said 2 times)"}},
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
  for (int i = 0; i < 40; ++i) plat::PostNotice(registry + (i ? "-" + std::to_string(i + 1) : "") + ".");
  plat::KeepNoticesFor("");
  plat::TakeKeptNotices(Kept());
  EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{registry + ".\n(said 40 times)"});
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
// (The moment that loses one is short: three rounds of four programs.)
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
