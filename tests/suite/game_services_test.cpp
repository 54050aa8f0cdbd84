// Services the game programs share: the volumes and their screen-saver
// values, the high-score list, the saved-game block and the earnings report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "suite/game_services.h"
#include "platform/system/files.h"
#include "platform/system/notices.h"
#include "platform/system/kept_from_opening.h"
#include "platform/system/text.h"
#include "platform/system/temp_home.h"
#include "platform/system/unreadable.h"

namespace {

uint32_t MainDword(const WCHAR* name) {
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  return key.GetDWord(name, REG_DWORD_NO_DEFAULT);
}

struct SaverMode {
  explicit SaverMode(int32_t mode) { g_nScreenSaverMode = mode; }
  ~SaverMode() { g_nScreenSaverMode = 0; }
};

TEST(Volumes, DefaultsAreWrittenAndTheScreenSaverFallsBackToThem) {
  testutil::TempHome home;
  {
    SaverMode saver(1);
    EXPECT_EQ(ReadSoundVolume(), 50);  // no ss_sound_vol, no sound_vol: 50, written
    EXPECT_EQ(MainDword(u"sound_vol"), 50u);
    EXPECT_EQ(MainDword(u"ss_sound_vol"), REG_DWORD_NO_DEFAULT);
    WriteMusicVolume(12);  // goes to ss_music_vol only
    EXPECT_EQ(ReadMusicVolume(), 12);
  }
  EXPECT_EQ(MainDword(u"music_vol"), REG_DWORD_NO_DEFAULT);
  EXPECT_EQ(ReadMusicVolume(), 50);
  WriteSoundVolume(33);
  EXPECT_EQ(ReadSoundVolume(), 33);
  SaverMode saver(2);
  EXPECT_EQ(ReadSoundVolume(), 33);
}

TEST(HighScores, OrderTiesLimitAndQualification) {
  CHighScoreList list;
  EXPECT_EQ(list.Qualifies(0), 0);
  EXPECT_EQ(list.Qualifies(1), 1);  // fewer than five: any non-zero score
  list.Insert(u"a", 10);
  list.Insert(u"b", 30);
  list.Insert(u"c", 20);
  list.Insert(u"d", 30);
  list.Insert(u"zero", 0);
  const char16_t* names[] = {u"d", u"b", u"c", u"a"};
  const int32_t scores[] = {30, 30, 20, 10};
  ASSERT_EQ(list.GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    CWideString name;
    int32_t score = 0;
    ASSERT_EQ(list.GetEntry(i, name, score), 1);
    EXPECT_TRUE(name == names[i]) << i;
    EXPECT_EQ(score, scores[i]) << i;
  }
  list.Insert(u"e", 5);
  EXPECT_EQ(list.Qualifies(5), 0);  // full, nothing smaller
  EXPECT_EQ(list.Qualifies(6), 1);
  list.Insert(u"f", 1);  // smaller than all five: not kept
  EXPECT_EQ(list.GetCount(), 5);
  CWideString name;
  int32_t score = 0;
  EXPECT_EQ(list.GetEntry(5, name, score), 0);

  // Through a store and back.
  CInoFile store;
  store.NewDocument(1);
  // A file that holds the list twice (an old one behind): the save leaves
  // one section, the list saved, never the old one found first.
  for (int i = 0; i < 2; ++i) {
    CInoSection* stale = store.GetSection(store.AddSection(0, "high_scores", CInoFile::kSectionRoom));
    ASSERT_NE(stale, nullptr);
    stale->SetInt("count", 1);
    stale->SetString("1_name", CWideString(u"old"));
    stale->SetInt("1_score", 999);
  }
  list.Save(store);
  list.Save(store);  // rewrites, one section
  CHighScoreList again;
  again.Load(store);
  ASSERT_EQ(again.GetCount(), 5);
  again.GetEntry(0, name, score);
  EXPECT_TRUE(name == u"d");
  again.GetEntry(4, name, score);
  EXPECT_EQ(score, 5);
  int sections = 0;
  for (int i = 0; i < store.GetSectionCount(); ++i)
    sections += std::string(store.GetSection(i)->GetName()) == "high_scores";
  EXPECT_EQ(sections, 1);
}

TEST(GameSave, WriteReadDelete) {
  CInoFile store;
  store.NewDocument(1);
  int values[8] = {1, -2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(HasGameSave(store), 0);
  EXPECT_EQ(WriteGameSave(store, values), 1);
  int back[8] = {};
  ASSERT_EQ(ReadGameSave(store, back), 1);
  EXPECT_EQ(back[1], -2);
  EXPECT_EQ(back[7], 8);
  EXPECT_EQ(DeleteGameSave(store), 1);
  EXPECT_EQ(HasGameSave(store), 0);
}

TEST(PlugInReport, IsWrittenScrambledAndAppended) {
  testutil::TempHome home;
  const CWideString folder = CWideString(plat::Utf8ToUtf16(home.path()).c_str()) + u"/";
  SetProgramFolder(folder);
  EXPECT_EQ(WritePlugInReport(0), 0);
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  CWideString path;
  key.GetString(path, u"PlugInData", nullptr);
  EXPECT_TRUE(path.IsEmpty());  // nothing for no amount

  ASSERT_EQ(WritePlugInReport(25), 0);
  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 7, folder), 0);
  key.GetString(path, u"PlugInData", nullptr);
  EXPECT_TRUE(path == folder + u"PlugInData.ino");

