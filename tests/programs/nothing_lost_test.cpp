// Nothing the player has on disk is lost: the programs run headless on a
// suite home whose files were damaged in turn (the registry, the saved
// island, a mini-game's settings, a pending earnings report). After each,
// the next start keeps every building, mail, score and credit that was on
// disk, or keeps the damaged file aside and says so in the window.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "suite/game_services.h"
#include "platform/system/kept_from_opening.h"
#include "platform/system/text.h"
#include "platform/system/unreadable.h"
#include "platform/system/window_registry.h"
#include "program_home.h"
#include "run_program.h"
#include "saved_island.h"

namespace {

namespace fs = std::filesystem;

const WCHAR kIslandKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";
const WCHAR kTesselKey[] = u"SOFTWARE\\Varnholt\\Tessel VGA";
// A loaded island shows at once; a new game plays its intro first.
const char kLoadedRun[] = "at 150\ndump notice\nquit\n";
const char kNewGameRun[] = SKIP_INTRO "at 350\ndump notice\nquit\n";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool ExecSql(const std::string& db, const char* sql) {
  sqlite3* conn = nullptr;
  const bool ok = sqlite3_open(db.c_str(), &conn) == SQLITE_OK &&
                  sqlite3_exec(conn, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(conn);
  return ok;
}

// Rewrites a settings file after `edit` changed a writable copy of it.
bool EditSettings(const std::string& path, const std::function<void(CInoFile&)>& edit) {
  CInoFile loaded, copy;
  loaded.SetScramble(1);
  const std::u16string wide = plat::Utf8ToUtf16(path);
  if (loaded.LoadFile(wide.c_str()) < 0) return false;
  const int doc = copy.CopyFrom(loaded);
  if (doc < 0) return false;
  edit(copy);
  return copy.SaveDocument(doc, wide.c_str()) == 1;
}

// The player's island as a test knows it: named, with a stock of wood and
// a letter in the inbox.
constexpr int kWood = 4321;
constexpr char kIslandName[] = "Marker Isle";

void MarkIsland(CInoFile& f) {
  CInoSection* main = f.FindSection("main");
  main->DeleteKey("island_name");
  main->SetValue("island_name", kIslandName);
  CInoSection* goods = f.FindSection("resources");
  goods->DeleteKey("2_res");
  goods->SetValue("2_res", ("2 " + std::to_string(kWood) + " 0 0 0 0 0 0").c_str());
  CInoSection* inbox = f.FindSection("messages");
  inbox->Clear();
  inbox->SetUInt("start_msg_id", 7);
  inbox->SetUInt("last_msg_id", 8);
  CInoSection* letter = f.GetSection(f.AddSection(0, "7_msg", 256));
  letter->SetUInt("msgID", 7);
  letter->SetUInt("flags", 0x109);
  letter->SetValue("subject", "Kept letter");
  letter->SetValue("text", "It survives.");
  letter->SetValue("date_time", "100 0 0 0 0 0 0 0");
}

// What of the marked island a home holds now (with `wood` in stock); ""
// when all of it.
std::string WhatIsMissing(const std::string& home, int wood = kWood) {
  const std::string file = home + "/zephyrholms/Settings.ino";
  const zeph_test::SavedIsland saved = zeph_test::ReadSavedIsland(home);
  if (!saved.loaded) return "the settings file does not load";
  CInoFile f;
  f.SetScramble(1);
  f.LoadFile(plat::Utf8ToUtf16(file).c_str());
  std::string missing;
  const char* name = f.FindSection("main") ? f.FindSection("main")->FindValue("island_name") : nullptr;
  if (name == nullptr || std::string(name) != kIslandName) missing += "the island's name; ";
  if (saved.stock.count(2) == 0 || saved.stock.at(2) != wood) missing += "the wood; ";
  if (saved.names != std::vector<std::string>{"island_1", "gravity_tower"}) missing += "the buildings; ";
  const CInoSection* letter = f.FindSection("7_msg");
  if (letter == nullptr || letter->FindValue("subject") == nullptr ||
      std::string(letter->FindValue("subject")) != "Kept letter")
    missing += "the letter; ";
  return missing;
}

// A suite home with the marked island saved, made once and copied for each
// case (a first start costs a run).
class MarkedHome {
 public:
  static const std::string& Path() {
    static MarkedHome made;
    return made.runner_.Home();
  }

 private:
  MarkedHome() {
    const zeph_test::ProgramRun first = runner_.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n");
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_TRUE(EditSettings(runner_.Home() + "/zephyrholms/Settings.ino", MarkIsland));
    EXPECT_EQ(WhatIsMissing(runner_.Home()), "");
  }
  zeph_test::ProgramRunner runner_;
};

// A copy of the marked home for a case's runner; the registry names the
// copy's settings file.
void CopyHome(const zeph_test::ProgramRunner& runner) {
  fs::remove_all(runner.Home());
  fs::copy(MarkedHome::Path(), runner.Home(), fs::copy_options::recursive);
  zeph_test::ProgramHome home(runner, "zephyrholms");
  home.SetString(kIslandKey, u"UserSettings", runner.Home() + "/zephyrholms/Settings.ino");
}

std::vector<std::string> Entries(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());  // a file before its companions ("-wal")
  return out;
}

// --- The registry -------------------------------------------------------------

struct RegistryCase {
  const char* name;
  void (*damage)(const std::string& db);
  bool keptAside;  // the file was a damaged database (else it was empty or gone)
};

TEST(NothingLost, ADamagedOrLostRegistryNeverCostsTheIsland) {
  const RegistryCase cases[] = {
      {"garbage", [](const std::string& db) { WriteText(db, std::string(4096, 'J')); }, true},
      {"zero bytes", [](const std::string& db) { WriteText(db, ""); }, false},
      {"deleted", [](const std::string& db) { fs::remove(db); }, false},
      {"foreign schema",
       [](const std::string& db) {
         fs::remove(db);
         ExecSql(db, "CREATE TABLE keys (k TEXT); CREATE TABLE vals (v BLOB);");
       },
       true},
  };
  for (const RegistryCase& c : cases) {
    SCOPED_TRACE(c.name);
    zeph_test::ProgramRunner runner;
    CopyHome(runner);
    const std::string db = runner.Home() + "/registry.db";
    for (const char* companion : {"-wal", "-shm"}) fs::remove(db + companion);
    c.damage(db);

    zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), kLoadedRun);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("island: settings loaded"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("island: new game"), std::string::npos) << r.output;
    EXPECT_EQ(WhatIsMissing(runner.Home()), "");
    const std::vector<std::string> kept = Entries(runner.Home(), "registry.db.corrupt-");
    EXPECT_EQ(kept.empty(), !c.keptAside);
    if (c.keptAside && !kept.empty()) {
      // Said in the window, naming the file kept.
      // ... and what it cost: every option kept only there, by name.
      EXPECT_NE(r.output.find("island: box notice: The settings database was damaged; it is kept as " + kept[0] +
                              ". Saved games are kept. Reset to defaults: screen saver time, mode, exceptions, "
                              "island copy, clock skin; phone edition option; volumes."),
                std::string::npos)
          << r.output;
      zeph_test::KeepFrame(r, "notice", std::string("nothing_lost_registry_") + (c.name[0] == 'g' ? "garbage" : "foreign"));
    }
    // The registry names the island again.
    zeph_test::ProgramHome home(runner, "zephyrholms");
    EXPECT_EQ(home.String(kIslandKey, u"UserSettings"), runner.Home() + "/zephyrholms/Settings.ino");
  }
}

