// One home never pays, deletes or writes another home's files, as the
// shipped programs meet homes that share folders: a copy of a home whose
// folder was moved behind a link, a folder linked into another home and
// copied in (also killed or ended part way), another home that has lost its
// registry, and programs of one home that each have a runtime folder of
// their own. The mini-games are the stand-in program (or tessel itself);
// each island's import is run here as the island runs it, so that what it
// credits can be counted.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/home_places.h"
#include "framework/core/registry_key.h"
#include "island_credit.h"
#include "platform/system/temp_home.h"
#include "program_home.h"
#include "run_program.h"
#include "suite/game_services.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;

// The names in `folder` that begin with `prefix`, sorted.
std::vector<std::string> EntriesBeginning(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& name : testutil::FolderEntries(folder))
    if (name.rfind(prefix, 0) == 0) out.push_back(name);
  return out;
}

// Copies a home as `cp -a` does: links stay links, leading where they led.
void CopyHome(const zeph_test::ProgramRunner& from, const zeph_test::ProgramRunner& to) {
  fs::remove_all(to.Home());
  fs::copy(from.Home(), to.Home(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// `count` more files in a folder, so that copying it in takes as many steps.
void AddFiles(const std::string& folder, int count) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) std::ofstream(folder + "/file-" + std::to_string(i)) << "file " << i;
}

// Whether a copy being made of tessel in the home holds a file yet (it is
// made in "tessel.copy-XXXXXX/tessel").
bool ACopyHoldsAFile(const std::string& home) {
  for (const std::string& name : EntriesBeginning(home, "tessel.copy-")) {
    const std::string copy = home + "/" + name + "/tessel";
    for (const std::string& file : testutil::FolderEntries(copy))
      if (fs::is_regular_file(copy + "/" + file)) return true;
  }
  return false;
}

// The other home's registry, as if lost, while the object lives.
class RegistryAside {
 public:
  explicit RegistryAside(const std::string& home) : home_(home) {
    for (const char* part : {"", "-wal", "-shm"})
      if (fs::exists(home_ + "/registry.db" + part)) fs::rename(home_ + "/registry.db" + part, Aside(part));
  }
  ~RegistryAside() {
    for (const char* part : {"", "-wal", "-shm"})
      if (fs::exists(Aside(part))) fs::rename(Aside(part), home_ + "/registry.db" + part);
  }
  RegistryAside(const RegistryAside&) = delete;
  RegistryAside& operator=(const RegistryAside&) = delete;

 private:
  std::string Aside(const char* part) const { return home_ + "/registry-aside.db" + part; }
  std::string home_;
};

// The wood the island of the runner's home credits at one import (run here
// as the island runs it), the home written `home`; -1 when it finds nothing.
int ImportWoodWritten(const zeph_test::ProgramRunner& runner, const std::string& home) {
  const zeph_test::InTheRunnersHome here(runner);
  const testutil::EnvVar written("ZEPHYRHOLMS_HOME", home.c_str());
  zeph_test::IslandGoods island;
  return island.ImportWood();
}

// A copy (`cp -a`) of a home whose tessel folder had been moved to another
// disk with a link, a report of the original's waiting there: the copy's
// tessel is the same link, and its registry names the original's report.
// The copy's island runs first, then one of its games earns: neither takes
// or writes the original's report; each earning is paid in its own home.
// The same with the copy's home written with a trailing '/', as a shell's
// completion gives it (the other ways of writing a home are the framework
// test's).
TEST(HomePlaces, ACopyOfAHomeWhoseFolderWasMovedBehindALinkPaysOnlyItsOwn) {
  for (const std::string writing : {"", "/"}) {
    SCOPED_TRACE("the copy's home written <copy>" + writing);
    zeph_test::ProgramRunner original;
    ASSERT_EQ(original.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
    const zeph_test::ProgramRun earned = zeph_test::EarnWood(original, "tessel", 3);
    ASSERT_EQ(earned.status, 0) << earned.output;
    const std::string disk = original.Root() + "/disk";
    fs::create_directories(disk);
    fs::rename(original.Home() + "/tessel", disk + "/tessel");
    fs::create_directory_symlink(disk + "/tessel", original.Home() + "/tessel");
    zeph_test::ProgramRunner copy;
    CopyHome(original, copy);
    const std::map<std::string, std::string> before = zeph_test::FilesUnder(original.Root());
    const std::string home = copy.Home() + writing, env = "ZEPHYRHOLMS_HOME='" + home + "'";

    const zeph_test::ProgramRun island = copy.Run(zeph_test::BuiltProgram("zephyrholms"), "at 150\nquit\n", "", env);
    ASSERT_EQ(island.status, 0) << island.output;
    ASSERT_NE(island.output.find("island: settings loaded"), std::string::npos) << island.output;
    const zeph_test::ProgramRun game = zeph_test::EarnWood(copy, "caromix", 7, env);
    ASSERT_EQ(game.status, 0) << game.output;
    EXPECT_EQ(zeph_test::Changes(before, zeph_test::FilesUnder(original.Root())), "") << "the original's files changed";

    EXPECT_EQ(ImportWoodWritten(copy, home), 7);
    EXPECT_EQ(zeph_test::ImportWoodIn(original), 3);
    EXPECT_EQ(zeph_test::ImportWoodIn(original), -1);
    if (HasFailure()) break;
  }
}

// A home whose tessel folder was linked into another home's: its tessel
// copies the folder in and earns 2. The other home's 5 waiting there stay
// there, also when that home has lost its registry meanwhile (the link
// kept beside the copy then leads to a place like any other): each earning
// is paid once, in its own home, and the other home's files stay as they
// were.
TEST(HomePlaces, AnotherHomesWaitingEarningsStayThereThroughACopyIn) {
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "the other home without its registry" : "the other home as it is");
    zeph_test::ProgramRunner other, home;
    ASSERT_EQ(zeph_test::EarnWood(other, "tessel", 5).status, 0);
    fs::create_directory_symlink(other.Home() + "/tessel", home.Home() + "/tessel");
    const zeph_test::ProgramRun earned = zeph_test::EarnWood(home, "tessel", 2);
    ASSERT_EQ(earned.status, 0) << earned.output;
    ASSERT_FALSE(fs::is_symlink(home.Home() + "/tessel")) << earned.output;
    EXPECT_EQ(fs::read_symlink(home.Home() + "/tessel.other-home"), other.Home() + "/tessel");
    {
      std::optional<RegistryAside> aside;
      if (lost) aside.emplace(other.Home());
      const std::map<std::string, std::string> before = zeph_test::FilesUnder(other.Root());
      EXPECT_EQ(zeph_test::ImportWoodIn(home), 2);
      EXPECT_EQ(zeph_test::ImportWoodIn(home), -1);
      EXPECT_EQ(zeph_test::Changes(before, zeph_test::FilesUnder(other.Root())), "") << "the other home changed";
    }
    EXPECT_EQ(zeph_test::ImportWoodIn(other), 5);
  }
}

