// The resource table: definitions, stock changes, save and load, the count
// text, and crediting the mini-games' earnings reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/home_places.h"
#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "suite/game_services.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/image_surface.h"
#include "island/core/resources.h"
#include "platform/kit/blit.h"
#include "platform/system/files.h"
#include "platform/system/kept_from_opening.h"
#include "platform/system/notices.h"
#include "platform/system/process.h"
#include "platform/system/text.h"
#include "platform/system/unreadable.h"
#include "support/wait.h"
#include "temp_home.h"

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.NewDocument(0);
    CInoSection* defs = Add("main_gameres", {{"count", "5"}, {"1", "res_gold"}, {"2", "res_wood"},
                                             {"3", "no_such_section"}, {"4", "res_brick"}, {"5", "res_long"}});
    Add("res_gold", {{"ID", "1"}, {"name", "gold"}, {"title", "Gold"}, {"count", "500"}, {"can_earn_res", "1"},
                     {"can_exch_sell", "1"}, {"exch_price", "2.5"}, {"res_exch_income_rand", "1 5 100 0"}});
    Add("res_wood", {{"ID", "2"}, {"name", "wood"}, {"res_earn_msg", "Wood grows"}});
    Add("res_brick", {{"ID", "3"}, {"name", "brick"}});
    Add("res_long", {{"ID", "4"}, {"name", "a_name_of_forty_characters_and_more_____"}});
    ASSERT_EQ(table_.LoadDefinitions(defs, &store_), 0);
  }
  CInoSection* Add(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys) {
    CInoSection* s = store_.GetSection(store_.AddSection(0, name, 512));
    for (const auto& [k, v] : keys) s->SetValue(k, v);
    return s;
  }
  std::string Lines() const {
    std::string text;
    if (const auto* lines = table_.GetIncomeLines())
      for (const CIncomeLine* l : *lines)
        text += std::to_string(l->kind) + ":" + l->title.ToUtf8() + ":" + std::to_string(l->amount) + ";";
    return text;
  }

  CInoFile store_;
  CResourceTable table_;
};

TEST_F(Resources, DefinitionsFromTheAddonSections) {
  ASSERT_EQ(table_.GetCount(), 4);
  CResource* gold = table_.FindByName("gold");
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(gold->count, 500u);
  EXPECT_TRUE(gold->title == u"Gold");
  EXPECT_EQ(gold->flags, static_cast<uint32_t>(kResCanEarn | kResCanSell));
  EXPECT_DOUBLE_EQ(gold->exch_price, 2.5);
  EXPECT_EQ(gold->res_exch_income_rand[2], 100);
  CResource* wood = table_.FindById(2);
  ASSERT_NE(wood, nullptr);
  EXPECT_TRUE(wood->title == u"wood");
  EXPECT_TRUE(wood->res_earn_msg == u"Wood grows");
  EXPECT_EQ(table_.FindByName("Gold"), nullptr);  // case-sensitive
  uint32_t id = 0;
  EXPECT_EQ(table_.FindByName("brick", &id), table_.FindById(3));
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(std::string(table_.FindById(4)->name).size(), 31u);  // cut, not overrun
  EXPECT_EQ(table_.LoadDefinitions(nullptr), static_cast<ZRESULT>(0xC8660001u));
}

TEST_F(Resources, SpendAnswersTheShortfall) {
  CResource* wood = table_.FindByName("wood");
  wood->count = 20;
  EXPECT_EQ(wood->Spend(30), 10u);
  EXPECT_EQ(wood->count, 0u);
  EXPECT_EQ(wood->total_spending, 30);
  EXPECT_EQ(wood->Spend(0), 0u);
  wood->Add(7);
  EXPECT_EQ(wood->count, 7u);
  EXPECT_EQ(wood->RollPeriod(), 7);
  EXPECT_EQ(wood->last_spending, 30u);
  EXPECT_EQ(wood->income, 0);
}

TEST_F(Resources, CountText) {
  const struct {
    uint32_t count;
    const char16_t* text;
  } cases[] = {{0, u"0"}, {9999, u"9999"}, {10000, u"10K"}, {999999, u"999K"}, {2500000, u"2M"}};
  for (const auto& c : cases) EXPECT_TRUE(CResource::FormatCount(c.count) == c.text) << c.count;
}

TEST_F(Resources, SaveAndLoadKeepStocksAndTotals) {
  CResource* gold = table_.FindByName("gold");
  gold->Add(100);
  gold->Spend(40);
  gold->exchange_stock = 9;
  CInoSection* saved = Add("resources", {});
  ASSERT_EQ(table_.Save(saved), 0);
  EXPECT_STREQ(saved->FindValue("1_res"), "1 560 9 100 40 100 40 0");
  EXPECT_EQ(saved->GetInt("res_count", 0), 4);

  CResourceTable other;
  other.LoadDefinitions(store_.FindSection("main_gameres"), &store_);
  saved->SetValue("9_res", "77 1 1 1 1 1 1 0");  // an unknown ID is skipped
  saved->DeleteKey("res_count");
  saved->SetInt("res_count", 9);
  ASSERT_EQ(other.Load(saved), 0);
  CResource* loaded = other.FindByName("gold");
  EXPECT_EQ(loaded->count, 560u);
  EXPECT_EQ(loaded->exchange_stock, 9);
  EXPECT_EQ(loaded->last_income, 100u);
  EXPECT_EQ(loaded->spending, 40);
}

// Rewrites the report file at `path` after `edit` changed a writable copy
// of it.
void EditReportFile(const std::string& path, const std::function<void(CInoFile&)>& edit) {
  const std::u16string wide = plat::Utf8ToUtf16(path);
  CInoFile file;
  file.SetScramble(1);
  ASSERT_GE(file.LoadFile(wide.c_str()), 0);
  CInoFile copy;
  const int document = copy.CopyFrom(file);
  ASSERT_GE(document, 0);
  edit(copy);
  ASSERT_EQ(copy.SaveDocument(document, wide.c_str()), 1);
}

class PlugInEarnings : public Resources {
 protected:
  void SetUp() override {
    Resources::SetUp();
    folder_ = CWideString(plat::Utf8ToUtf16(home_.path()).c_str()) + u"/";
  }
  std::string FilePath() const { return home_.path() + "/PlugInData.ino"; }
  static std::string Value() {
    CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
    CWideString path;
    key.GetString(path, u"PlugInData", nullptr);
    return path.ToUtf8();
  }
  static void SetValue(const std::string& path) {
    CRegistryKey(RegRoot::kLocalMachine, kIslandMainKey, true).SetString(u"PlugInData", plat::Utf8ToUtf16(path).c_str());
  }
  bool ValuePresent() { return !Value().empty(); }
  // Two report files in the suite home `home`: `caromixWood` reported in
  // the caromix folder, which the value names no more, then `tesselWood`
  // in the tessel folder. The caromix folder's report.
  static std::string ReportsInTwoFolders(const std::string& home, int caromixWood, int tesselWood) {
    const std::string tessel = home + "/tessel/", caromix = home + "/caromix/";
    for (const std::string& folder : {tessel, caromix}) std::filesystem::create_directories(folder);
    EXPECT_EQ(AppendPlugInReport("Caromix", "wood", caromixWood, CWideString::FromUtf8(caromix)), 0);
    SetValue("");
    EXPECT_EQ(AppendPlugInReport("Tessel", "wood", tesselWood, CWideString::FromUtf8(tessel)), 0);
    return caromix + "PlugInData.ino";
  }
  // Rewrites the report file after `edit` changed a writable copy of it.
  void EditReport(const std::function<void(CInoFile&)>& edit) { EditReportFile(FilePath(), edit); }
  island_test::TempHome home_;
  CWideString folder_;
};