// --- The saved island -------------------------------------------------------------

struct SettingsCase {
  const char* name;
  void (*damage)(const std::string& file);
  bool keptAside;
  // The calls the file system refuses, as support/refuse_calls takes them
  // (the island runs with it preloaded): rename flags, as NFS, CIFS and
  // many FUSE file systems answer EINVAL, and hard links too.
  const char* refused = nullptr;
};

void FlipByte(const std::string& file, size_t at) {
  std::string bytes = ReadText(file);
  ASSERT_LT(at, bytes.size());
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  WriteText(file, bytes);
}

TEST(NothingLost, ADamagedSavedIslandIsKeptAsideAndSaidNeverOverwritten) {
  const SettingsCase cases[] = {
      {"header tag", [](const std::string& f) { FlipByte(f, 2); }, true},
      {"a record", [](const std::string& f) { FlipByte(f, ReadText(f).size() / 2); }, true},
      {"a record, rename flags refused", [](const std::string& f) { FlipByte(f, ReadText(f).size() / 2); }, true,
       "rename-flags"},
      {"a record, rename flags and hard links refused",
       [](const std::string& f) { FlipByte(f, ReadText(f).size() / 2); }, true, "rename-flags,link"},
      {"no world_save",
       [](const std::string& f) {
         EditSettings(f, [](CInoFile& s) { s.DeleteSection(s.FindSectionIndex("world_save")); });
       },
       true},
      // A count in the billions in a sound file: loads at once, all kept.
      {"a huge count",
       [](const std::string& f) {
         EditSettings(f, [](CInoFile& s) {
           CInoSection* w = s.FindSection("world_save");
           w->DeleteKey("item_count");
           w->SetValue("item_count", "2000000000");
           w->DeleteKey("human_count");
           w->SetValue("human_count", "2000000000");
         });
       },
       false},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    zeph_test::ProgramRunner runner;
    CopyHome(runner);
    const std::string file = runner.Home() + "/zephyrholms/Settings.ino";
    c.damage(file);
    const std::string damaged = ReadText(file);
    const std::string refusedLog = runner.Root() + "/refused.log";
    std::string env;
    if (c.refused) {
      env = zeph_test::Preloading(ZEPH_REFUSE_CALLS_LIBRARY) + " ZEPH_REFUSE_CALLS='" + c.refused +
            "' ZEPH_REFUSE_CALLS_LOG='" + refusedLog + "'";
    }

    const auto start = std::chrono::steady_clock::now();
    zeph_test::ProgramRun r =
        runner.Run(zeph_test::BuiltProgram("zephyrholms"), c.keptAside ? kNewGameRun : kLoadedRun, "", env);
    ASSERT_EQ(r.status, 0) << r.output;
    if (c.refused) {
      // The file system refused what the island asked of it.
      const std::string calls = ReadText(refusedLog);
      EXPECT_NE(calls.find("renameat2\n"), std::string::npos) << "no rename flags refused: " << calls;
      if (std::string(c.refused).find("link") != std::string::npos) {
        EXPECT_NE(calls.find("link\n"), std::string::npos) << "no hard link refused: " << calls;
      }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    if (!c.keptAside) {
      EXPECT_EQ(WhatIsMissing(runner.Home()), "");
      continue;
    }
    // The player's file as it was, beside a new game; the window says so.
    EXPECT_EQ(ReadText(file + ".broken"), damaged);
    EXPECT_NE(r.output.find("island: new game"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("island: box notice: The saved game Settings.ino was damaged. It is kept as "
                            "Settings.ino.broken; a new game starts."),
              std::string::npos)
        << r.output;
    EXPECT_LT(r.output.find("island: box notice"), r.output.find("dump notice")) << r.output;
    // The new game was saved in its place.
    EXPECT_TRUE(zeph_test::ReadSavedIsland(runner.Home()).loaded);
    EXPECT_NE(WhatIsMissing(runner.Home()), "");
    if (!c.refused)
      zeph_test::KeepFrame(r, "notice", std::string("nothing_lost_settings_") + (c.name[0] == 'h' ? "header" : c.name[0] == 'a' ? "record" : "no_world"));
  }
}

// --- A mini-game's settings ------------------------------------------------------

TEST(NothingLost, AMiniGamesScoresSurviveALostRegistryAndADamagedFileIsKept) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n").status, 0);
  const std::string file = runner.Home() + "/tessel/Settings.ino";
  ASSERT_TRUE(EditSettings(file, [](CInoFile& f) {
    f.DeleteSectionsNamed("high_scores");  // the game's own list, empty yet
    CInoSection* scores = f.GetSection(f.AddSection(0, "high_scores", 256));
    scores->SetValue("count", "1");
    scores->SetValue("1_name", "Ann");
    scores->SetValue("1_score", "777");
  }));

  // The registry lost: the scores are found at their place.
  fs::remove(runner.Home() + "/registry.db");
  for (const char* companion : {"-wal", "-shm"}) fs::remove(runner.Home() + "/registry.db" + companion);
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n");
  ASSERT_EQ(r.status, 0) << r.output;
  {
    CInoFile f;
    f.SetScramble(1);
    ASSERT_GE(f.LoadFile(plat::Utf8ToUtf16(file).c_str()), 0);
    ASSERT_NE(f.FindSection("high_scores"), nullptr);
    EXPECT_STREQ(f.FindSection("high_scores")->FindValue("1_name"), "Ann");
    zeph_test::ProgramHome home(runner, "tessel");
    EXPECT_EQ(home.String(kTesselKey, u"UserSettings"), file);
  }

  // A damaged one is kept, and the window says so.
  FlipByte(file, 30);
  const std::string damaged = ReadText(file);
  r = runner.Run(zeph_test::BuiltProgram("tessel"), "at 30\ndump notice\nquit\n");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadText(file + ".broken"), damaged);
  EXPECT_NE(r.output.find("tessel: box notice: The saved game Settings.ino was damaged."), std::string::npos)
      << r.output;
  zeph_test::KeepFrame(r, "notice", "nothing_lost_tessel");
}