  CInoFile plain;  // unscrambled, the file reads as nothing
  plain.LoadFile(path.c_str());
  EXPECT_EQ(plain.FindSection("main"), nullptr);
  CInoFile report;
  report.SetScramble(1);
  ASSERT_GE(report.LoadFile(path.c_str()), 0);
  ASSERT_NE(report.FindSection("main"), nullptr);
  EXPECT_STREQ(report.FindSection("main")->FindValue("Version"), "1.0");
  std::string seen;
  for (int i = 0; i < report.GetSectionCount(); ++i) {
    CInoSection* s = report.GetSection(i);
    if (std::string(s->GetName()) != "ZephPlugInInfo") continue;
    seen += std::string(s->FindValue("plugin_name")) + ":" + s->FindValue("1_res_name") + ":" +
            s->FindValue("1_res_add") + ";";
    EXPECT_EQ(s->GetInt("res_count", 0), 1);
  }
  EXPECT_EQ(seen, "Zephyrholm:gold:25;Tessel:wood:7;");
  SetProgramFolder(CWideString());
}

// The report file the registry names.
std::string NamedReport() {
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  CWideString path;
  key.GetString(path, u"PlugInData", nullptr);
  return path.ToUtf8();
}

std::string BytesOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The report files waiting for the island (WaitingPlugInReports) and the
// wood they hold.
int WoodWaiting(std::vector<std::string>& waiting) {
  waiting.clear();
  for (const CWideString& file : WaitingPlugInReports(CWideString::FromUtf8(NamedReport())))
    waiting.push_back(file.ToUtf8());
  int wood = 0;
  for (const std::string& file : waiting) {
    CInoFile report;
    report.SetScramble(1);
    EXPECT_GE(report.LoadFile(CWideString::FromUtf8(file).c_str()), 0) << file;
    for (int i = 0; i < report.GetSectionCount(); ++i) {
      const CInoSection* section = report.GetSection(i);
      const char* resource = section->FindValue("1_res_name");
      if (std::string(section->GetName()) == "ZephPlugInInfo" && resource && std::string(resource) == "wood")
        wood += section->GetInt("1_res_add", 0);
    }
  }
  return wood;
}