TEST_F(PlugInEarnings, ReportsOfOnePlugInAreMergedAndEmptyHeadersGo) {
  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 7, folder_), 0);
  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 5, folder_), 0);
  ASSERT_EQ(AppendPlugInReport("Caromix", "marble", 3, folder_), 0);  // not ours: no line at all
  ASSERT_EQ(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(Lines(), "1:Tessel:0;2:wood:12;");
  EXPECT_EQ(table_.FindByName("wood")->count, 12u);
  EXPECT_FALSE(std::filesystem::exists(FilePath()));
  EXPECT_FALSE(ValuePresent());
  // Nothing left to credit.
  EXPECT_NE(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 12u);
}

TEST_F(PlugInEarnings, NegativeAmountsCountAndBonusesFollowTheirHeader) {
  ASSERT_EQ(AppendPlugInReport("Tessel", "gold", 1, folder_), 0);
  EditReport([](CInoFile& file) {
    CInoSection* report = file.FindSection("ZephPlugInInfo");
    report->DeleteKey("1_res_add");
    report->SetInt("1_res_add", -40);
    report->SetInt("bonus_count", 1);
    report->SetValue("1_bonus_name", "Level bonus");
    report->SetInt("1_bonus_add", -3);
  });
  ASSERT_EQ(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(Lines(), "1:Tessel:0;4:Level bonus:3;2:gold:40;");
  EXPECT_EQ(table_.FindByName("gold")->count, 540u);
  table_.ClearIncomeLines();
  EXPECT_EQ(table_.GetIncomeLines(), nullptr);
}

// Only a good the report pays something of gets an income line: a line of
// 0 adds nothing, and a header left alone goes.
TEST_F(PlugInEarnings, ALineOfNothingAddsNoIncome) {
  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 7, folder_), 0);
  EditReport([](CInoFile& file) {
    CInoSection* report = file.FindSection("ZephPlugInInfo");
    report->DeleteKey("res_count");
    report->SetInt("res_count", 2);
    report->DeleteKey("1_res_add");
    report->SetInt("1_res_add", 0);
    report->SetValue("2_res_name", "gold");
    report->SetInt("2_res_add", 3);
  });
  ASSERT_EQ(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(Lines(), "1:Tessel:0;2:gold:3;");
  EXPECT_EQ(table_.FindByName("wood")->count, 0u);
  EXPECT_EQ(table_.FindByName("gold")->count, 503u);
}

TEST_F(PlugInEarnings, CountsClaimingBillionsCostOnlyTheEntriesThere) {
  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 7, folder_), 0);
  EditReport([](CInoFile& file) {
    CInoSection* report = file.FindSection("ZephPlugInInfo");
    report->DeleteKey("res_count");
    report->SetInt("res_count", 2000000000);
    report->SetInt("bonus_count", 2000000000);
  });
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(table_.ImportPlugInEarnings(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(table_.FindByName("wood")->count, 7u);
}

TEST_F(PlugInEarnings, MissingFileKeepsTheValueAndWrongVersionIsDeletedUnread) {
  ASSERT_EQ(AppendPlugInReport("Tessel", "gold", 10, folder_), 0);
  std::filesystem::rename(FilePath(), FilePath() + ".away");
  EXPECT_NE(table_.ImportPlugInEarnings(), 0);
  EXPECT_TRUE(ValuePresent());
  std::filesystem::rename(FilePath() + ".away", FilePath());

  EditReport([](CInoFile& file) {
    CInoSection* main = file.FindSection("main");
    main->DeleteKey("Version");
    main->SetValue("Version", "1.00");
  });
  EXPECT_NE(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("gold")->count, 500u);
  EXPECT_FALSE(ValuePresent());
  EXPECT_FALSE(std::filesystem::exists(FilePath()));
  EXPECT_EQ(table_.GetIncomeLines(), nullptr);
}

// The "PlugInData" value lost or reset (a registry started afresh) while
// reports wait in the mini-game's folder: the next report joins them, the
// value names the file again, and the island pays every one once.
TEST_F(PlugInEarnings, ReportsWaitingWhenTheValueIsLostArePaidOnceWithTheNext) {
  const struct {
    const char* name;
    void (*lose)(const std::string& home);
    bool keptAside;  // the file the value named was damaged
  } cases[] = {
      {"value removed",
       [](const std::string&) {
         CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
         ASSERT_TRUE(key.GetHandle() != nullptr && key.GetHandle()->DeleteValue(u"PlugInData"));
       },
       false},
      {"value empty", [](const std::string&) { SetValue(""); }, false},
      {"value names a missing file",
       [](const std::string& home) { SetValue(home + "/caromix/PlugInData.ino"); }, false},
      {"value names a damaged file",
       [](const std::string& home) {
         std::filesystem::create_directories(home + "/caromix");
         std::ofstream(home + "/caromix/PlugInData.ino") << "scribbled over";
         SetValue(home + "/caromix/PlugInData.ino");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    island_test::TempHome home;
    const std::string report = home.path() + "/tessel/PlugInData.ino";
    std::filesystem::create_directories(home.path() + "/tessel");
    const CWideString folder = CWideString::FromUtf8(home.path() + "/tessel/");
    ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 5, folder), 0);
    ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 7, folder), 0);
    c.lose(home.path());
    ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 11, folder), 0);
    EXPECT_EQ(Value(), report);
    EXPECT_EQ(std::filesystem::exists(home.path() + "/caromix/PlugInData.ino.broken"), c.keptAside);

    CResourceTable table;
    ASSERT_EQ(table.LoadDefinitions(store_.FindSection("main_gameres"), &store_), 0);
    ASSERT_EQ(table.ImportPlugInEarnings(), 0);
    EXPECT_EQ(table.FindByName("wood")->count, 23u);
    EXPECT_FALSE(std::filesystem::exists(report));
    EXPECT_NE(table.ImportPlugInEarnings(), 0);
    EXPECT_EQ(table.FindByName("wood")->count, 23u);
  }
}

}  // namespace