// --- A pending earnings report -------------------------------------------------------

TEST(NothingLost, APendingReportIsCreditedOnceAlsoWhenFoundAgainAfterItsCredit) {
  zeph_test::ProgramRunner runner;
  CopyHome(runner);
  std::string report;
  {
    zeph_test::ProgramHome home(runner, "tessel");
    fs::create_directories(home.Folder());
    ASSERT_EQ(AppendPlugInReport("Tessel II", "wood", 37,
                                 CWideString(plat::Utf8ToUtf16(home.Folder()).c_str())),
              0);
    report = home.String(kIslandKey, u"PlugInData");
  }
  const std::string pending = ReadText(report);
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), kLoadedRun).status, 0);
  EXPECT_FALSE(fs::exists(report));
  EXPECT_EQ(zeph_test::ReadSavedIsland(runner.Home()).stock[2], kWood + 37);

  // The island died after saving its credit and before the report went:
  // the save lists the report, which is found again. Nothing more is
  // credited, and it goes.
  std::string id;
  {
    CInoFile f;
    f.SetScramble(1);
    WriteText(report, pending);
    ASSERT_GE(f.LoadFile(plat::Utf8ToUtf16(report).c_str()), 0);
    id = f.FindSection("ZephPlugInInfo")->FindValue("report_id");
  }
  ASSERT_TRUE(EditSettings(runner.Home() + "/zephyrholms/Settings.ino", [&id](CInoFile& f) {
    f.FindSection("resources")->SetValue("credited_reports", id.c_str());
  }));
  {
    zeph_test::ProgramHome home(runner, "tessel");
    home.SetString(kIslandKey, u"PlugInData", report);
  }
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), kLoadedRun).status, 0);
  EXPECT_FALSE(fs::exists(report));
  EXPECT_EQ(zeph_test::ReadSavedIsland(runner.Home()).stock[2], kWood + 37);
}