// A report that cannot be written into the shared one goes into a report
// of its own beside it, which the island collects, and the window says
// where; when that cannot be written either, the window says the earnings
// are lost. A folder in the shared report's place is kept aside as a
// damaged report is, said with its folder, and the report goes into a
// fresh one.
TEST(PlugInReport, OneThatCannotBeWrittenIsKeptApartAndSaid) {
  namespace fs = std::filesystem;
  enum class Odd { kFolderAtTheReport, kNoFileBesideTheReport, kNoFolderToWriteIn };
  const struct {
    const char* name;
    Odd odd;
    const char* folder;  // the game's folder in the home
    int status;          // AppendPlugInReport's
    size_t waiting;      // report files the island then finds
    const char* said;
  } cases[] = {
      {"a folder at the report", Odd::kFolderAtTheReport, "tessel", 0, 1,
       "The island's earnings report\nPlugInData.ino in the folder tessel was damaged.\nIt is kept as\n"
       "PlugInData.ino.broken."},
      {"a report whose name leaves no room for a file beside it", Odd::kNoFileBesideTheReport, "tessel", 0, 2,
       "This game's 7 wood are kept in\nPlugInData."},
      {"no folder to write in", Odd::kNoFolderToWriteIn, "gone", ZE_FAIL, 0, "7 wood of this game are lost."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempHome home;
    plat::TakeNotices();
    const std::string folder = home.path() + "/" + c.folder + "/";
    // The longest name a file may have: a save's file beside it would need
    // a longer one.
    const std::string named = home.path() + "/zephyrholms/" + std::string(251, 'P') + ".ino";
    if (c.odd == Odd::kFolderAtTheReport) fs::create_directories(folder + "PlugInData.ino/inside");
    if (c.odd == Odd::kNoFileBesideTheReport) {
      // The report the registry names loads, and cannot be written again.
      fs::create_directories(folder);
      fs::create_directories(home.path() + "/zephyrholms");
      ASSERT_EQ(AppendPlugInReport("Caromix", "brick", 3, CWideString::FromUtf8(home.path() + "/zephyrholms/")), 0);
      fs::rename(home.path() + "/zephyrholms/PlugInData.ino", named);
      CRegistryKey(RegRoot::kLocalMachine, kIslandMainKey, true)
          .SetString(u"PlugInData", plat::Utf8ToUtf16(named).c_str());
      plat::TakeNotices();
    }
    {
      const testutil::CannotReadEverything asAUser;
      EXPECT_EQ(AppendPlugInReport("Tessel", "wood", 7, CWideString::FromUtf8(folder)), c.status);
    }
    std::vector<std::string> waiting;
    EXPECT_EQ(WoodWaiting(waiting), c.status == 0 ? 7 : 0);
    ASSERT_EQ(waiting.size(), c.waiting);
    // The folder and what it holds are kept, under the name of a kept report.
    if (c.odd == Odd::kFolderAtTheReport) {
      EXPECT_TRUE(fs::is_directory(folder + "PlugInData.ino.broken/inside"));
    }
    const std::vector<std::string> notices = plat::TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(c.said), std::string::npos) << notices[0];
    // Each report kept apart or lost is said by its own name: the same
    // amount of another game's end is another notice.
    if (c.odd != Odd::kFolderAtTheReport) {
      EXPECT_NE(notices[0].find("\nPlugInData."), std::string::npos) << notices[0];
    }
    if (c.odd == Odd::kNoFileBesideTheReport) {
      // The named report as it was, and the one kept apart in the game's
      // folder, by its name.
      ASSERT_NE(std::find(waiting.begin(), waiting.end(), named), waiting.end());
      const std::string apart = waiting[waiting[0] == named ? 1 : 0];
      EXPECT_EQ(fs::path(apart).parent_path().string() + "/", folder);
      EXPECT_NE(notices[0].find(fs::path(apart).filename().string()), std::string::npos) << notices[0];
    }
  }
}

