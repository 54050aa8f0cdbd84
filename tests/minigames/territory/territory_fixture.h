// Shared set-up of the territory tests: the built packages of the game
// registered and their descriptions loaded into the stores (as the program
// does at start-up), a seeded generator, and helpers to build level stores
// from description text and to drive a field tick by tick.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/app/sound_object.h"
#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/core/typed_values.h"
#include "framework/ui/base_wnd.h"
#include "minigames/territory/cutter.h"
#include "minigames/territory/game_field.h"
#include "platform/system/random.h"
#include "platform/system/text.h"
#include "tools/ino_compiler.h"

namespace territory_test {

inline const std::string kDataDir = std::string(ZEPH_BINARY_DIR) + "/data";

// Registers a package and loads the description texts its description
// names into the declared stores.
inline bool LoadPackage(const std::string& file) {
  std::u16string path = plat::Utf8ToUtf16(kDataDir + "/" + file);
  if (g_ResPackList.AddPack(path.c_str()) < 0) return false;
  CResPack* pack = g_ResPackList.GetPack(g_ResPackList.GetCount() - 1);
  uint32_t lo = 0, hi = 0;
  if (!pack->GetIdRange(&lo, &hi)) return false;
  void* block = nullptr;
  uint32_t size = 0;
  if (!pack->ReadItemById(lo, &block, &size)) return false;
  CInoFile desc;
  if (desc.LoadFromMemory(block, static_cast<int>(size), u"mem") < 0) return false;
  const CInoSection* main = desc.FindSection("main");
  if (main == nullptr) return false;
  const char* type = main->FindValue("type");
  CInoFile* store = GetDescStore(type);
  if (store == nullptr) return false;
  for (int i = 1; i <= main->GetInt("count", 0); ++i) {
    uint32_t id = main->GetUInt(NumberedKey("%d", i).c_str(), 0);
    void* item = nullptr;
    uint32_t itemSize = 0;
    if (!pack->ReadItemById(id, &item, &itemSize)) return false;
    if (store->LoadFromMemory(item, static_cast<int>(itemSize), u"mem") < 0) return false;
  }
  return true;
}

// Loads description text into a store as one document.
inline bool LoadText(CInoFile& store, const std::string& text) {
  ztools::Bytes bytes;
  std::string error;
  if (!ztools::CompileInoText(text, "test.ini", bytes, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  void* block = std::malloc(bytes.size());
  std::memcpy(block, bytes.data(), bytes.size());
  return store.LoadFromMemory(block, static_cast<int>(bytes.size()), u"test") >= 0;
}

// The frame of border lines every test level uses: wood inside
// (21..443, 21..523) of the 464x544 field, removed ground around it.
inline const char* kFrame =
    "fill_start_pnt=0 0\nback_img=1000100\ntexture_img=1000105\n"
    "borders_count=4\nline_1=20 20 444 20\nline_2=444 20 444 524\nline_3=444 524 20 524\nline_4=20 524 20 20\n";

// The enemy lines of a level with only the cutter, at the bottom border.
inline const char* kCutterOnly = "en_1_ID=0x900\nen_1_xy=232 534\n";

// The first and last rows where any cell of the mask has `bit` ({1000, -1}
// when none has).
inline std::pair<int, int> RowsWithBit(const CFieldMask& mask, uint8_t bit) {
  int top = 1000, bottom = -1;
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x)
      if (mask.At(x, y) & bit) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return {top, bottom};
}

// Object sections the tests combine (ids 0x9xx), besides the game's own.
inline const char* kTestObjects = R"(
[[enemy]]
ID=0x900
type=999999
rect=-10 -10 20 20
cut_rect=-10 -10 20 20
aprox_figure=20000
aprox_figure_param=0 0 8 0 0 0 0 0
speed_rand=3 3
move_on=3
process_cur_state=yes
collide=yes
test_fill_flag=0
unbreakable_param=1 5 0 0
line_thick=3
[[enemy]]
ID=0x901
type=100000
rect=-12 -12 24 24
aprox_figure=20000
aprox_figure_param=0 0 10 0 0 0 0 0
speed_rand=0 0
move_on=2
process_cur_state=yes
collide=yes
frames_borders_count=1
b_frame_1=8 11 0 8 8 0 11 -8 8 -11 0 -8 -8 0 -11 8 -8
death_mark_img=1000192
death_mark_img_a=1000193
death_mark_rect=-12 -12 24 24
[[enemy]]
ID=0x902
type=100000
rect=-12 -12 24 24
aprox_figure=20000
aprox_figure_param=0 0 10 0 0 0 0 0
speed_rand=0 0
move_on=2
test_fill_flag=0
process_cur_state=yes
collide=yes
[[enemy]]
ID=0x903
type=600000
rect=-12 -12 24 24
aprox_figure=20000
aprox_figure_param=0 0 11 0 0 0 0 0
speed_rand=0 0
move_on=3
process_cur_state=yes
collide=yes
test_fill_flag=0
prize_type=1
prize_param=2 0 0 0
self_death_timer=1
)";

// A main window that records the commands it receives.
class RecordingWnd : public CBaseWnd {
 public:
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    commands.push_back(type);
    return CBaseWnd::OnMessage(type, p, a);
  }
  int Count(uint32_t type) const { return static_cast<int>(std::count(commands.begin(), commands.end(), type)); }
  std::vector<uint32_t> commands;
};

class TerritoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAllStores();
    DeclareDescStores({DescStoreId::kGui, DescStoreId::kGame, DescStoreId::kSound});
    g_ResPackList.RemoveAll();
    ASSERT_TRUE(LoadPackage("tessel_game.pak")) << "build the zeph_data target";
    ASSERT_TRUE(LoadPackage("tessel_gui.pak"));
    g_pWndPackList = &g_ResPackList;
    g_pSoundPackList = &g_ResPackList;
    plat::SRand(1);
  }
  void TearDown() override {
    field_.reset();
    g_pWndPackList = nullptr;
    g_pSoundPackList = nullptr;
    g_ResPackList.RemoveAll();
    ResetAllStores();
  }

  // A level of the test store: the frame, the given enemy lines
  // ("en_%d_ID=..." and so on, counted by `enemies`) and extra keys; more
  // object sections may come with it.
  CGameField& LoadLevel(const std::string& body, int enemies, int passPercent = 90, const std::string& sections = "") {
    std::string text = std::string(kTestObjects) + sections + "\n[[level]]\ndifficulty=1\nlevel_num=1\npass_percent=" +
                       std::to_string(passPercent) + "\n" + kFrame + "enemy_count=" + std::to_string(enemies) +
                       "\n" + body + "\n";
    EXPECT_TRUE(LoadText(store_, text));
    field_ = std::make_unique<CGameField>();
    EXPECT_EQ(field_->LoadDescription(GameStore().FindSection("game_filed")), Z_OK);
    EXPECT_EQ(field_->LoadLevel(&store_, 1, 1), Z_OK);
    return *field_;
  }
  // The same, stepped until the cutter takes input.
  CGameField& LoadSettled(const std::string& body = kCutterOnly, int enemies = 1) {
    LoadLevel(body, enemies);
    Settle();
    return *field_;
  }
  // Steps until the cutter's input lock has run out.
  void Settle() {
    for (int i = 0; i < 5; ++i) field_->Step();
  }
  // Steps until the predicate holds (at most `limit` ticks); the ticks run.
  template <class P>
  int StepUntil(P done, int limit = 1000) {
    int n = 0;
    while (!done() && n < limit) {
      field_->Step();
      ++n;
    }
    return n;
  }

  CInoFile store_;
  std::unique_ptr<CGameField> field_;
};

}  // namespace territory_test