// A start of tessel killed (SIGKILL) while it copies in a folder linked
// into another home leaves a part of the copy. The next start removes it
// and copies the folder in whole, and leaves the player's folders named
// alike as they are, with their files ("tessel.copy-backup",
// "tessel.copy-2024ab", "tessel.copy-before-update"); then tessel 5,
// caromix 7 and tessel again pay 12, once, and the other home's 3 stay its
// own.
TEST(HomePlaces, ACopyInKilledPartWayIsNotPaidTwice) {
  zeph_test::ProgramRunner other, home;
  ASSERT_EQ(zeph_test::EarnWood(other, "tessel", 3).status, 0);
  AddFiles(other.Home() + "/tessel", 80);
  fs::create_directory_symlink(other.Home() + "/tessel", home.Home() + "/tessel");
  const std::map<std::string, std::string> before = zeph_test::FilesUnder(other.Root());
  {
    // Each file copied takes half a second: the kill comes part way.
    const auto killed = home.Start(zeph_test::TestProgram("zeph_stub_minigame"), "", "",
                                   "ZEPH_STUB_FOLDER=tessel ZEPH_SLOW_COPY_MS=500");
    ASSERT_TRUE(killed->Started());
    ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return ACopyHoldsAFile(home.Home()); })) << killed->Output();
    ASSERT_TRUE(killed->Signal(SIGKILL));
    ASSERT_TRUE(killed->EndsWithin(30000).has_value());
  }
  ASSERT_TRUE(fs::is_symlink(home.Home() + "/tessel"));
  ASSERT_EQ(EntriesBeginning(home.Home(), "tessel.copy-").size(), 1u);
  const std::vector<std::string> players{"tessel.copy-2024ab", "tessel.copy-backup", "tessel.copy-before-update"};
  for (const std::string& name : players) AddFiles(home.Home() + "/" + name, 2);
  std::map<std::string, std::map<std::string, std::string>> kept;
  for (const std::string& name : players) kept[name] = zeph_test::FilesUnder(home.Home() + "/" + name);

  for (const auto& [folder, amount] : {std::pair<const char*, int>{"tessel", 5}, {"caromix", 7}, {"tessel", 0}}) {
    const zeph_test::ProgramRun r = zeph_test::EarnWood(home, folder, amount);
    EXPECT_EQ(r.status, 0) << r.output;
  }
  std::vector<std::string> left = players;
  left.push_back("tessel.other-home");
  EXPECT_EQ(EntriesBeginning(home.Home(), "tessel."), left);
  for (const auto& [name, files] : kept)
    EXPECT_EQ(zeph_test::Changes(files, zeph_test::FilesUnder(home.Home() + "/" + name)), "") << name;
  EXPECT_EQ(zeph_test::ImportWoodIn(home), 5 + 7);
  EXPECT_EQ(zeph_test::ImportWoodIn(home), -1);
  EXPECT_EQ(zeph_test::Changes(before, zeph_test::FilesUnder(other.Root())), "") << "the other home changed";
  EXPECT_EQ(zeph_test::ImportWoodIn(other), 3);
}