// The report the registry names lies in a folder the game may not write
// (made read-only, a backup restored so): it could not be written back.
// It is left as it is for the island, still named, and the earning goes
// into the game's own report; nothing failed, so nothing is said (the
// island tells of the folder, and pays both).
TEST(PlugInReport, OneInAFolderTheGameMayNotWriteIsLeftForTheIsland) {
  namespace fs = std::filesystem;
  testutil::TempHome home;
  const std::string tessel = home.path() + "/tessel/", left = home.path() + "/zephyrholms/";
  for (const std::string& folder : {tessel, left}) fs::create_directories(folder);
  ASSERT_EQ(AppendPlugInReport("Caromix", "brick", 3, CWideString::FromUtf8(left)), 0);
  const std::string named = NamedReport();
  ASSERT_EQ(named, left + "PlugInData.ino");
  const std::string bytes = BytesOf(named);
  fs::permissions(left, fs::perms::owner_read | fs::perms::owner_exec);
  plat::TakeNotices();
  for (int game = 0; game < 2; ++game) {
    const testutil::CannotReadEverything asAUser;
    EXPECT_EQ(AppendPlugInReport("Tessel", "wood", 7, CWideString::FromUtf8(tessel)), 0);
  }
  fs::permissions(left, fs::perms::owner_all);
  EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{});
  std::vector<std::string> waiting;
  EXPECT_EQ(WoodWaiting(waiting), 14);
  EXPECT_EQ(waiting, (std::vector<std::string>{named, tessel + "PlugInData.ino"}));
  EXPECT_EQ(NamedReport(), named);
  EXPECT_TRUE(BytesOf(named) == bytes);
}

// A report that another program keeps from being opened (a lease, as a file
// server takes one) is no damaged one: an append leaves it as it is, byte
// for byte and still named, keeps nothing aside and says nothing (nothing
// is lost: the island collects every report file). The earning goes into
// the game's own report when the one kept is the report the value names in
// another folder, into a report of its own beside it when it is the game's
// own.
TEST(PlugInReport, OneAnotherProgramKeepsFromOpeningIsLeftAsItIs) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    const char* kept;  // the folder of the report kept from being opened
  } cases[] = {
      {"the report the value names, in another folder", "zephyrholms"},
      {"the game's own report", "tessel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempHome home;
    const std::string tessel = home.path() + "/tessel/", kept = home.path() + "/" + c.kept + "/";
    for (const std::string& folder : {tessel, kept}) fs::create_directories(folder);
    ASSERT_EQ(AppendPlugInReport("Caromix", "wood", 3, CWideString::FromUtf8(kept)), 0);
    const std::string named = NamedReport();
    ASSERT_EQ(named, kept + "PlugInData.ino");
    const std::string bytes = BytesOf(named);
    plat::TakeNotices();
    {
      const testutil::KeptFromOpening lease(named);
      ASSERT_TRUE(lease.Held());
      EXPECT_EQ(AppendPlugInReport("Tessel", "wood", 7, CWideString::FromUtf8(tessel)), 0);
    }
    EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(named + ".broken"));
    EXPECT_TRUE(BytesOf(named) == bytes);
    EXPECT_EQ(NamedReport(), named);
    std::vector<std::string> waiting;
    EXPECT_EQ(WoodWaiting(waiting), 3 + 7);
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0], named);
    // The new earning: in the game's own report, or beside it in one of its own.
    if (named == tessel + "PlugInData.ino") {
      EXPECT_EQ(fs::path(waiting[1]).parent_path().string() + "/", tessel);
      EXPECT_NE(fs::path(waiting[1]).filename().string(), "PlugInData.ino");
    } else {
      EXPECT_EQ(waiting[1], tessel + "PlugInData.ino");
    }
  }
}