// Earnings waiting for the island when the registry is lost: the next
// mini-game's report joins them (none is written over), and the island
// pays every one once.
TEST(NothingLost, EarningsWaitingWhenTheRegistryIsLostArePaidOnce) {
  zeph_test::ProgramRunner runner;
  CopyHome(runner);
  const std::string game = zeph_test::TestProgram("zeph_stub_minigame");
  for (const char* earn : {"5", "7"})
    ASSERT_EQ(runner.Run(game, "", "", std::string("ZEPH_STUB_EARN=") + earn).status, 0);
  const std::string db = runner.Home() + "/registry.db";
  for (const char* file : {"", "-wal", "-shm"}) fs::remove(db + file);
  zeph_test::ProgramRun r = runner.Run(game, "", "", "ZEPH_STUB_EARN=11");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string report = runner.Home() + "/zeph_stub_minigame/PlugInData.ino";
  EXPECT_EQ(zeph_test::PlugInReports(report), "Tessel:wood:5;Tessel:wood:7;Tessel:wood:11;");

  for (int start = 0; start < 2; ++start) {  // the second pays nothing more
    r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), kLoadedRun);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(fs::exists(report));
    EXPECT_EQ(WhatIsMissing(runner.Home(), kWood + 5 + 7 + 11), "") << start;
  }
}

// More reports waiting than one import can pay at once, and the island
// killed (a test build's hook) after saving their credit and before the
// reports went: the starts that follow pay every report once.
TEST(NothingLost, ManyReportsFoundAgainAfterTheirCreditArePaidOnceEach) {
  constexpr int kReports = 130;
  zeph_test::ProgramRunner runner;
  CopyHome(runner);
  std::string report;
  {
    zeph_test::ProgramHome home(runner, "tessel");
    fs::create_directories(home.Folder());
    const CWideString folder(plat::Utf8ToUtf16(home.Folder()).c_str());
    for (int i = 0; i < kReports; ++i) ASSERT_EQ(AppendPlugInReport("Tessel II", "wood", 1, folder), 0) << i;
    report = home.String(kIslandKey, u"PlugInData");
  }
  zeph_test::ProgramRun r =
      runner.Run(zeph_test::BuiltProgram("zephyrholms"), kLoadedRun, "", "ZEPH_DIE_AFTER_CREDIT_SAVED=1");
  EXPECT_NE(r.status, 0) << "not killed: " << r.output;
  EXPECT_GT(zeph_test::ReadSavedIsland(runner.Home()).stock[2], kWood);  // a credit was saved
  EXPECT_TRUE(fs::exists(report));

  for (int start = 0; start < 10 && fs::exists(report); ++start) {
    r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), kLoadedRun);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  EXPECT_FALSE(fs::exists(report));
  EXPECT_EQ(WhatIsMissing(runner.Home(), kWood + kReports), "");
}

// --- A copied suite home -----------------------------------------------------------------

// A home copied as `cp -a` copies it (a backup restored beside the
// original): the copy's registry still names the original's files. Playing
// in the copy keeps to its own saved island, mini-game settings and pending
// report; the original's files stay as they were.
TEST(NothingLost, ACopiedHomeKeepsToItsOwnFiles) {
  zeph_test::ProgramRunner original, copy;
  CopyHome(original);
  ASSERT_EQ(original.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n").status, 0);
  {
    zeph_test::ProgramHome home(original, "tessel");
    ASSERT_EQ(AppendPlugInReport("Tessel II", "wood", 37, CWideString(plat::Utf8ToUtf16(home.Folder()).c_str())), 0);
  }
  const char* const files[] = {"zephyrholms/Settings.ino", "tessel/Settings.ino", "tessel/PlugInData.ino"};
  std::vector<std::string> before;
  for (const char* f : files) {
    before.push_back(ReadText(original.Home() + "/" + f));
    ASSERT_FALSE(before.back().empty()) << f;
  }
  fs::remove_all(copy.Home());
  fs::copy(original.Home(), copy.Home(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);

  zeph_test::ProgramRun r = copy.Run(zeph_test::BuiltProgram("zephyrholms"), kLoadedRun);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("island: settings loaded"), std::string::npos) << r.output;
  r = copy.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n");
  ASSERT_EQ(r.status, 0) << r.output;

  for (size_t i = 0; i < std::size(files); ++i)
    EXPECT_TRUE(ReadText(original.Home() + "/" + files[i]) == before[i]) << "the original's " << files[i] << " changed";
  // The copy's island, with the copy's report credited, and a registry
  // that names the copy's own files now.
  EXPECT_EQ(WhatIsMissing(copy.Home(), kWood + 37), "");
  EXPECT_FALSE(fs::exists(copy.Home() + "/tessel/PlugInData.ino"));
  zeph_test::ProgramHome home(copy, "zephyrholms");
  EXPECT_EQ(home.String(kIslandKey, u"UserSettings"), copy.Home() + "/zephyrholms/Settings.ino");
  EXPECT_EQ(home.String(kTesselKey, u"UserSettings"), copy.Home() + "/tessel/Settings.ino");
}

using zeph_test::Changes;
using zeph_test::FilesUnder;

// The notices the island showed in its window, one line each.
std::string BoxNotices(const std::string& output) {
  std::string out;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("island: box notice: ", 0) == 0) out += line.substr(20) + "\n";
  return out;
}

