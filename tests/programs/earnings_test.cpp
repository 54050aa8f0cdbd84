// Earnings the mini-games report reach the island once, whatever happened
// between the games: a registry value lost between them leaves reports in
// several games' folders, another program may keep the report locked past
// an append's wait or keep a report file from being opened, and a report
// file may lie in a game's folder that the island cannot read. The mini-games are a stand-in program run from
// several program folders; the island's next import (run here as the
// island runs it, or by the island itself) credits every report exactly
// once and leaves no report file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/data_seed.h"
#include "framework/core/ino_file.h"
#include "framework/core/package_loader.h"
#include "framework/core/registry_key.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "island/core/resources.h"
#include "platform/system/kept_from_opening.h"
#include "platform/system/temp_home.h"
#include "platform/system/text.h"
#include "suite/game_services.h"
#include "platform/system/unreadable.h"
#include "island_credit.h"
#include "run_program.h"
#include "saved_island.h"

namespace {

namespace fs = std::filesystem;

// The stand-in mini-game of program folder `folder` pays `amount` wood.
void Earn(zeph_test::ProgramRunner& runner, const std::string& folder, int amount) {
  const zeph_test::ProgramRun r = zeph_test::EarnWood(runner, folder, amount);
  EXPECT_EQ(r.status, 0) << r.output;
}

// The registry is lost (a registry started afresh): the value naming the
// report goes with it.
void LoseTheRegistry(const zeph_test::ProgramRunner& runner) {
  for (const char* file : {"", "-wal", "-shm"}) fs::remove(runner.Home() + "/registry.db" + file);
}

// The earnings report files anywhere in the home.
std::vector<std::string> ReportFiles(const std::string& home) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("PlugInData", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".ino") == 0)
      found.push_back(it->path().string().substr(home.size() + 1));
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using zeph_test::InTheRunnersHome;
using zeph_test::IslandGoods;