// A start of tessel killed (SIGKILL, from a test build's hook) at each step
// of a copy-in that makes, marks, names, swaps in, empties or removes a
// folder: the next start leaves nothing of it for good (no
// "tessel.copy-XXXXXX", nothing at its staged name), tessel is the copy
// and the link is kept as "tessel.other-home", whichever step the kill
// came at. The player's folders named alike stay as they are, with their
// files; then tessel's 5 are paid once and the other home's 3 stay its own.
TEST(HomePlaces, ACopyInKilledAtAnyStepLeavesNothingForGood) {
  zeph_test::ProgramRunner other;
  ASSERT_EQ(zeph_test::EarnWood(other, "tessel", 3).status, 0);
  AddFiles(other.Home() + "/tessel", 3);
  const std::map<std::string, std::string> theirs = zeph_test::FilesUnder(other.Root());
  // What the copy holds: the other home's files but its earnings, and this
  // home's report once it has earned.
  std::vector<std::string> copied{"PlugInData.ino"};
  for (const std::string& name : testutil::FolderEntries(other.Home() + "/tessel"))
    if (name.rfind("PlugInData", 0) != 0) copied.push_back(name);
  std::sort(copied.begin(), copied.end());
  const std::vector<std::string> players{"tessel.copy-2024ab", "tessel.copy-backup", "tessel.copy-before-update"};
  for (const char* step :
       {"made", "mark-begun", "marked", "named", "swapped", "link-aside", "going", "emptied", "unmarked"}) {
    SCOPED_TRACE(std::string("killed at ") + step);
    zeph_test::ProgramRunner home;
    fs::create_directory_symlink(other.Home() + "/tessel", home.Home() + "/tessel");
    std::map<std::string, std::map<std::string, std::string>> kept;
    for (const std::string& name : players) {
      AddFiles(home.Home() + "/" + name, 2);
      kept[name] = zeph_test::FilesUnder(home.Home() + "/" + name);
    }
    {
      const auto killed = home.Start(zeph_test::TestProgram("zeph_stub_minigame"), "", "",
                                     std::string("ZEPH_STUB_FOLDER=tessel ZEPH_KILL_COPY_AT=") + step);
      ASSERT_TRUE(killed->Started());
      EXPECT_EQ(killed->EndsWithin(60000), std::optional<uint32_t>(128 + SIGKILL)) << killed->Output();
    }
    const zeph_test::ProgramRun next = zeph_test::EarnWood(home, "tessel", 5);
    EXPECT_EQ(next.status, 0) << next.output;
    std::vector<std::string> left = players;
    left.push_back("tessel.other-home");
    EXPECT_EQ(EntriesBeginning(home.Home(), "tessel."), left);
    EXPECT_EQ(EntriesBeginning(home.Home(), ".tessel"), std::vector<std::string>{});
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(home.Home() + "/tessel.other-home", ec), other.Home() + "/tessel");
    EXPECT_FALSE(fs::is_symlink(home.Home() + "/tessel"));
    EXPECT_EQ(testutil::FolderEntries(home.Home() + "/tessel"), copied);
    for (const auto& [name, files] : kept)
      EXPECT_EQ(zeph_test::Changes(files, zeph_test::FilesUnder(home.Home() + "/" + name)), "") << name;
    EXPECT_EQ(zeph_test::ImportWoodIn(home), 5);
    EXPECT_EQ(zeph_test::Changes(theirs, zeph_test::FilesUnder(other.Root())), "") << "the other home changed";
    if (HasFailure()) break;
  }
  EXPECT_EQ(zeph_test::ImportWoodIn(other), 3);
}