namespace {

// A credit reaches the disk before the report goes, and a report is
// credited once across a kill at any step. `save` stands for the island's
// save: it keeps the table's section as the file would.
TEST_F(PlugInEarnings, ACreditIsDurableBeforeTheReportGoesAndNeverCreditedTwice) {
  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 7, folder_), 0);
  const std::string kept = FilePath() + ".copy";
  std::filesystem::copy_file(FilePath(), kept);
  CInoSection* save = Add("resources", {});
  bool saveWorks = false;
  table_.SetPersist([&] {
    save->Clear();
    table_.Save(save);
    return saveWorks;
  });

  // The save fails (a full disk): the report stays for a later start, and
  // this run does not credit it a second time.
  EXPECT_NE(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 7u);
  EXPECT_TRUE(std::filesystem::exists(FilePath()));
  EXPECT_TRUE(ValuePresent());
  EXPECT_NE(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 7u);

  // It works again: the credit is saved, then the report goes.
  saveWorks = true;
  EXPECT_EQ(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 7u);
  EXPECT_FALSE(std::filesystem::exists(FilePath()));
  EXPECT_EQ(save->GetInt("2_res", 0), 2);  // the good's id: wood was saved

  // Killed after the save and before the report went: the next start loads
  // the saved island and finds the report again; it pays nothing twice, and
  // a report the mini-game appended meanwhile still pays.
  std::filesystem::copy_file(kept, FilePath());
  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 5, folder_), 0);
  CResourceTable restarted;
  restarted.LoadDefinitions(store_.FindSection("main_gameres"), &store_);
  ASSERT_EQ(restarted.Load(save), 0);
  EXPECT_EQ(restarted.FindByName("wood")->count, 7u);
  EXPECT_EQ(restarted.ImportPlugInEarnings(), 0);
  EXPECT_EQ(restarted.FindByName("wood")->count, 12u);
  EXPECT_FALSE(std::filesystem::exists(FilePath()));
  // The file read held both reports (the new one was appended to the one
  // found again): both ids stay listed until a report without them is read.
  EXPECT_EQ(restarted.GetCreditedReports().size(), 2u);
}

// A mini-game that read the report before the island credited and deleted
// it writes the old reports back with its own: only its own pays. The
// credited ids go once a report without them has been read.
TEST_F(PlugInEarnings, AReportWrittenBackAfterItsCreditIsNotPaidAgain) {
  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 7, folder_), 0);
  const std::string read = FilePath() + ".read";  // what the mini-game read
  std::filesystem::copy_file(FilePath(), read);
  ASSERT_EQ(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 7u);
  EXPECT_FALSE(std::filesystem::exists(FilePath()));

  // Its append: the file as it read it, its report added, written back.
  std::filesystem::rename(read, FilePath());
  {
    CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
    key.SetString(u"PlugInData", plat::Utf8ToUtf16(FilePath()).c_str());
  }
  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 5, folder_), 0);
  ASSERT_EQ(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 12u);
  EXPECT_EQ(table_.GetCreditedReports().size(), 2u);

  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 1, folder_), 0);
  ASSERT_EQ(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 13u);
  EXPECT_EQ(table_.GetCreditedReports().size(), 1u);
}

// Programs killed while saving a report leave their temporary files beside
// it (the shared report's, or one kept apart that never got its name). The
// island's import removes those beside the reports it reads, and a game's
// append those in its own folder; never one a save still writes (it holds
// a lock on its file), nor any other file.
TEST_F(PlugInEarnings, TemporariesOfKilledReportSavesGo) {
  const std::string tessel = home_.path() + "/tessel/", caromix = home_.path() + "/caromix/";
  for (const std::string& folder : {tessel, caromix}) std::filesystem::create_directories(folder);
  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 5, CWideString::FromUtf8(tessel)), 0);
  auto touch = [](const std::string& path) { std::ofstream(path) << "part of a report"; };
  const char* const stale[] = {"PlugInData.ino.tmp.Ab3dE9", "PlugInData.0F3A-77-1234.ino.tmp.zz09QQ"};
  const char* const others[] = {"Settings.ino.tmp.Ab3dE9", "PlugInData.ino.tmp.abc",
                                "PlugInData.ino.broken.tmp.Ab3dE9", "PlugInData.ino.tmp.Runnin"};
  for (const std::string& folder : {tessel, caromix})
    for (const char* name : stale) touch(folder + name);
  for (const char* name : others) touch(tessel + name);
  // A save still running holds a lock on its file.
  const int running = ::open((tessel + "PlugInData.ino.tmp.Runnin").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(running, 0);
  ASSERT_EQ(::flock(running, LOCK_EX), 0);
  auto left = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> kept(std::begin(others), std::end(others));
  std::sort(kept.begin(), kept.end());

  EXPECT_EQ(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 5u);
  EXPECT_EQ(left(tessel), kept);
  EXPECT_EQ(left(caromix).size(), std::size(stale));  // no report read there

  ASSERT_EQ(AppendPlugInReport("Caromix", "wood", 3, CWideString::FromUtf8(caromix)), 0);
  EXPECT_EQ(left(caromix), std::vector<std::string>{"PlugInData.ino"});
  EXPECT_EQ(left(tessel), kept);
  ::close(running);
}

// A copied suite home's registry names the report of the home it was made
// in: this home credits and appends to its own report only.
TEST_F(PlugInEarnings, AnotherHomesReportIsNeitherCreditedNorAppendedTo) {
  island_test::TempHome other;  // the home the registry was made in
  const std::string theirs = other.path() + "/tessel/PlugInData.ino";
  std::filesystem::create_directories(other.path() + "/tessel");
  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 9, CWideString(plat::Utf8ToUtf16(other.path() + "/tessel/").c_str())),
            0);
  const std::string before = ReadBytes(theirs);
  // This home, a copy of it: its own copy of the report, and a registry
  // that still names the other home's.
  testutil::EnvVar here("ZEPHYRHOLMS_HOME", home_.path().c_str());
  const std::string own = home_.path() + "/tessel/PlugInData.ino";
  std::filesystem::create_directories(home_.path() + "/tessel");
  std::filesystem::copy_file(theirs, own);
  auto nameTheirs = [&theirs] {
    CRegistryKey(RegRoot::kLocalMachine, kIslandMainKey, true)
        .SetString(u"PlugInData", plat::Utf8ToUtf16(theirs).c_str());
  };
  nameTheirs();
  ASSERT_EQ(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 9u);  // its own copy, credited
  EXPECT_FALSE(std::filesystem::exists(own));

  // Without a copy of its own, the other home's report pays nothing here,
  // and an append starts this home's own report.
  nameTheirs();
  EXPECT_NE(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 9u);
  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 2, folder_), 0);
  ASSERT_EQ(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 11u);
  EXPECT_EQ(ReadBytes(theirs), before);
}