// A copied home without a save of its own, with a registry that names a
// file outside it (the original's, another folder's, or one reached
// through a link inside the copy that leads out). Nothing outside the copy
// is written, renamed, removed or credited: a sound island there is copied
// in and played in the copy (the window says where it came from); one that
// does not load is left as it is, and a new game starts (and that is said).
TEST(NothingLost, ACopyWithoutItsOwnSaveLeavesEveryFileOutsideItAsItWas) {
  enum Outside { kOriginal, kOriginalDamaged, kOtherFolder, kLinkInTheCopy, kSaverIslandDamaged, kFolderAtOwnPlace };
  const struct {
    const char* name;
    Outside outside;
    bool loads;
    int wood;  // the copy's own report credited, or (removed) not
  } cases[] = {
      {"the original's island, the copy's own files removed", kOriginal, true, kWood},
      {"the original's island, damaged", kOriginalDamaged, false, 0},
      {"an island in another folder", kOtherFolder, true, kWood + 37},
      {"the original's island through a link in the copy", kLinkInTheCopy, true, kWood + 37},
      // The screen saver (its first mode, which shows no notices) finds the
      // original's damaged saver island, then the original's island.
      {"the original's screen-saver island, damaged", kSaverIslandDamaged, true, kWood},
      // In the copy's place for its island a folder: kept aside and said,
      // as the home's own copy keeps it, and the original's island copied in.
      {"the original's island, a folder at the copy's own place", kFolderAtOwnPlace, true, kWood + 37},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zeph_test::ProgramRunner original, copy;
    CopyHome(original);
    ASSERT_EQ(original.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n").status, 0);
    {
      zeph_test::ProgramHome home(original, "tessel");
      ASSERT_EQ(AppendPlugInReport("Tessel II", "wood", 37, CWideString(plat::Utf8ToUtf16(home.Folder()).c_str())),
                0);
    }
    const std::string theirs = original.Home() + "/zephyrholms/Settings.ino";
    const std::string theirSaverIsland = original.Home() + "/zephyrholms/SS_Settings.ino";
    if (c.outside == kOriginalDamaged) FlipByte(theirs, ReadText(theirs).size() / 2);
    if (c.outside == kSaverIslandDamaged) WriteText(theirSaverIsland, "scribbled");
    const std::string damaged = ReadText(theirs);
    fs::remove_all(copy.Home());
    fs::copy(original.Home(), copy.Home(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove(copy.Home() + "/zephyrholms/Settings.ino");
    if (c.outside == kFolderAtOwnPlace) {
      fs::create_directories(copy.Home() + "/zephyrholms/Settings.ino");
      WriteText(copy.Home() + "/zephyrholms/Settings.ino/inside", "the player's");
    }

    std::string registered = theirs;
    if (c.outside == kOtherFolder) {
      fs::create_directories(original.Root() + "/saves");
      registered = original.Root() + "/saves/island.ino";
      fs::copy_file(theirs, registered);
    }
    if (c.outside == kLinkInTheCopy) {
      fs::create_directory_symlink(original.Home() + "/zephyrholms", copy.Home() + "/saves");
      registered = copy.Home() + "/saves/Settings.ino";
    }
    if (c.outside == kOriginal) fs::remove(copy.Home() + "/tessel/Settings.ino");
    if (c.outside == kOriginal || c.outside == kSaverIslandDamaged) fs::remove(copy.Home() + "/tessel/PlugInData.ino");
    const bool saver = c.outside == kSaverIslandDamaged;
    {
      zeph_test::ProgramHome home(copy, "zephyrholms");
      home.SetString(kIslandKey, u"UserSettings", registered);
      if (saver) {
        fs::remove(copy.Home() + "/zephyrholms/SS_Settings.ino");
        home.SetString(kIslandKey, u"SS_UserSettings", theirSaverIsland);
      }
    }
    const std::map<std::string, std::string> before = FilesUnder(original.Root());

    zeph_test::ProgramRun r = copy.Run(zeph_test::BuiltProgram("zephyrholms"), c.loads ? kLoadedRun : kNewGameRun,
                                       saver ? "-ScreenSaver" : "");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string said = BoxNotices(r.output);
    if (saver) {
      EXPECT_NE(r.output.find("island: settings loaded"), std::string::npos) << r.output;
      EXPECT_EQ(WhatIsMissing(copy.Home(), c.wood), "");
      EXPECT_FALSE(fs::exists(copy.Home() + "/zephyrholms/SS_Settings.ino"));
    } else if (c.loads) {
      EXPECT_NE(r.output.find("island: settings loaded"), std::string::npos) << r.output;
      EXPECT_EQ(WhatIsMissing(copy.Home(), c.wood), "");
      // Where it came from, the path broken over the box's lines.
      std::string joined = said;
      joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
      EXPECT_NE(said.find("The saved game was copied into this home from"), std::string::npos) << said;
      EXPECT_NE(joined.find(registered), std::string::npos) << said;
      if (c.outside == kOriginal) zeph_test::KeepFrame(r, "notice", "nothing_lost_copied_in");
      if (c.outside == kFolderAtOwnPlace) {
        EXPECT_NE(said.find("The saved game Settings.ino was damaged. It is kept as Settings.ino.broken.\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(ReadText(copy.Home() + "/zephyrholms/Settings.ino.broken/inside"), "the player's");
      }
    } else {
      EXPECT_NE(r.output.find("island: new game"), std::string::npos) << r.output;
      EXPECT_NE(said.find("does not load. It is left as it is; a new game starts."), std::string::npos) << said;
      EXPECT_TRUE(fs::exists(copy.Home() + "/zephyrholms/Settings.ino"));
      EXPECT_EQ(ReadText(theirs), damaged);
      zeph_test::KeepFrame(r, "notice", "nothing_lost_left_outside");
    }
    if (c.outside == kOriginal) {
      r = copy.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n");
      ASSERT_EQ(r.status, 0) << r.output;
      EXPECT_TRUE(fs::exists(copy.Home() + "/tessel/Settings.ino"));
    }
    {
      // The registry names the copy's own files now.
      zeph_test::ProgramHome home(copy, "zephyrholms");
      EXPECT_EQ(home.String(kIslandKey, u"UserSettings"), copy.Home() + "/zephyrholms/Settings.ino");
      if (c.outside == kOriginal) {
        EXPECT_EQ(home.String(kTesselKey, u"UserSettings"), copy.Home() + "/tessel/Settings.ino");
      }
    }
    EXPECT_EQ(Changes(before, FilesUnder(original.Root())), "") << "outside the copy";
  }
}

// --- Files that cannot be read now -----------------------------------------------------

// The paddle game's menu (centres): New game, or Continue when a saved game
// loads; the close button; the field. A game started is left at once; or
// so after the OK of a box over the menu.
const char kCaromixLeftAGame[] =
    "at 10\ntap 240 320\nat 60\ntap 240 216\nat 100\ntap 240 600\nat 160\ntap 458 22\nat 400\nquit\n";
const char kCaromixLeftAGameAfterABox[] =
    "at 10\ntap 240 320\nat 55\ntap 240 370\nat 75\ntap 240 216\nat 115\ntap 240 600\nat 175\ntap 458 22\n"
    "at 400\nquit\n";
// A mini-game started and its window shown, then ended.
const char kMiniGameShown[] = "at 10\ntap 240 320\nat 150\ndump shown\nquit\n";

// A file in a mini-game's folder: what a section of it holds ("" when it
// does not load or lacks it).
std::string SavedValue(const std::string& file, const char* section, const char* key) {
  CInoFile f;
  f.SetScramble(1);
  if (f.LoadFile(plat::Utf8ToUtf16(file).c_str()) < 0) return "";
  const CInoSection* s = f.FindSection(section);
  return s && s->FindValue(key) ? s->FindValue(key) : "";
}

// How a file of the player's cannot be read while a program starts: another
// program keeps it from being opened (a lease, as a file server takes one),
// or the program may not read it (mode 000, as a home restored or copied
// with the wrong mode leaves it; the program runs without the superuser's
// power to read every file, platform/system/unreadable.h).
enum class Shut { kLeased, kMode000 };

// A file of the player's that a program cannot read now or may not read
// is no damaged file: it stays as it is, byte for byte, nothing is kept
// aside, and nothing of that run is written over it. The saved game a
// program starts from stops the start, which says what and where (and,
// for a file it may not read, its owner and mode and what to do) and ends
// with status 1 (no new game, the island's snapshot kept); without one of
// its own files (a score list, the high-score table, a saved game to
// continue, a menu's state, the loading picture) the game plays on, says
// so in its window, and writes nothing there (a new game played and left,
// the list and the table it writes at its end). Once the file can be
// read, the next start has it as it was.
struct UnreadCase {
  const char* name;
  const char* program;
  const char* file;  // below the home
  std::function<void(zeph_test::ProgramRunner&)> make;
  const char* run;   // the start while the file cannot be read
  const char* what;  // the kind of file the window names; null: the start ends
  // The next start, once the file can be read: "" when it has the file
  // as it was.
  std::function<std::string(zeph_test::ProgramRunner&)> next;
  const char* keptToo = nullptr;  // another file below the home that stays as it was (a new game deletes it)
};

void PrintTo(const UnreadCase& c, std::ostream* os) { *os << c.name; }

void TesselWithAScore(zeph_test::ProgramRunner& runner) {
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n").status, 0);
  ASSERT_TRUE(EditSettings(runner.Home() + "/tessel/Settings.ino", [](CInoFile& f) {
    f.DeleteSectionsNamed("high_scores");
    CInoSection* scores = f.GetSection(f.AddSection(0, "high_scores", 256));
    scores->SetValue("count", "1");
    scores->SetValue("1_name", "Ann");
    scores->SetValue("1_score", "777");
  }));
  // Its end writes the table from the list.
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n").status, 0);
  ASSERT_NE(ReadText(runner.Home() + "/tessel/HighScores.sco").find("\nAnn|777|"), std::string::npos);
}

std::string TesselHasItsScore(zeph_test::ProgramRunner& runner) {
  const zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n");
  if (r.status != 0) return "the start failed: " + r.output;
  if (SavedValue(runner.Home() + "/tessel/Settings.ino", "high_scores", "1_name") != "Ann") return "no score";
  if (ReadText(runner.Home() + "/tessel/HighScores.sco").find("\nAnn|777|") == std::string::npos)
    return "no score in the table";
  return "";
}

// The next start shows its window and says nothing of `file`.
std::function<std::string(zeph_test::ProgramRunner&)> SaysNothingOf(const char* program, const char* file) {
  return [program, file](zeph_test::ProgramRunner& runner) -> std::string {
    const zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram(program), kMiniGameShown);
    if (r.status != 0 || r.frames.count("shown") == 0) return r.output;
    return r.output.find(fs::path(file).filename().string()) == std::string::npos ? "" : r.output;
  };
}

const UnreadCase kUnreadCases[] = {
    {"TheSavedIsland", "zephyrholms", "zephyrholms/Settings.ino", [](zeph_test::ProgramRunner& r) { CopyHome(r); },
     kNewGameRun, nullptr,
     [](zeph_test::ProgramRunner& runner) -> std::string {
       const zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), kLoadedRun);
       if (r.status != 0 || r.output.find("island: settings loaded") == std::string::npos) return r.output;
       return WhatIsMissing(runner.Home());
     },
     "zephyrholms/Data/Zephyrholm.0"},
    {"AMiniGamesSettingsWithItsScores", "tessel", "tessel/Settings.ino", TesselWithAScore, "at 30\nquit\n", nullptr,
     TesselHasItsScore},
    {"AMiniGamesHighScoreTable", "tessel", "tessel/HighScores.sco", TesselWithAScore, kMiniGameShown,
     "high-score table", TesselHasItsScore},
    {"ASavedGameToContinue", "caromix", "caromix/savedstate.ino",
     [](zeph_test::ProgramRunner& runner) {
       ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("caromix"), kCaromixLeftAGame).status, 0);
       // A score no new game has.
       ASSERT_TRUE(EditSettings(runner.Home() + "/caromix/savedstate.ino", [](CInoFile& f) {
         CInoSection* state = f.FindSection("gamestate");
         state->DeleteKey("m_nScore");
         state->SetValue("m_nScore", "4321");
       }));
     },
     kCaromixLeftAGameAfterABox, "saved game",
     [](zeph_test::ProgramRunner& runner) -> std::string {
       // Continued (where New game was) and left again, no ball launched.
       const zeph_test::ProgramRun r =
           runner.Run(zeph_test::BuiltProgram("caromix"),
                      "at 10\ntap 240 320\nat 60\ntap 240 216\nat 110\ntap 458 22\nat 400\nquit\n");
       if (r.status != 0) return r.output;
       const std::string score = SavedValue(runner.Home() + "/caromix/savedstate.ino", "gamestate", "m_nScore");
       return score == "4321" ? "" : "the saved game's score is " + score;
     }},
    {"AScoreList", "caromix", "caromix/hscores_classic.ino",
     [](zeph_test::ProgramRunner& runner) {
       ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("caromix"), "at 5\nquit\n").status, 0);
       CInoFile list;
       const int doc = list.NewDocument(1);
       list.GetSection(list.AddSection(doc, "highscores", 64))->SetInt("total_scores", 1);
       CInoSection* first = list.GetSection(list.AddSection(doc, "0", 64));
       first->SetValue("player_name", "Ann");
       first->SetInt("player_score", 500);
       ASSERT_EQ(list.SaveDocument(doc, plat::Utf8ToUtf16(runner.Home() + "/caromix/hscores_classic.ino").c_str()),
                 1);
     },
     kMiniGameShown, "score list",
     [](zeph_test::ProgramRunner& runner) -> std::string {
       // The list is written again at the end from what was read.
       const zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("caromix"), kMiniGameShown);
       if (r.status != 0) return r.output;
       const std::string file = runner.Home() + "/caromix/hscores_classic.ino";
       return SavedValue(file, "0", "player_name") == "Ann" && SavedValue(file, "0", "player_score") == "500"
                  ? ""
                  : "the list lost its score";
     }},
    {"AMenusState", "orbello", "orbello/main_menu.ino",
     [](zeph_test::ProgramRunner& runner) {
       ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("orbello"), kMiniGameShown).status, 0);
       ASSERT_TRUE(fs::exists(runner.Home() + "/orbello/main_menu.ino"));
     },
     kMiniGameShown, "menu state", SaysNothingOf("orbello", "main_menu.ino")},
    {"TheLoadingPicture", "tessel", "tessel/LastSnapshot.bmp",
     [](zeph_test::ProgramRunner& runner) {
       fs::create_directories(runner.Home() + "/tessel");
       plat::Surface picture(48, 64);
       picture.Fill(0xF800);
       ASSERT_EQ(plat::SavePng(picture, runner.Home() + "/tessel/LastSnapshot.bmp"), 0);
     },
     kMiniGameShown, "picture", SaysNothingOf("tessel", "LastSnapshot.bmp")},
};