// SIGTERM while tessel copies in a folder linked into another home (slowly:
// half a second a file, two minutes in all): the copy stops, the part
// made goes, the link stays as it was, and tessel ends well before the copy
// would have.
TEST(HomePlaces, SigtermDuringACopyInStopsItAndTheProgramEnds) {
  zeph_test::ProgramRunner other, home;
  ASSERT_EQ(other.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n").status, 0);
  AddFiles(other.Home() + "/tessel", 240);
  fs::create_directory_symlink(other.Home() + "/tessel", home.Home() + "/tessel");
  const std::map<std::string, std::string> before = zeph_test::FilesUnder(other.Root());

  const auto tessel =
      home.Start(zeph_test::BuiltProgram("tessel"), "at 10000000\nquit\n", "", "ZEPH_SLOW_COPY_MS=500");
  ASSERT_TRUE(tessel->Started());
  ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return ACopyHoldsAFile(home.Home()); })) << tessel->Output();
  ASSERT_TRUE(tessel->Signal(SIGTERM));
  EXPECT_TRUE(tessel->EndsWithin(90000).has_value()) << "still running 90 s later\n" << tessel->Output();
  EXPECT_EQ(fs::read_symlink(home.Home() + "/tessel"), other.Home() + "/tessel");
  EXPECT_EQ(EntriesBeginning(home.Home(), "tessel."), std::vector<std::string>{});
  EXPECT_EQ(zeph_test::Changes(before, zeph_test::FilesUnder(other.Root())), "") << "the other home changed";
}

// A private runtime folder of its own under the runner's root.
std::string OwnRuntime(const zeph_test::ProgramRunner& runner, const std::string& name) {
  const std::string folder = runner.Root() + "/" + name;
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  return folder;
}

