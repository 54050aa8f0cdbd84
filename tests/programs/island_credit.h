// What the island makes of a mini-game run: its catalogue entry among the
// island's addon packages, and the report credited exactly once.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/core/data_seed.h"
#include "framework/core/ino_file.h"
#include "framework/core/package_loader.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/core/typed_values.h"
#include "island/core/resources.h"
#include "platform/system/temp_home.h"
#include "platform/system/text.h"
#include "program_home.h"
#include "run_program.h"

namespace zeph_test {

// The catalogue section "zeph_game" whose "game_exe" is `exe`, or null.
inline const CInoSection* CatalogueEntry(const std::string& exe) {
  for (int i = 0; i < AddonStore().GetSectionCount(); ++i) {
    const CInoSection* s = AddonStore().GetSection(i);
    if (s == nullptr || std::string(s->GetName()) != "zeph_game") continue;
    const char* value = s->FindValue("game_exe");
    if (value != nullptr && exe == value) return s;
  }
  return nullptr;
}

// With the island's packages (in the current suite home): the game's entry
// pays `resource` and its picture is there; the pending report adds `points`
// of it once, a second import finds nothing.
inline void ExpectCreditedOnce(const std::string& exe, const char* resource, int points) {
  ResetAllStores();
  ASSERT_EQ(SeedDataRegistry(DataDir()).result, Z_OK);
  CResPackList packs;
  LoadRegisteredPackages(u"SOFTWARE\\Varnholt\\Zephyrholms VGA", packs);
  const CInoSection* entry = CatalogueEntry(exe);
  ASSERT_NE(entry, nullptr) << exe;
  EXPECT_TRUE(TextEqualsNoCase(entry->FindValue("type"), "ZEPHGAME"));
  EXPECT_STREQ(entry->FindValue("1_res_name"), resource);
  EXPECT_NE(packs.FindPack(entry->GetUInt("earn_wnd_img", 0)), nullptr);
  CResourceTable table;
  ASSERT_EQ(table.LoadDefinitions(AddonStore().FindSection("main_gameres"), &AddonStore()), 0);
  const uint32_t before = table.FindByName(resource)->count;
  ASSERT_EQ(table.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table.FindByName(resource)->count, before + static_cast<uint32_t>(points));
  EXPECT_NE(table.ImportPlugInEarnings(), 0);  // credited once
  EXPECT_EQ(table.FindByName(resource)->count, before + static_cast<uint32_t>(points));
  ResetAllStores();
}

// This process as another program of the runner's home: the same suite
// home and runtime folder, so the same registry and locks, while it lives.
class InTheRunnersHome {
 public:
  explicit InTheRunnersHome(const ProgramRunner& runner)
      : home_("ZEPHYRHOLMS_HOME", runner.Home().c_str()), runtime_("XDG_RUNTIME_DIR", runner.Runtime().c_str()) {}

 private:
  testutil::EnvVar home_, runtime_;
};

// The island's goods, defined by its packages (in the current suite home),
// as its import credits them.
class IslandGoods {
 public:
  IslandGoods() {
    ResetAllStores();
    EXPECT_EQ(SeedDataRegistry(DataDir()).result, Z_OK);
    LoadRegisteredPackages(u"SOFTWARE\\Varnholt\\Zephyrholms VGA", packs_);
    EXPECT_EQ(table_.LoadDefinitions(AddonStore().FindSection("main_gameres"), &AddonStore()), 0);
  }
  ~IslandGoods() { ResetAllStores(); }
  IslandGoods(const IslandGoods&) = delete;
  IslandGoods& operator=(const IslandGoods&) = delete;
  CResourceTable& Table() { return table_; }
  // One import: the wood it credits; -1 when it found nothing to credit.
  int ImportWood() {
    const uint32_t before = table_.FindByName("wood")->count;
    if (table_.ImportPlugInEarnings() != 0) return -1;
    return static_cast<int>(table_.FindByName("wood")->count - before);
  }

 private:
  CResPackList packs_;
  CResourceTable table_;
};

// Runs the stand-in mini-game (tests/programs/stub_minigame) from the
// program folder `folder` of the runner's home: it pays `amount` wood (none
// for 0), with the extra environment `env`.
inline ProgramRun EarnWood(ProgramRunner& runner, const std::string& folder, int amount, const std::string& env = "") {
  return runner.Run(TestProgram("zeph_stub_minigame"), "", "",
                    "ZEPH_STUB_FOLDER=" + folder + " ZEPH_STUB_EARN=" + std::to_string(amount) + " " + env);
}

// The wood the island of the runner's home credits at one import (run here
// as the island runs it); -1 when it finds nothing.
inline int ImportWoodIn(const ProgramRunner& runner) {
  const InTheRunnersHome here(runner);
  IslandGoods island;
  return island.ImportWood();
}

// Moves the game clock of a saved island (its "game_physics" section) to
// `seconds`. Whether the file was rewritten.
inline bool SetSavedGameTime(const std::string& settings, uint32_t seconds) {
  // A loaded file is changed through a writable copy of its sections.
  CInoFile loaded, f;
  loaded.SetScramble(1);
  const std::u16string path = plat::Utf8ToUtf16(settings);
  if (loaded.LoadFile(path.c_str()) < 0) return false;
  const int doc = f.CopyFrom(loaded);
  CInoSection* physics = doc >= 0 ? f.FindSection("game_physics") : nullptr;
  if (physics == nullptr) return false;
  physics->DeleteKey("cur_time_sec");
  return physics->SetUInt("cur_time_sec", seconds) == 1 && f.SaveDocument(doc, path.c_str()) == 1;
}

}  // namespace zeph_test