class UnreadFile : public ::testing::TestWithParam<std::tuple<UnreadCase, Shut>> {};

TEST_P(UnreadFile, IsLeftAsItIsAndPlayedAgainOnceItCanBe) {
  const UnreadCase& c = std::get<0>(GetParam());
  const Shut shut = std::get<1>(GetParam());
  zeph_test::ProgramRunner runner;
  ASSERT_NO_FATAL_FAILURE(c.make(runner));
  const std::string file = runner.Home() + "/" + c.file;
  const std::string bytes = ReadText(file), kept = c.keptToo ? runner.Home() + "/" + c.keptToo : "";
  ASSERT_FALSE(bytes.empty());
  const std::string keptBytes = kept.empty() ? "" : ReadText(kept);
  if (!kept.empty()) {
    ASSERT_FALSE(keptBytes.empty()) << kept;
  }

  struct stat before, after;
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  zeph_test::ProgramRun r;
  if (shut == Shut::kLeased) {
    const testutil::KeptFromOpening lease(file);
    ASSERT_TRUE(lease.Held());
    r = runner.Run(zeph_test::BuiltProgram(c.program), c.run);
  } else {
    testutil::MakeUnreadable(file);
    r = runner.Run(zeph_test::BuiltProgram(c.program), c.run, "", "", testutil::OnlyItsUsersFileRights());
  }
  // The very file, never one written in its place (which may hold the same
  // bytes), with the mode it was found with.
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "another file in its place";
  EXPECT_EQ(after.st_mode & 07777, shut == Shut::kLeased ? before.st_mode & 07777 : 0u);
  // Put right, as the player does.
  ASSERT_EQ(::chmod(file.c_str(), before.st_mode & 07777), 0);
  EXPECT_TRUE(ReadText(file) == bytes) << "the file changed";
  if (!kept.empty()) {
    EXPECT_TRUE(ReadText(kept) == keptBytes) << kept << " changed";
  }
  EXPECT_EQ(zeph_test::KeptAside(runner.Home()), std::vector<std::string>{});
  // Why, as the window says it: what shuts the player out (the owner and
  // mode of the file the test made) and what to do.
  const std::string shutOut = testutil::MayNotReadMode000(), letIn = testutil::kGiveItBack;
  if (c.what == nullptr) {
    // The start says what and where, and ends.
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string said =
        shut == Shut::kLeased
            ? "The saved game\n" + file + "\ncannot be read now"
            : "The saved game\n" + file + "\n" + shutOut + "It is left as it is.\n" + letIn +
                  ",\nthen start the game again.";
    EXPECT_NE(r.output.find(said), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("new game"), std::string::npos) << r.output;
  } else {
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string name = fs::path(file).filename().string();
    std::string said = shut == Shut::kLeased ? " cannot be read now.\nIt is left as it is; nothing\nis written over "
                                               "it until\nthe game starts again."
                                             : " " + shutOut + "It is left as it is; nothing is written over it.\n" +
                                                   letIn + ".";
    std::replace(said.begin(), said.end(), '\n', ' ');
    EXPECT_NE(r.output.find(std::string(c.program) + ": box notice: The " + c.what + " " + name + said),
              std::string::npos)
        << r.output;
  }
  EXPECT_EQ(c.next(runner), "");
}