// The report's lock is the same for every program of a home, whatever its
// runtime folder: a mini-game with a runtime folder of its own that finds
// it held past its wait leaves the shared report as it is (its earning is
// kept apart), and every earning is paid once.
TEST(HomePlaces, AnAppenderWithARuntimeFolderOfItsOwnLeavesALockedReport) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(zeph_test::EarnWood(runner, "tessel", 1).status, 0);
  const std::string shared = runner.Home() + "/tessel/PlugInData.ino";
  const std::string before = zeph_test::PlugInReports(shared);
  ASSERT_EQ(before, "Tessel:wood:1;");
  {
    const zeph_test::InTheRunnersHome here(runner);
    const CPlugInReportLock lock;
    ASSERT_TRUE(lock.Held());
    const zeph_test::ProgramRun r =
        zeph_test::EarnWood(runner, "tessel", 5, "XDG_RUNTIME_DIR=" + OwnRuntime(runner, "run-own"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(zeph_test::PlugInReports(shared), before) << "the report was rewritten while another held its lock";
  }
  EXPECT_EQ(zeph_test::ImportWoodIn(runner), 1 + 5);
  EXPECT_EQ(zeph_test::ImportWoodIn(runner), -1);
}

// The island and two mini-games at once, each with a runtime folder of its
// own, on a tessel folder linked into another home, 12 rounds: the folder
// is copied in once (no stray copy, one link kept), every earning is paid
// once, and the other home's files stay as they were.
TEST(HomePlaces, AnIslandAndTwoAppendersWithRuntimeFoldersOfTheirOwnPayEachEarningOnce) {
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    zeph_test::ProgramRunner other, home;
    ASSERT_EQ(zeph_test::EarnWood(other, "tessel", 1).status, 0);
    AddFiles(other.Home() + "/tessel", 10);
    fs::create_directory_symlink(other.Home() + "/tessel", home.Home() + "/tessel");
    const std::map<std::string, std::string> before = zeph_test::FilesUnder(other.Root());

    const zeph_test::InTheRunnersHome here(home);
    const testutil::EnvVar islandsRuntime("XDG_RUNTIME_DIR", OwnRuntime(home, "run-island").c_str());
    zeph_test::IslandGoods island;
    std::vector<std::unique_ptr<zeph_test::StartedProgram>> games;
    for (const auto& [amount, runtime] : {std::pair<int, const char*>{2, "run-a"}, {5, "run-b"}}) {
      games.push_back(home.Start(zeph_test::TestProgram("zeph_stub_minigame"), "", "",
                                 "ZEPH_STUB_FOLDER=tessel ZEPH_STUB_EARN=" + std::to_string(amount) +
                                     " ZEPH_SLOW_COPY_MS=50 XDG_RUNTIME_DIR=" + OwnRuntime(home, runtime)));
      ASSERT_TRUE(games.back()->Started());
    }
    int credited = 0;
    std::vector<std::optional<uint32_t>> ends(games.size());
    ASSERT_TRUE(testutil::WaitUntil(120000, [&] {
      const int wood = island.ImportWood();
      credited += wood > 0 ? wood : 0;
      bool all = true;
      for (size_t i = 0; i < games.size(); ++i) {
        if (!ends[i]) ends[i] = games[i]->EndsWithin(0);
        all = all && ends[i].has_value();
      }
      return all;
    })) << "the mini-games did not end";
    for (size_t i = 0; i < games.size(); ++i) EXPECT_EQ(ends[i], std::optional<uint32_t>(0)) << games[i]->Output();
    const int last = island.ImportWood();
    credited += last > 0 ? last : 0;
    EXPECT_EQ(credited, 2 + 5);
    EXPECT_EQ(EntriesBeginning(home.Home(), "tessel."), std::vector<std::string>{"tessel.other-home"});
    EXPECT_EQ(zeph_test::Changes(before, zeph_test::FilesUnder(other.Root())), "") << "the other home changed";
    if (HasFailure()) break;
  }
}

}  // namespace