// Each game's earnings go into the report the registry names, else into
// its own folder's; after a lost value that is another game's report or a
// new one, and earlier reports wait in the folders the value named before.
// The island's next import pays them all, once.
TEST(Earnings, ReportsLeftInGamesFoldersByLostRegistriesArePaidOnce) {
  struct Step {
    const char* folder;  // null: the registry is lost
    int amount;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"tessel, lost, caromix, tessel", {{"tessel", 5}, {nullptr, 0}, {"caromix", 7}, {"tessel", 11}}},
      {"three games, two losses", {{"tessel", 5}, {nullptr, 0}, {"caromix", 7}, {nullptr, 0}, {"orbello", 11}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zeph_test::ProgramRunner runner;
    for (const Step& step : c.steps) {
      if (step.folder == nullptr)
        LoseTheRegistry(runner);
      else
        Earn(runner, step.folder, step.amount);
    }
    const InTheRunnersHome here(runner);
    IslandGoods island;
    // 5, 7 and 11, each exactly once: no other choice of them, none, one
    // or two times each, adds up to 23.
    EXPECT_EQ(island.ImportWood(), 5 + 7 + 11);
    EXPECT_EQ(ReportFiles(runner.Home()), std::vector<std::string>{});
    EXPECT_EQ(island.ImportWood(), -1);  // nothing more
  }
}

// The report the value names, as an append reads it.
std::string NamedReport() {
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  CWideString path;
  key.GetString(path, u"PlugInData", nullptr);
  return path.ToUtf8();
}

// An append of `amount` wood to `read` (the report as it was read),
// saved over the report as an append writes it back.
void WriteBack(const CInoFile& read, const std::string& path, int amount) {
  CInoFile report;
  report.SetScramble(1);
  const int document = report.CopyFrom(read);
  ASSERT_GE(document, 0);
  CInoSection* info = report.GetSection(report.AddSection(document, "ZephPlugInInfo", CInoFile::kSectionRoom));
  ASSERT_NE(info, nullptr);
  info->SetValue("report_id", "slow-holder");
  info->SetValue("plugin_name", "Tessel");
  info->SetInt("res_count", 1);
  info->SetValue("1_res_name", "wood");
  info->SetInt("1_res_add", amount);
  ASSERT_EQ(report.SaveDocument(document, plat::Utf8ToUtf16(path).c_str()), 1);
}

// A mini-game appends while another program keeps the report locked well
// past the append's wait of 5 s, then rewrites or deletes the report: an
// append that went ahead without the lock would be lost with it. The
// holder here is this process: a mini-game whose append is slow (it read
// the report and writes it back with its own after the other has ended),
// or the island's import, which keeps the lock while it saves the island
// (here until the other has ended) and then deletes the report.
TEST(Earnings, AnAppendWhileTheLockIsKeptPastItsWaitIsPaid) {
  enum class Holder { kSlowAppend, kImportSavingTheIsland };
  const struct {
    const char* name;
    Holder holder;
  } cases[] = {
      {"a slow append of 3", Holder::kSlowAppend},
      {"the island's import, saving the island", Holder::kImportSavingTheIsland},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zeph_test::ProgramRunner runner;
    Earn(runner, "tessel", 1);  // a report waiting, named by the value
    const InTheRunnersHome here(runner);
    IslandGoods island;
    const std::string shared = NamedReport();
    ASSERT_FALSE(shared.empty());
    const std::string before = ReadBytes(shared);
    // The other program's append, from its own folder, ends while the lock
    // is still kept: the shared report is as it was.
    auto appendMeanwhile = [&] {
      Earn(runner, "caromix", 5);
      EXPECT_TRUE(ReadBytes(shared) == before) << "the report was rewritten without the lock";
    };
    int credited = 0;
    if (c.holder == Holder::kSlowAppend) {
      const CPlugInReportLock lock;
      ASSERT_TRUE(lock.Held());
      CInoFile read;
      read.SetScramble(1);
      ASSERT_GE(read.LoadFile(plat::Utf8ToUtf16(shared).c_str()), 0);
      appendMeanwhile();
      WriteBack(read, shared, 3);
    } else {
      island.Table().SetPersist([&] {
        appendMeanwhile();
        return true;
      });
      credited = island.ImportWood();
      EXPECT_EQ(credited, 1);
      island.Table().SetPersist(nullptr);
    }
    // 1, 3 and 5, each once: no other choice of them, none, one or two
    // times each, adds up to 9.
    credited += island.ImportWood();
    EXPECT_EQ(credited, c.holder == Holder::kSlowAppend ? 1 + 3 + 5 : 1 + 5);
    EXPECT_EQ(ReportFiles(runner.Home()), std::vector<std::string>{});
    EXPECT_EQ(island.ImportWood(), -1);  // nothing more
  }
}

// A first start of the island in the runner's home: the wood it saved.
void StartTheFirstIsland(zeph_test::ProgramRunner& runner, int& wood) {
  const zeph_test::ProgramRun first = runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n");
  ASSERT_EQ(first.status, 0) << first.output;
  const zeph_test::SavedIsland saved = zeph_test::ReadSavedIsland(runner.Home());
  ASSERT_TRUE(saved.loaded && saved.stock.count(2) == 1);  // wood
  wood = saved.stock.at(2);
}

// `count` earnings of 1 wood that `plugin` reports into `folder` of the
// runner's home.
void EarnInto(const zeph_test::ProgramRunner& runner, const std::string& folder, const char* plugin, int count) {
  const InTheRunnersHome here(runner);
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) ASSERT_EQ(AppendPlugInReport(plugin, "wood", 1, CWideString::FromUtf8(folder)), 0);
}

// A start of the island that reads only what the player may, showing the
// notices: its output.
void StartAsThePlayer(zeph_test::ProgramRunner& runner, std::string& output) {
  const auto island = runner.Start(zeph_test::BuiltProgram("zephyrholms"), "at 150\ndump notice\nquit\n", "", "",
                                   testutil::OnlyItsUsersFileRights());
  ASSERT_TRUE(island->Started());
  ASSERT_EQ(island->EndsWithin(120000), std::optional<uint32_t>(0)) << island->Output();
  output = island->Output();
}

// The notices of a start's output that name `folder`.
int NoticesNaming(const std::string& output, const std::string& folder) {
  int told = 0;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.find("island: box notice: ") != std::string::npos && line.find(folder) != std::string::npos) ++told;
  return told;
}

const fs::perms kReadOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;