INSTANTIATE_TEST_SUITE_P(NothingLost, UnreadFile,
                         ::testing::Combine(::testing::ValuesIn(kUnreadCases),
                                            ::testing::Values(Shut::kLeased, Shut::kMode000)),
                         [](const ::testing::TestParamInfo<std::tuple<UnreadCase, Shut>>& info) {
                           return std::string(std::get<1>(info.param) == Shut::kLeased ? "Leased" : "Mode000") +
                                  std::get<0>(info.param).name;
                         });

// --- Starting --------------------------------------------------------------------------

TEST(NothingLost, EveryFailedStartEndsWithStatusOne) {
  for (const char* program : {"zephyrholms", "tessel"}) {
    zeph_test::ProgramRunner runner;
    zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram(program), "at 5\nquit\n", "",
                                         "ZEPH_DATA_DIR=" + runner.Root() + "/nowhere");
    EXPECT_EQ(r.status, 1) << program << "\n" << r.output;
    EXPECT_NE(r.output.find("Not all resource files found."), std::string::npos) << r.output;
  }
}

// A window entry of the island's class and title that is no running copy
// (planted by a process of the same user) must not end a start that holds
// the single-instance lock; and the home's runtime folder goes with the
// last program.
TEST(NothingLost, AForgedWindowEntryDoesNotEndAStart) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
  EXPECT_TRUE(Entries(runner.Runtime() + "/zephyrholms", "home-").empty());
  setenv("ZEPHYRHOLMS_HOME", runner.Home().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runner.Runtime().c_str(), 1);
  auto forged = plat::WindowRegistration::Register(u"VrnZephyrholms1_WndClass", u"Vrn Zephyrholms v1.1 VGA");
  ASSERT_NE(forged, nullptr);
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 60\nquit\n");
  forged.reset();
  unsetenv("ZEPHYRHOLMS_HOME");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("island: state game"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("island: exit"), std::string::npos) << r.output;
}

}  // namespace