// Numbers from a report or a save are not taken as they stand: amounts are
// cut to what one report may pay, counters saturate, a negative stock
// loads as 0.
TEST_F(PlugInEarnings, HugeAmountsAreCutAndCountersSaturate) {
  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 1, folder_), 0);
  EditReport([](CInoFile& file) {
    CInoSection* report = file.FindSection("ZephPlugInInfo");
    report->DeleteKey("res_count");
    report->SetInt("res_count", 2);
    report->DeleteKey("1_res_add");
    report->SetValue("1_res_add", "2147483647");
    report->SetValue("2_res_name", "gold");
    report->SetValue("2_res_add", "-2147483648");
  });
  table_.FindByName("wood")->count = 100;
  ASSERT_EQ(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 100u + CResourceTable::kMaxReportAmount);
  EXPECT_EQ(table_.FindByName("gold")->count, 500u + CResourceTable::kMaxReportAmount);

  CResource* wood = table_.FindByName("wood");
  wood->count = 4294967290u;
  wood->total_income = 2147483640;
  wood->Add(100);
  EXPECT_EQ(wood->count, 4294967295u);
  EXPECT_EQ(wood->total_income, 2147483647);
  wood->total_spending = 2147483640;
  wood->Spend(100);
  EXPECT_EQ(wood->total_spending, 2147483647);

  CInoSection* saved = Add("resources", {{"res_count", "1"}, {"1_res", "2 -5 0 0 0 0 0 0"}});
  ASSERT_EQ(table_.Load(saved), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 0u);
}

// --- What one import credits ------------------------------------------------------------