// A report file in a game's folder that the island may not read (mode
// 000, as a home restored with the wrong mode leaves it) beside the
// earnings of three rounds of play, each round 30 reports of 1 wood and
// then a start of the island, which pays them: all 90 are paid, once. The
// file is no damaged one: it stays as it is, byte for byte, also in a
// folder the island may not write, and the window says so at the first
// start only, with what to do. Once its mode is put right, the next start
// pays its 1000 wood, once.
TEST(Earnings, AReportTheIslandMayNotReadStopsNoCreditAndIsPaidOnceItCanBeRead) {
  const struct {
    const char* name;
    bool folderWritable;
  } cases[] = {
      {"in a folder the island may write", true},
      {"in a folder the island may not write", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zeph_test::ProgramRunner runner;
    int wood = 0;
    ASSERT_NO_FATAL_FAILURE(StartTheFirstIsland(runner, wood));
    const std::string tessel = runner.Home() + "/tessel/", caromix = runner.Home() + "/caromix/";
    const std::string odd = caromix + "PlugInData.ino";
    {
      // A report of 1000 wood that the value no longer names.
      const InTheRunnersHome here(runner);
      fs::create_directories(caromix);
      ASSERT_EQ(AppendPlugInReport("Caromix", "wood", 1000, CWideString::FromUtf8(caromix)), 0);
      CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
      ASSERT_TRUE(key.GetHandle() != nullptr && key.GetHandle()->DeleteValue(u"PlugInData"));
    }
    std::ifstream in(odd, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    testutil::MakeUnreadable(odd);
    if (!c.folderWritable) fs::permissions(caromix, fs::perms::owner_read | fs::perms::owner_exec);

    std::vector<std::string> outputs(3);
    for (std::string& output : outputs) {
      ASSERT_NO_FATAL_FAILURE(EarnInto(runner, tessel, "Tessel", 30));
      ASSERT_NO_FATAL_FAILURE(StartAsThePlayer(runner, output));
    }
    EXPECT_EQ(zeph_test::ReadSavedIsland(runner.Home()).stock[2], wood + 90);
    // No report is left but the one that was left as it was.
    EXPECT_EQ(ReportFiles(runner.Home()), std::vector<std::string>{"caromix/PlugInData.ino"});
    std::string said = "The island's earnings report\nPlugInData.ino in the folder caromix " +
                       testutil::MayNotReadMode000() + "It is paid once it can be read.\n" +
                       testutil::kGiveItBack + ".";
    std::replace(said.begin(), said.end(), '\n', ' ');
    EXPECT_NE(outputs[0].find("island: box notice: " + said), std::string::npos) << outputs[0];
    for (size_t start = 1; start < outputs.size(); ++start)
      EXPECT_EQ(outputs[start].find("PlugInData.ino in the folder caromix"), std::string::npos)
          << "said again at start " << start << "\n" << outputs[start];
    // As it was found.
    struct stat st;
    ASSERT_EQ(::stat(odd.c_str(), &st), 0) << odd;
    EXPECT_EQ(st.st_mode & 0777, 0u);
    EXPECT_FALSE(fs::exists(odd + ".broken"));

    // Put right, as the player does.
    fs::permissions(caromix, fs::perms::owner_all);
    fs::permissions(odd, fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream again(odd, std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()) == bytes)
        << "the report changed";
    std::string output;
    ASSERT_NO_FATAL_FAILURE(StartAsThePlayer(runner, output));
    ASSERT_NO_FATAL_FAILURE(StartAsThePlayer(runner, output));
    EXPECT_EQ(zeph_test::ReadSavedIsland(runner.Home()).stock[2], wood + 90 + 1000);
    EXPECT_EQ(ReportFiles(runner.Home()), std::vector<std::string>{});
  }
}

// A game's folder the island may read but not write (made read-only, a
// backup restored so) holding 70 earnings, then three rounds of play of 30
// earnings each in another game's folder, each followed by a start of the
// island, and a fourth start: all 160 are paid, each once, and in all
// those starts the window tells of the folder once.
TEST(Earnings, AFolderTheIslandCannotClearStopsNoEarning) {
  zeph_test::ProgramRunner runner;
  int wood = 0;
  ASSERT_NO_FATAL_FAILURE(StartTheFirstIsland(runner, wood));
  const std::string tessel = runner.Home() + "/tessel/", caromix = runner.Home() + "/caromix/";
  ASSERT_NO_FATAL_FAILURE(EarnInto(runner, caromix, "Caromix", 70));
  {
    const InTheRunnersHome here(runner);
    CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
    ASSERT_TRUE(key.GetHandle() != nullptr && key.GetHandle()->DeleteValue(u"PlugInData"));
  }
  fs::permissions(caromix, kReadOnly);  // 0555

  int told = 0;
  for (int start = 0; start < 4; ++start) {
    if (start < 3) {
      ASSERT_NO_FATAL_FAILURE(EarnInto(runner, tessel, "Tessel", 30));
    }
    std::string output;
    ASSERT_NO_FATAL_FAILURE(StartAsThePlayer(runner, output));
    told += NoticesNaming(output, "caromix");
  }
  EXPECT_EQ(zeph_test::ReadSavedIsland(runner.Home()).stock[2], wood + 160);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(ReportFiles(runner.Home()), std::vector<std::string>{"caromix/PlugInData.ino"});
  fs::permissions(caromix, fs::perms::owner_all);
}

// A report of `wood` wood as another writer writes one, in the documented
// format and without an id, appended to the report in `folder` of the
// runner's home (started with "main" when there is none there), which the
// registry then names.
void WriteReportWithoutId(const zeph_test::ProgramRunner& runner, const std::string& folder, int wood) {
  const InTheRunnersHome here(runner);
  fs::create_directories(folder);
  const std::u16string path = plat::Utf8ToUtf16(folder + "PlugInData.ino");
  CInoFile loaded, report;
  loaded.SetScramble(1);
  int document = -1;
  if (loaded.LoadFile(path.c_str()) >= 0) {
    document = report.CopyFrom(loaded);
  } else {
    document = report.NewDocument(1);
    CInoSection* main = report.GetSection(report.AddSection(document, "main", CInoFile::kSectionRoom));
    ASSERT_NE(main, nullptr);
    main->SetValue("Version", "1.0");
  }
  ASSERT_GE(document, 0);
  CInoSection* info = report.GetSection(report.AddSection(document, "ZephPlugInInfo", CInoFile::kSectionRoom));
  ASSERT_NE(info, nullptr);
  info->SetValue("plugin_name", "Tessel II");
  info->SetInt("res_count", 1);
  info->SetValue("1_res_name", "wood");
  info->SetInt("1_res_add", wood);
  ASSERT_EQ(report.SaveDocument(document, path.c_str()), 1);
  CRegistryKey(RegRoot::kLocalMachine, kIslandMainKey, true).SetString(u"PlugInData", path.c_str());
}

// A report without an id is known by what it says only in the file it was
// read from. One of 5 wood, paid at a start of the island, then written
// again (the same game earning the same), three rounds; then the same in
// two games' folders before one start: 25 of 25 are paid. Then two alike
// in a game's folder the island may read but not write, where they stay:
// paid at the first of three starts only, and the folder told once.
TEST(Earnings, AReportWithoutAnIdIsPaidEachTimeItIsWritten) {
  zeph_test::ProgramRunner runner;
  int wood = 0;
  ASSERT_NO_FATAL_FAILURE(StartTheFirstIsland(runner, wood));
  const std::string tessel = runner.Home() + "/tessel/", caromix = runner.Home() + "/caromix/";
  std::string output;
  for (int round = 1; round <= 4; ++round) {
    ASSERT_NO_FATAL_FAILURE(WriteReportWithoutId(runner, tessel, 5));
    if (round == 4) {
      ASSERT_NO_FATAL_FAILURE(WriteReportWithoutId(runner, caromix, 5));
    }
    ASSERT_NO_FATAL_FAILURE(StartAsThePlayer(runner, output));
  }
  EXPECT_EQ(zeph_test::ReadSavedIsland(runner.Home()).stock[2], wood + 25);
  EXPECT_EQ(ReportFiles(runner.Home()), std::vector<std::string>{});

  for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(WriteReportWithoutId(runner, caromix, 5));
  fs::permissions(caromix, kReadOnly);
  int told = 0;
  for (int start = 0; start < 3; ++start) {
    ASSERT_NO_FATAL_FAILURE(StartAsThePlayer(runner, output));
    told += NoticesNaming(output, "caromix");
    EXPECT_EQ(zeph_test::ReadSavedIsland(runner.Home()).stock[2], wood + 35) << "start " << start;
  }
  EXPECT_EQ(told, 1);
  EXPECT_EQ(ReportFiles(runner.Home()), std::vector<std::string>{"caromix/PlugInData.ino"});
  fs::permissions(caromix, fs::perms::owner_all);
}

using testutil::KeptFromOpening;

// A game's folder the island may read but not write holds 40 earnings,
// which a start pays. At the next start another program keeps that report
// from being opened, while 33 new earnings wait in another game's folder;
// at a third it can be read again. 73 are paid, each once, and the folder
// is told once.
TEST(Earnings, AFolderTheIslandCannotClearNotReadAtOneStartPaysNothingAgain) {
  zeph_test::ProgramRunner runner;
  int wood = 0;
  ASSERT_NO_FATAL_FAILURE(StartTheFirstIsland(runner, wood));
  const std::string tessel = runner.Home() + "/tessel/", caromix = runner.Home() + "/caromix/";
  ASSERT_NO_FATAL_FAILURE(EarnInto(runner, caromix, "Caromix", 40));
  fs::permissions(caromix, kReadOnly);
  std::string output;
  ASSERT_NO_FATAL_FAILURE(StartAsThePlayer(runner, output));
  int told = NoticesNaming(output, "caromix");
  ASSERT_NO_FATAL_FAILURE(EarnInto(runner, tessel, "Tessel", 33));
  {
    const KeptFromOpening lease(caromix + "PlugInData.ino");
    ASSERT_TRUE(lease.Held());
    ASSERT_NO_FATAL_FAILURE(StartAsThePlayer(runner, output));
    told += NoticesNaming(output, "caromix");
  }
  ASSERT_NO_FATAL_FAILURE(StartAsThePlayer(runner, output));
  told += NoticesNaming(output, "caromix");
  EXPECT_EQ(zeph_test::ReadSavedIsland(runner.Home()).stock[2], wood + 73);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(ReportFiles(runner.Home()), std::vector<std::string>{"caromix/PlugInData.ino"});
  fs::permissions(caromix, fs::perms::owner_all);
}

using zeph_test::KeptAside;

// A game ends while another program keeps a report waiting with 5 wood
// from being opened (a lease, as a file server takes one): the report
// the value names in another game's folder, or the game's own. That
// report is not damaged: it stays as it was, byte for byte, nothing is
// kept aside, and the game's 7 wood go into its own report, or (its own
// being the one kept) into a report of its own beside it. Once the report
// can be read again the island pays 5 and 7, each once.
TEST(Earnings, AnEarningWhileAnotherProgramKeepsTheReportFromOpeningIsPaid) {
  const struct {
    const char* name;
    const char* kept;  // the game's folder whose report is kept from being opened
  } cases[] = {
      {"the report the value names, in another game's folder", "caromix"},
      {"the game's own report", "tessel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zeph_test::ProgramRunner runner;
    Earn(runner, c.kept, 5);
    const std::string kept = runner.Home() + "/" + c.kept + "/PlugInData.ino";
    {
      const InTheRunnersHome here(runner);
      ASSERT_EQ(NamedReport(), kept);
    }
    const std::string before = ReadBytes(kept);
    {
      const KeptFromOpening lease(kept);
      ASSERT_TRUE(lease.Held());
      Earn(runner, "tessel", 7);
    }
    EXPECT_TRUE(ReadBytes(kept) == before) << "the report kept from opening was not left as it was";
    EXPECT_EQ(KeptAside(runner.Home()), std::vector<std::string>{});
    EXPECT_EQ(ReportFiles(runner.Home()).size(), 2u);
    const InTheRunnersHome here(runner);
    IslandGoods island;
    // 5 and 7, each once: no other choice of them, none, one or two times
    // each, adds up to 12.
    EXPECT_EQ(island.ImportWood(), 5 + 7);
    EXPECT_EQ(ReportFiles(runner.Home()), std::vector<std::string>{});
    EXPECT_EQ(island.ImportWood(), -1);  // nothing more
  }
}

}  // namespace