// The island collects every report file of the home: the named one first,
// then the report files of the home and of its program folders, each file
// once, none in another home nor in the suite's work (a copy left part
// way, a link kept from a copy-in), nothing else that lies there.
TEST(PlugInReport, WaitingReportsAreEveryReportFileOfTheHomeOnce) {
  namespace fs = std::filesystem;
  testutil::TempHome outside;  // first: the home made last is the suite home
  testutil::TempHome lost;     // a home that lost its registry: a place like any other
  testutil::TempHome home;
  const std::string h = home.path();
  for (const char* folder : {"tessel", "caromix", "orbello", "zephyrholms", "tessel/deeper", "unknown"})
    fs::create_directories(h + "/" + folder);
  std::string error;
  const std::string left = plat::MakeMarkedFolder(h + "/tessel.copy-", error);  // a copy-in's, left part way
  ASSERT_FALSE(left.empty()) << error;
  fs::create_directories(outside.path() + "/folder");
  // Another suite home (one with a registry of its own): a link into it
  // leads out of this home, where a link to a place of the player's own
  // would not.
  std::ofstream(outside.path() + "/registry.db") << "another home's";
  for (const std::string& file :
       {h + "/PlugInData.ino", h + "/tessel/PlugInData.ino", h + "/caromix/PlugInData.ino",
        h + "/caromix/PlugInData.0A1b-2-77.ino", h + "/zephyrholms/Named.ino",
        // not reports
        h + "/tessel/PlugInData.ino.broken", h + "/tessel/PlugInData.ino.tmp.a1B2c3",
        h + "/tessel/PlugInData.a.b.ino", h + "/tessel/PlugInData..ino", h + "/tessel/Settings.ino",
        h + "/tessel/deeper/PlugInData.ino", outside.path() + "/PlugInData.ino",
        outside.path() + "/folder/PlugInData.ino", lost.path() + "/PlugInData.ino",
        // not the suite's program folders, or its work
        h + "/unknown/PlugInData.ino", left + "/PlugInData.ino"})
    std::ofstream(file) << "report";
  fs::create_directory_symlink(h + "/tessel", h + "/a-link-to-tessel");     // the same files again
  fs::create_directory_symlink(outside.path() + "/folder", h + "/outward");  // a folder out of the home
  fs::create_directory_symlink(lost.path(), h + "/tessel.other-home");       // kept from a copy-in
  fs::create_symlink(outside.path() + "/PlugInData.ino", h + "/orbello/PlugInData.ino");  // a file out of it
  ASSERT_EQ(::mkfifo((h + "/zephyrholms/PlugInData.ino").c_str(), 0600), 0);  // not a file: never opened

  std::vector<std::string> listed;
  for (const CWideString& file : WaitingPlugInReports(CWideString::FromUtf8(h + "/zephyrholms/Named.ino")))
    listed.push_back(file.ToUtf8());
  EXPECT_EQ(listed, (std::vector<std::string>{h + "/zephyrholms/Named.ino", h + "/PlugInData.ino",
                                              h + "/caromix/PlugInData.0A1b-2-77.ino",
                                              h + "/caromix/PlugInData.ino", h + "/tessel/PlugInData.ino"}));
  // The named file is listed under its own name, and only when it is there.
  listed.clear();
  for (const CWideString& file : WaitingPlugInReports(CWideString::FromUtf8(h + "/a-link-to-tessel/PlugInData.ino")))
    listed.push_back(file.ToUtf8());
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front(), h + "/a-link-to-tessel/PlugInData.ino");
  EXPECT_EQ(std::count(listed.begin(), listed.end(), h + "/tessel/PlugInData.ino"), 0);
  EXPECT_EQ(WaitingPlugInReports(CWideString::FromUtf8(h + "/gone/PlugInData.ino")).size(), 4u);
}

// A copy of a home whose orbello folder had been moved to another disk with
// a link: the copy's orbello is the same link. While the copy's registry
// names the original's files (any program's), the island's scan takes that
// folder as the original's; a report there is not this home's to pay.
TEST(PlugInReport, WaitingReportsSkipAFolderTheOriginalHomeLinksTo) {
  namespace fs = std::filesystem;
  testutil::TempHome original, disk;
  testutil::TempHome home;
  std::ofstream(original.path() + "/registry.db") << "the original's";
  fs::create_directories(disk.path() + "/orbello");
  std::ofstream(disk.path() + "/orbello/PlugInData.ino") << "the original's report";
  fs::create_directory_symlink(disk.path() + "/orbello", original.path() + "/orbello");
  fs::create_directory_symlink(disk.path() + "/orbello", home.path() + "/orbello");
  for (const WCHAR* keyName : {kIslandMainKey, u"SOFTWARE\\Varnholt\\Orbello"}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(keyName));
    CRegistryKey key(RegRoot::kLocalMachine, keyName, true);
    key.SetString(u"UserSettings", plat::Utf8ToUtf16(original.path() + "/zephyrholms/Settings.ino").c_str());
    EXPECT_EQ(WaitingPlugInReports(CWideString()).size(), 0u);
    key.GetHandle()->DeleteValue(u"UserSettings");
  }
  // Known to no value, the disk is a place of the player's own.
  EXPECT_EQ(WaitingPlugInReports(CWideString()).size(), 1u);
}

}  // namespace