// Words of a text, split at spaces.
std::vector<std::string> Words(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The reports read: their ids in file order, the files' apart by "|",
// each file named by its number ("0", "1", ...).
std::vector<ZReportIn> Read(const char* text) {
  std::vector<ZReportIn> out;
  size_t file = 0;
  for (const std::string& word : Words(text)) {
    if (word == "|") {
      ++file;
      continue;
    }
    out.push_back({word, std::to_string(file)});
  }
  return out;
}

// Ids listed, each as "<id>@<file>", or "<id>" when its file is not known.
std::vector<ZReportIn> Listed(const char* text) {
  std::vector<ZReportIn> out;
  for (const std::string& word : Words(text)) {
    const size_t at = word.find('@');
    out.push_back(at == std::string::npos ? ZReportIn{word, ""} : ZReportIn{word.substr(0, at), word.substr(at + 1)});
  }
  return out;
}

std::string Joined(const std::vector<size_t>& indexes) {
  std::string out;
  for (size_t i : indexes) out += (out.empty() ? "" : " ") + std::to_string(i);
  return out;
}

std::string Joined(const std::vector<ZReportIn>& listed) {
  std::string out;
  for (const ZReportIn& e : listed) out += (out.empty() ? "" : " ") + e.id + (e.file.empty() ? "" : "@" + e.file);
  return out;
}

// With room for three ids beside those that take none, and a list of at
// most eight: which reports read are credited now, which wait, and what
// the list holds afterwards. The files not read are named "u" and "v".
TEST(CreditPlan, WhatOneImportCredits) {
  const struct {
    const char* name;
    const char* before;  // the ids listed as credited, oldest first
    const char* read;    // the ids of the reports read, in file order, "|" between files
    const char* unread;  // the files that could not be read
    const char* now;      // indexes into the ids read
    const char* waiting;  // indexes into the ids read
    const char* after;
  } cases[] = {
      {"new reports", "", "a b", "", "0 1", "", "a@0 b@0"},
      {"ids no file read holds go", "x y@3", "a", "", "0", "", "a@0"},
      {"a report found again pays nothing, stays listed and takes its file", "a@7 x", "a b", "", "1", "",
       "a@0 b@0"},
      {"a file not read: ids whose file is not known stay", "x y", "a", "u", "0", "", "x y a@0"},
      {"room taken by ids whose file is not known: the oldest make room", "x y z", "a b", "u", "0 1", "",
       "z a@0 b@0"},
      {"ids reports read hold take no room", "a x b", "a b c d", "u", "2 3", "", "a@0 x b@0 c@0 d@0"},
      {"ids of a file not read take no room and never make room", "a@u b@u c@u x", "d e f", "u", "0 1 2", "",
       "a@u b@u c@u d@0 e@0 f@0"},
      {"ids of a file not read stay, more of them than the room", "a@u b@u c@u d@u e@u", "f", "u", "0", "",
       "a@u b@u c@u d@u e@u f@0"},
      {"a file not read keeps no other file's ids: theirs are gone", "a@1 b@u c@v", "d", "u", "0", "",
       "b@u d@0"},
      {"a file found again with two paid reports: three more are paid beside them", "a b", "a b c d e f", "",
       "2 3 4", "5", "a@0 b@0 c@0 d@0 e@0"},
      {"from the first that waits, every report after it waits", "", "a b c | d | e f", "", "0 1 2", "3 4 5",
       "a@0 b@0 c@0"},
      {"an id read twice pays once", "", "a a", "", "0", "", "a@0"},
      {"a list longer than it may be (an edited save) makes room as far as needed", "w x y z", "a", "u", "0", "",
       "y z a@0"},
      {"the reports of a file not found again go first", "a b", "a b c d | e f", "", "2 4 5", "3",
       "a@0 b@0 e@1 f@1 c@0"},
      {"files found again get no more than five: the last three are the others'", "a b c d e",
       "a b c d e f | g h i", "u", "6 7 8", "5", "a@0 b@0 c@0 d@0 e@0 g@1 h@1 i@1"},
      {"files found again hold eight: the others' wait too", "a b c d e f g h", "a b c d e | f g h | i", "", "",
       "8", "a@0 b@0 c@0 d@0 e@0 f@1 g@1 h@1"},
      {"ids that take room go only when that makes room", "x a b c d e f g h", "a b c d e f g h i", "u", "", "8",
       "x a@0 b@0 c@0 d@0 e@0 f@0 g@0 h@0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ZCreditPlan plan = PlanReportCredits(Listed(c.before), Read(c.read), Words(c.unread), 3, 8);
    EXPECT_EQ(Joined(plan.now), c.now);
    EXPECT_EQ(Joined(plan.waiting), c.waiting);
    EXPECT_EQ(Joined(plan.credited), c.after);
  }
}

std::vector<std::string> NumberedIds(const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// The island credits no more than 64 reports at one import. Full, with a
// waiting file that could not be read, and 90 new reports: 64 are paid now
// and the other 26 at the next import, whether or not that file is read by
// then.
TEST(CreditPlan, AFullListWithAFileNotReadPaysEveryReportWithinTwoImports) {
  for (const bool allRead : {false, true}) {
    SCOPED_TRACE(allRead ? "every file read" : "a file not read");
    // Listed by an older island, which saved no files.
    std::vector<ZReportIn> earlier, reports;
    for (const std::string& id : NumberedIds("gone-", 64)) earlier.push_back({id, ""});
    for (const std::string& id : NumberedIds("new-", 90)) reports.push_back({id, "0"});
    const ZCreditPlan first = PlanReportCredits(earlier, reports, {"unread"}, CResourceTable::kMaxCreditedReports,
                                                CResourceTable::kMaxListedReports);
    EXPECT_EQ(first.now.size(), 64u);
    ASSERT_EQ(first.waiting.size(), 26u);
    EXPECT_EQ(first.credited, std::vector<ZReportIn>(reports.begin(), reports.begin() + 64));
    // The next import reads what waited, the files of those paid gone.
    const std::vector<ZReportIn> rest(reports.begin() + 64, reports.end());
    const std::vector<std::string> unread = allRead ? std::vector<std::string>{} : std::vector<std::string>{"unread"};
    const ZCreditPlan second = PlanReportCredits(first.credited, rest, unread, CResourceTable::kMaxCreditedReports,
                                                 CResourceTable::kMaxListedReports);
    EXPECT_EQ(second.now.size(), 26u);
    EXPECT_TRUE(second.waiting.empty());
  }
}

// A file the island cannot clear (its folder is read-only) is read again,
// whole, at every import, before a file of new reports that goes once they
// are paid (written back with those that wait). Rounds of 30 new reports,
// each followed by an import: the stuck file's reports are paid once each
// and keep a new one waiting no longer than the import after its round
// (at the first, nothing tells the stuck file from the other); one of more
// reports than the list may hold pays as many as files found again may
// have listed, and no more.
TEST(CreditPlan, AFileTheIslandCannotClearKeepsNoOtherReportFromBeingPaid) {
  constexpr size_t kRoom = CResourceTable::kMaxCreditedReports, kMost = CResourceTable::kMaxListedReports;
  const struct {
    const char* name;
    size_t stuck;   // reports in the file that cannot be cleared
    size_t rounds;  // of 30 new reports
    size_t stuckPaid;
  } cases[] = {
      {"70 reports, three rounds, as the player met them", 70, 3, 70},
      {"more reports than the list may hold", kMost + 100, kMost / 30 + 3, kMost - kRoom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> stuck = NumberedIds("stuck-", static_cast<int>(c.stuck));
    std::vector<std::string> fresh, before;  // `before`: the round before's
    std::vector<ZReportIn> listed;
    std::map<std::string, int> paid;
    for (size_t round = 0; round < c.rounds + 3; ++round) {  // three imports without new reports last
      const std::vector<std::string> earned =
          round < c.rounds ? NumberedIds("round-" + std::to_string(round) + "-", 30) : std::vector<std::string>{};
      fresh.insert(fresh.end(), earned.begin(), earned.end());
      std::vector<ZReportIn> read;
      for (const std::string& id : stuck) read.push_back({id, "stuck"});
      for (const std::string& id : fresh) read.push_back({id, "fresh"});
      const ZCreditPlan plan = PlanReportCredits(listed, read, {}, kRoom, kMost);
      for (size_t i : plan.now) ++paid[read[i].id];
      listed = plan.credited;
      ASSERT_LE(listed.size(), kMost);
      for (const std::string& id : before) ASSERT_EQ(paid[id], 1) << id << " at the round after";
      before = earned;
      std::vector<std::string> waiting;  // what the fresh file keeps
      for (size_t i : plan.waiting)
        if (i >= stuck.size()) waiting.push_back(read[i].id);
      fresh = waiting;
    }
    size_t stuckPaid = 0;
    for (const auto& [id, times] : paid) {
      EXPECT_EQ(times, 1) << id;
      if (id.rfind("stuck-", 0) == 0) ++stuckPaid;
    }
    EXPECT_EQ(stuckPaid, c.stuckPaid);
    EXPECT_EQ(paid.size(), c.stuckPaid + 30 * c.rounds);
  }
}

// A report file the island cannot use, beside others: it is kept aside
// and the player told, and the others are paid. So that the test reads
// as the player does, its thread cannot read every file.
TEST_F(PlugInEarnings, AReportFileThatNeverLoadsIsKeptAsideAndSaid) {
  enum class Odd { kTooLarge, kEmpty, kDamaged };
  const struct {
    const char* name;
    Odd odd;
    const char* how;
  } cases[] = {
      {"past a report's size", Odd::kTooLarge, "is too large"},
      {"empty", Odd::kEmpty, "was damaged"},
      {"damaged", Odd::kDamaged, "was damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    island_test::TempHome home;
    const std::string odd = ReportsInTwoFolders(home.path(), 1000, 5);
    switch (c.odd) {
      // Just past the largest saved game (32 MiB), as large as a report may
      // be. A sparse file: it costs no disk.
      case Odd::kTooLarge: std::filesystem::resize_file(odd, (uint64_t(32) << 20) + 1); break;
      case Odd::kEmpty: std::filesystem::resize_file(odd, 0); break;
      case Odd::kDamaged: std::ofstream(odd, std::ios::binary | std::ios::app) << "scribbled"; break;
    }
    const uintmax_t size = std::filesystem::file_size(odd);
    plat::TakeNotices();

    CResourceTable table;
    ASSERT_EQ(table.LoadDefinitions(store_.FindSection("main_gameres"), &store_), 0);
    {
      const testutil::CannotReadEverything asAPlayer;
      ASSERT_EQ(table.ImportPlugInEarnings(), 0);
    }
    EXPECT_EQ(table.FindByName("wood")->count, 5u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(odd)));
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(odd + ".broken", error), size) << error.message();
    const std::string said = std::string("The island's earnings report\nPlugInData.ino in the folder caromix ") +
                             c.how + ".\nIt is kept as\nPlugInData.ino.broken.";
    EXPECT_EQ(plat::TakeNotices(), std::vector<std::string>{said});
  }
}

// Damaged reports in two games' folders are two reports kept aside, or
// left where they cannot be moved: each notice names its folder, so that
// the two are never told as one said twice.
TEST_F(PlugInEarnings, ReportsKeptAsideInTwoFoldersAreToldApart) {
  const struct {
    const char* name;
    bool foldersWritable;
    const char* said;
  } cases[] = {
      {"kept aside", true, " was damaged.\nIt is kept as\nPlugInData.ino.broken."},
      {"left where they cannot be moved", false, " was damaged.\nIt cannot be moved aside;\nit is left as it is."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    island_test::TempHome home;
    const std::string caromix = ReportsInTwoFolders(home.path(), 1000, 5);
    const std::string tessel = home.path() + "/tessel/PlugInData.ino";
    for (const std::string& report : {caromix, tessel}) {
      std::ofstream(report, std::ios::binary | std::ios::app) << "scribbled";
      if (!c.foldersWritable) {
        std::filesystem::permissions(std::filesystem::path(report).parent_path(),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      }
    }
    plat::TakeNotices();
    {
      const testutil::CannotReadEverything asAPlayer;
      EXPECT_NE(table_.ImportPlugInEarnings(), 0);
    }
    for (const char* folder : {"tessel", "caromix"})
      std::filesystem::permissions(home.path() + "/" + folder, std::filesystem::perms::owner_all);
    const std::string report = "The island's earnings report\nPlugInData.ino in the folder ";
    // The one the registry names first.
    EXPECT_EQ(plat::TakeNotices(), (std::vector<std::string>{report + "tessel" + c.said, report + "caromix" + c.said}));
  }
}

// A report file that another program keeps from being opened (a lease, as
// a file server takes one) is no damaged file: it stays as it
// is, unsaid, and is paid once it can be read.
TEST_F(PlugInEarnings, AReportAnotherProgramKeepsFromOpeningIsPaidLater) {
  const std::string leased = ReportsInTwoFolders(home_.path(), 7, 5);
  const std::string bytes = ReadBytes(leased);
  {
    const testutil::KeptFromOpening lease(leased);
    ASSERT_TRUE(lease.Held());
    plat::TakeNotices();

    EXPECT_EQ(table_.ImportPlugInEarnings(), 0);
    EXPECT_EQ(table_.FindByName("wood")->count, 5u);
    EXPECT_TRUE(plat::TakeNotices().empty());
    EXPECT_FALSE(std::filesystem::exists(leased + ".broken"));
  }
  EXPECT_EQ(ReadBytes(leased), bytes);
  EXPECT_EQ(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 12u);
  EXPECT_FALSE(std::filesystem::exists(leased));
  EXPECT_NE(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 12u);
}

// --- Folders the island cannot clear ---------------------------------------------------

// Rewrites the report file at `path` after `edit` changed each of its
// reports (`n` counts them from 0).
void EditReports(const std::string& path, const std::function<void(CInoSection& report, int n)>& edit) {
  EditReportFile(path, [&edit](CInoFile& file) {
    int n = 0;
    for (int i = 0; i < file.GetSectionCount(); ++i)
      if (CInoSection* s = file.GetSection(i); s != nullptr && std::strcmp(s->GetName(), "ZephPlugInInfo") == 0)
        edit(*s, n++);
  });
}

// The island as it starts again and again: each import by a table loaded
// from the last save (`save`), which its credit is saved into, read as a
// player reads (the test's thread cannot read or write every file). The
// stock of `good` after the import and the notices it posted.
class Restarts {
 public:
  explicit Restarts(CInoFile& store) : store_(store) {
    save_ = store_.GetSection(store_.AddSection(0, "resources", 512));
    plat::TakeNotices();
  }
  uint32_t Import(const char* good, ZRESULT* result = nullptr) {
    CResourceTable table;
    EXPECT_EQ(table.LoadDefinitions(store_.FindSection("main_gameres"), &store_), 0);
    EXPECT_EQ(table.Load(save_), 0);
    table.SetPersist([this, &table] {
      save_->Clear();
      return table.Save(save_) == 0;
    });
    ZRESULT r;
    {
      const testutil::CannotReadEverything asAPlayer;
      r = table.ImportPlugInEarnings();
    }
    if (result != nullptr) *result = r;
    for (std::string& notice : plat::TakeNotices()) notices_.push_back(std::move(notice));
    return table.FindByName(good)->count;
  }
  const std::vector<std::string>& Notices() const { return notices_; }

 private:
  CInoFile& store_;
  CInoSection* save_ = nullptr;
  std::vector<std::string> notices_;
};

// A report file the island may not read (its mode shuts the user out, as
// a home restored with the wrong mode leaves it) is no damaged file
// either: it stays as it is, byte for byte, while the others are paid; the
// player is told once, whatever the starts meanwhile, why and what to do;
// and once the mode is put right it is paid.
TEST_F(PlugInEarnings, AReportTheIslandMayNotReadStaysIsSaidOnceAndIsPaidOnceItCanBeRead) {
  const std::string shut = ReportsInTwoFolders(home_.path(), 7, 5);
  const std::string bytes = ReadBytes(shut);
  testutil::MakeUnreadable(shut);
  Restarts island(store_);
  EXPECT_EQ(island.Import("wood"), 5u);
  EXPECT_EQ(island.Import("wood"), 5u);
  EXPECT_EQ(island.Notices(), std::vector<std::string>{"The island's earnings report\nPlugInData.ino in the folder "
                                                       "caromix " +
                                                       testutil::MayNotReadMode000() +
                                                       "It is paid once it can be read.\n" +
                                                       testutil::kGiveItBack + "."});
  EXPECT_FALSE(std::filesystem::exists(shut + ".broken"));
  std::filesystem::permissions(shut, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(ReadBytes(shut), bytes);
  EXPECT_EQ(island.Import("wood"), 12u);
  EXPECT_FALSE(std::filesystem::exists(shut));
  EXPECT_EQ(island.Import("wood"), 12u);
}

// A game's folder the island may read but not write (made read-only, a
// backup restored so) with 70 earnings waiting, then three rounds of play
// of 30 earnings each in another game's folder, each followed by a start
// of the island: all 160 are paid, each once, and the player is told of
// the folder once. Once the folder can be written again, its report goes
// and pays nothing more.
TEST_F(PlugInEarnings, AFolderTheIslandCannotClearStopsNoEarningAndIsSaidOnce) {
  const std::string tessel = home_.path() + "/tessel/", caromix = home_.path() + "/caromix/";
  for (const std::string& folder : {tessel, caromix}) std::filesystem::create_directories(folder);
  for (int i = 0; i < 70; ++i) ASSERT_EQ(AppendPlugInReport("Caromix", "brick", 1, CWideString::FromUtf8(caromix)), 0);
  SetValue("");
  std::filesystem::permissions(caromix, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  Restarts island(store_);
  uint32_t bricks = 0, wood = 0;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 30; ++i) ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 1, CWideString::FromUtf8(tessel)), 0);
    bricks = island.Import("brick");
    wood = island.Import("wood");  // a start finding only what it cannot clear
  }
  // 70 bricks and 90 wood, each once.
  EXPECT_EQ(bricks, 70u);
  EXPECT_EQ(wood, 90u);
  EXPECT_FALSE(std::filesystem::exists(tessel + "PlugInData.ino"));
  EXPECT_TRUE(std::filesystem::exists(caromix + "PlugInData.ino"));
  EXPECT_EQ(island.Notices(), std::vector<std::string>{
                                  "The island's earnings report\nPlugInData.ino in the folder caromix\ncannot be "
                                  "deleted: the folder\ncannot be written. Its earnings\nare paid once; it is left "
                                  "as it is."});

  std::filesystem::permissions(caromix, std::filesystem::perms::owner_all);
  EXPECT_EQ(island.Import("brick"), 70u);
  EXPECT_FALSE(std::filesystem::exists(caromix + "PlugInData.ino"));
  EXPECT_EQ(island.Notices().size(), 1u);
}

// Reports without a usable id, in a folder the island cannot clear, read
// again at every start: written before reports had ids (known by what they
// say, two alike told apart by their order), or with ids the saved list of
// credited ids would not give back as they were (spaces, lengths past a
// line of the save). Each is paid once.
TEST_F(PlugInEarnings, ReportsWithoutAUsableIdInAFolderTheIslandCannotClearArePaidOnce) {
  const struct {
    const char* name;
    int reports;
    std::function<void(CInoSection&, int)> edit;
    uint32_t bricks;
  } cases[] = {
      {"no ids, two alike", 3,
       [](CInoSection& report, int n) {
         report.DeleteKey("report_id");
         report.DeleteKey("1_res_add");
         report.SetInt("1_res_add", n == 2 ? 7 : 5);
       },
       5 + 5 + 7},
      {"ids with spaces", 3,
       [](CInoSection& report, int n) {
         report.DeleteKey("report_id");
         report.SetValue("report_id", ("an id " + std::to_string(n)).c_str());
       },
       3},
      {"ids of 1100 characters", 64,
       [](CInoSection& report, int n) {
         report.DeleteKey("report_id");
         report.SetValue("report_id", (std::to_string(n) + std::string(1100, 'x')).c_str());
       },
       64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    island_test::TempHome home;
    const std::string caromix = home.path() + "/caromix/";
    std::filesystem::create_directories(caromix);
    for (int i = 0; i < c.reports; ++i)
      ASSERT_EQ(AppendPlugInReport("Caromix", "brick", 1, CWideString::FromUtf8(caromix)), 0);
    EditReports(caromix + "PlugInData.ino", c.edit);
    std::filesystem::permissions(caromix, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Restarts island(store_);
    for (int start = 0; start < 3; ++start) EXPECT_EQ(island.Import("brick"), c.bricks) << "start " << start;
    std::filesystem::permissions(caromix, std::filesystem::perms::owner_all);
  }
}

// More reports alike without ids than one import pays, beside a report
// file the island may not read, in a folder it cannot write (so the ids
// paid stay listed): those left for the next import are written back knowing which
// they are, and every one is paid once.
TEST_F(PlugInEarnings, ManyReportsAlikeWithoutIdsArePaidOnceEach) {
  const std::string odd = ReportsInTwoFolders(home_.path(), 1000, 1);
  testutil::MakeUnreadable(odd);
  std::filesystem::permissions(home_.path() + "/caromix",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const std::string tessel = home_.path() + "/tessel/PlugInData.ino";
  for (int i = 1; i < 66; ++i)
    ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 1, CWideString::FromUtf8(home_.path() + "/tessel/")), 0);
  EditReports(tessel, [](CInoSection& report, int) { report.DeleteKey("report_id"); });
  Restarts island(store_);
  EXPECT_EQ(island.Import("wood"), CResourceTable::kMaxCreditedReports);
  EXPECT_TRUE(std::filesystem::exists(tessel));
  EXPECT_EQ(island.Import("wood"), 66u);
  EXPECT_FALSE(std::filesystem::exists(tessel));
  EXPECT_EQ(island.Import("wood"), 66u);
  // The file left as it is was said once, at the first import.
  EXPECT_EQ(island.Notices().size(), 1u);
  std::filesystem::permissions(home_.path() + "/caromix", std::filesystem::perms::owner_all);
}

// --- Programs at once ------------------------------------------------------------------

constexpr int kRaceWriters = 2;
constexpr int kRaceAppends = 150;

// This program gives every process a suite home of its own first: a child
// role works in its parent's home and runtime folder, which the parent
// hands over (HomeForChildren) and the child takes (ParentsHome).
class HomeForChildren {
 public:
  HomeForChildren()
      : home_("ZEPH_PARENT_HOME", std::getenv("ZEPHYRHOLMS_HOME")),
        runtime_("ZEPH_PARENT_RUNTIME", std::getenv("XDG_RUNTIME_DIR")) {}

 private:
  testutil::EnvVar home_, runtime_;
};

class ParentsHome {
 public:
  ParentsHome()
      : home_("ZEPHYRHOLMS_HOME", std::getenv("ZEPH_PARENT_HOME")),
        runtime_("XDG_RUNTIME_DIR", std::getenv("ZEPH_PARENT_RUNTIME")) {}
  static bool Handed() { return std::getenv("ZEPH_PARENT_HOME") && std::getenv("ZEPH_PARENT_RUNTIME"); }

 private:
  testutil::EnvVar home_, runtime_;
};

// Child role: a mini-game of the parent's suite home paying 1 wood,
// kRaceAppends times.
TEST(ReportRaceChild, DISABLED_AppendReports) {
  ASSERT_TRUE(ParentsHome::Handed());
  const ParentsHome home;
  const CWideString folder = CWideString::FromUtf8(HomePlaces().ProgramFolder("tessel") + "/");
  for (int i = 0; i < kRaceAppends; ++i) ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 1, folder), 0) << i;
}

// How the runtime folder's lock of the report stands.
enum class RuntimeLock { kWorks, kLinkInItsPlace, kNoRuntimeFolder };

// Puts the runtime folder's lock of the report in `state` for this process
// and the programs it starts (through their environment) while it lives.
class RuntimeLockState {
 public:
  RuntimeLockState(RuntimeLock state, const std::string& home) {
    if (state == RuntimeLock::kLinkInItsPlace) {
      std::filesystem::create_symlink(home + "/elsewhere.lock", plat::SingleInstanceLock::PathFor("PlugInData"));
    } else if (state == RuntimeLock::kNoRuntimeFolder) {
      // Every candidate unsafe: folders anybody may write for the runtime and
      // the temporary folder, a file where the home's own would go.
      const std::string open = home + "/open";
      std::filesystem::create_directory(open);
      std::filesystem::permissions(open, std::filesystem::perms::all);
      runtime_.emplace("XDG_RUNTIME_DIR", open.c_str());
      temp_.emplace("TMPDIR", open.c_str());
      std::ofstream(home + "/.runtime") << "a file";
    }
    plat::SingleInstanceLock lock;
    const plat::SingleInstanceLock::Result result = lock.Acquire("PlugInData");
    EXPECT_EQ(result == plat::SingleInstanceLock::Result::kAcquired, state == RuntimeLock::kWorks);
  }

 private:
  std::optional<testutil::EnvVar> runtime_, temp_;
};

// Mini-games append to the report while the island credits and deletes it,
// over and over: each report pays once, none is lost, whatever becomes of
// the runtime folder's locks (the report's lock lies in the home).
TEST_F(PlugInEarnings, AppendsWhileTheIslandCreditsPayEachReportOnce) {
  const struct {
    const char* name;
    RuntimeLock runtimeLock;
  } cases[] = {
      {"runtime lock works", RuntimeLock::kWorks},
      {"a link in the runtime lock's place", RuntimeLock::kLinkInItsPlace},
      {"no runtime folder", RuntimeLock::kNoRuntimeFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    island_test::TempHome home;
    const RuntimeLockState state(c.runtimeLock, home.path());
    const HomeForChildren handed;
    CResourceTable table;
    ASSERT_EQ(table.LoadDefinitions(store_.FindSection("main_gameres"), &store_), 0);
    // Each ends with the test, pass or fail (the test programs' main).
    std::vector<std::unique_ptr<plat::ChildProcess>> writers;
    for (int i = 0; i < kRaceWriters; ++i) {
      writers.push_back(testutil::StartChildRole("ReportRaceChild.DISABLED_AppendReports"));
      ASSERT_NE(writers.back(), nullptr);
    }
    // The island imports now and then while they write.
    std::vector<uint32_t> codes(writers.size(), 0);
    ASSERT_TRUE(testutil::WaitUntil(
        120000,
        [&] {
          table.ImportPlugInEarnings();
          size_t ended = 0;
          for (size_t i = 0; i < writers.size(); ++i) ended += writers[i]->TryWait(&codes[i]) ? 1 : 0;
          return ended == writers.size();
        },
        1))
        << "the writers did not end";
    for (uint32_t code : codes) EXPECT_EQ(code, 0u);
    table.ImportPlugInEarnings();
    EXPECT_EQ(table.FindByName("wood")->count, static_cast<uint32_t>(kRaceWriters * kRaceAppends));
  }
}

// With no lock to be had at all (a link in the report lock's place in the
// home) a mini-game still reports (in a file of its own) and the island
// still credits, and each says so.
TEST_F(PlugInEarnings, WithoutAnyLockAppendsAndCreditsGoOnAndSaySo) {
  std::filesystem::create_symlink(home_.path() + "/elsewhere.lock", HomePlaces().LockFile("PlugInData"));
  {
    const CPlugInReportLock lock(0);
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(lock.Busy());
  }
  testing::internal::CaptureStderr();
  const ZRESULT appended = AppendPlugInReport("Tessel", "wood", 7, folder_);
  const std::string appendSaid = testing::internal::GetCapturedStderr();
  ASSERT_EQ(appended, 0);
  EXPECT_NE(appendSaid.find("this report is kept apart"), std::string::npos) << appendSaid;
  EXPECT_FALSE(std::filesystem::exists(FilePath()));  // no shared report is written without the lock
  testing::internal::CaptureStderr();
  const ZRESULT credited = table_.ImportPlugInEarnings();
  const std::string importSaid = testing::internal::GetCapturedStderr();
  EXPECT_EQ(credited, 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 7u);
  EXPECT_NE(importSaid.find("crediting without the lock"), std::string::npos) << importSaid;
}

// Child role: holds the report's lock from the moment ZEPH_HOLD_HELD is
// written until ZEPH_HOLD_RELEASE appears.
TEST(ReportLockChild, DISABLED_HoldTheLock) {
  const char* held = std::getenv("ZEPH_HOLD_HELD");
  const char* release = std::getenv("ZEPH_HOLD_RELEASE");
  ASSERT_TRUE(held != nullptr && release != nullptr && ParentsHome::Handed());
  const ParentsHome home;
  const CPlugInReportLock lock;
  ASSERT_TRUE(lock.Held());
  std::ofstream(held) << "held";
  ASSERT_TRUE(testutil::WaitUntil(60000, [release] { return std::filesystem::exists(release); }));
}

// A report another program keeps locked longer than the island waits on
// its window thread is left as it is, and paid once when the lock goes.
TEST_F(PlugInEarnings, AReportLockedPastTheIslandsWaitIsCreditedLaterOnce) {
  ASSERT_EQ(AppendPlugInReport("Tessel", "wood", 7, folder_), 0);
  const std::string before = ReadBytes(FilePath());
  const std::string held = home_.path() + "/held", release = home_.path() + "/release";
  testutil::EnvVar heldVar("ZEPH_HOLD_HELD", held.c_str()), releaseVar("ZEPH_HOLD_RELEASE", release.c_str());
  const HomeForChildren handed;
  std::unique_ptr<plat::ChildProcess> holder = testutil::StartChildRole("ReportLockChild.DISABLED_HoldTheLock");
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return std::filesystem::exists(held); })) << "the lock was not taken";

  EXPECT_NE(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 0u);
  EXPECT_EQ(ReadBytes(FilePath()), before);
  EXPECT_EQ(Value(), FilePath());
  EXPECT_EQ(table_.GetIncomeLines(), nullptr);

  std::ofstream(release) << "release";
  uint32_t code = 1;
  ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return holder->TryWait(&code); })) << "the holder did not end";
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 7u);
  EXPECT_FALSE(std::filesystem::exists(FilePath()));
  EXPECT_NE(table_.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table_.FindByName("wood")->count, 7u);
}

TEST_F(Resources, CountersTakeTheirLayoutAnswerTapsAndCanBeRemoved) {
  // Two counters side by side; a third layout entry has no good to take it.
  const ZCounterLayout layout[3] = {
      {{0, 0, 24, 24}, {26, 4, 80, 20}, {0, 0, 79, 24}},
      {{80, 0, 104, 24}, {106, 4, 160, 20}, {80, 0, 159, 24}},
      {{160, 0, 184, 24}, {186, 4, 240, 20}, {160, 0, 239, 24}},
  };
  EXPECT_EQ(table_.SetLayout(layout, 3), 1);
  EXPECT_EQ(table_.GetAt(1)->layout.icon.left, 80);
  EXPECT_EQ(table_.GetAt(2)->layout.icon.left, 160);
  EXPECT_EQ(table_.GetAt(3)->layout.icon.left, 0);  // the fourth good: no entry for it
  EXPECT_EQ(table_.HitTest(79, 24), table_.FindByName("gold"));  // edges count
  EXPECT_EQ(table_.HitTest(80, 0), table_.FindByName("wood"));
  EXPECT_EQ(table_.HitTest(50, 25), nullptr);
  // The count text goes to its rectangle; without icons only the text shows.
  EXPECT_EQ(table_.RemoveById(4), 1);  // the one good without a place
  ASSERT_EQ(EnsureDefaultFont(), Z_OK);
  CImageSurface target(240, 40);
  plat::FillRect(target, nullptr, 0);
  table_.FindByName("gold")->count = 12345;
  table_.DrawCounters(target, 0, 10, nullptr);
  EXPECT_TRUE(table_.FindByName("gold")->UpdateCountText() == u"12K");
  int lit = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 240; ++x) lit += target.GetPixel(x, y) != 0;
  EXPECT_GT(lit, 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 26; ++x) EXPECT_EQ(target.GetPixel(x, y), 0) << x << "," << y;
  EXPECT_EQ(table_.RemoveByName("wood"), 1);
  EXPECT_EQ(table_.RemoveByName("wood"), 0);
  EXPECT_EQ(table_.RemoveById(3), 1);
  EXPECT_EQ(table_.RemoveById(3), 0);
  EXPECT_EQ(table_.GetCount(), 1);
  DestroyDefaultFont();
}

}  // namespace
