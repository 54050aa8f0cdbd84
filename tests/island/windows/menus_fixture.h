// Fixtures of the main menu tests: the pages' and the earn window's gui
// sections over small images (the shipped layout: the pages 368 × 128 at
// the top of their parent, each strip item 30 × 30), the goods and the
// mini-game catalogue in the addon store, building and terrain types.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/stores.h"
#include "island/core/resources.h"
#include "tests/island/core/temp_home.h"
#include "tests/platform/sound/fixtures/sound_data.h"
#include "tests/island/windows/dialog_fixture.h"

namespace menutest {

constexpr uint32_t kBack = 9001;     // 368 × 92
constexpr uint32_t kTabs = 9002;     // 368 × 36
constexpr uint32_t kTabsA = 9003;    // its alpha image
constexpr uint32_t kBtn = 9010;      // 30 × 30, released
constexpr uint32_t kBtnPr = 9011;    // pressed
constexpr uint32_t kBtnDis = 9012;   // disabled
constexpr uint32_t kEarnBack = 9020;
constexpr uint32_t kEntry = 9021;    // 400 × 96
constexpr uint32_t kSep = 9022;      // 400 × 6
constexpr uint32_t kZone = 9023;     // the held look of a zone
constexpr uint32_t kClick = 9030;    // a sound

// Strip items are 30 pixels wide; the island page's strip starts at x 84,
// the other pages' at 28, all at y 42.
constexpr int kItem = 30;
constexpr int kIslandStripX = 84;
constexpr int kStripX = 28;
constexpr int kStripY = 42;

inline std::vector<testutil::PackItem> Images() {
  using wndtest::Item;
  using wndtest::StripEbm;
  return {Item(kBack, StripEbm(368, 92, {0x1111})),
          Item(kTabs, StripEbm(368, 36, {0x2222})),
          Item(kTabsA, uitest::GreyEbm(368, 36, 255)),
          Item(kBtn, StripEbm(kItem, kItem, {0x07E0})),
          Item(kBtnPr, StripEbm(kItem, kItem, {0x001F})),
          Item(kBtnDis, StripEbm(kItem, kItem, {0x8410})),
          Item(kEarnBack, StripEbm(460, 456, {0x3333})),
          Item(kEntry, StripEbm(400, 96, {0x4444})),
          Item(kSep, StripEbm(400, 6, {0x5555})),
          Item(kZone, StripEbm(140, 96, {0xFFE0})),
          Item(kClick, sound_data::MakeWaveMs(20), u"WAV")};
}

// A page's frame section and its buttons, `prefix` "menu_island" etc.
inline std::string PageGui(const std::string& prefix, int stripX, const std::string& extra = "") {
  const std::string view = std::to_string(stripX) + " 42 " + std::to_string(340 - stripX + 2);
  std::string gui = "[" + prefix + "]\nrect=0 0 368 128\ntabs_rect=0 0 368 36\ntabs_sprite=9002\ntabs_sprite_a=9003\n"
                    "back_rect=0 36 368 92\nback_sprite=9001\nscroller_wnd_rect=" + view + " 72\n"
                    "scroller_bar_rect=" + std::to_string(stripX) + " 117 200 8\nbtn_press_sound=9030\n" + extra;
  const char* buttons[] = {"_island_btn", "_games_btn", "_menu_btn"};
  int tabX = 4;
  for (const char* b : buttons) {
    gui += "[" + prefix + b + "]\nrect=" + std::to_string(tabX) + " 2 116 34\npres_ID=9011\n";
    tabX += 122;
  }
  gui += "[" + prefix + "_left_scroll_btn]\nrect=" + std::to_string(stripX - 22) + " 42 20 72\nrel_ID=9010\n";
  gui += "[" + prefix + "_right_scroll_btn]\nrect=344 42 20 72\nrel_ID=9010\n";
  return gui;
}

inline std::string StripButton(const std::string& name) {
  return "[" + name + "]\ndis_ID=9012\nrel_ID=9010\npres_ID=9011\n";
}

inline std::string MenuGui() {
  std::string gui = "[menu_main]\nrect=0 512 368 128\ntabs_sound=9030\n";
  gui += PageGui("menu_island", kIslandStripX,
                 "buildings_active_rect=3 41 58 36\nbuildings_active_color=255 0 0\n"
                 "terrain_active_rect=3 79 58 36\nterrain_active_color=0 255 0\n");
  gui += "[menu_island_buildings_btn]\nrect=4 42 56 34\ndis_ID=9012\nrel_ID=9010\npres_ID=9011\n";
  gui += "[menu_island_terrain_btn]\nrect=4 80 56 34\ndis_ID=9012\nrel_ID=9010\npres_ID=9011\n";
  gui += StripButton("menu_island_rep_all_bil_btn") + StripButton("menu_island_rep_all_ter_btn");
  gui += PageGui("menu_games", kStripX) + StripButton("menu_games_exch_wnd_btn");
  gui += PageGui("menu_menu", kStripX);
  for (const char* b : {"new_game", "intro", "help", "about", "options", "exit"})
    gui += StripButton(std::string("menu_menu_") + b + "_btn");
  gui += R"(
[earn_wnd]
rect=10 52 460 456
back_sprite=9020
header_rect=0 0 390 46
header_image_rect=14 52 400 40
scroller_wnd_rect=14 100 400 300
item_separator_img=9022
more_info_btn_pr=9023
play_btn_pr=9023
[earn_wnd_exit_btn]
rect=414 10 30 30
rel_ID=9010
[message_box_qerry]
image=9001
ok_bnt=box_ok
cancel_bnt=box_cancel
[box_ok]
rect=20 50 30 30
rel_ID=9010
[box_cancel]
rect=300 50 30 30
rel_ID=9010
[about_wnd]
rect=40 100 400 400
back_sprite=9020
header_rect=0 0 400 30
scroller_wnd_rect=10 40 200 100
[about_wnd_ok_btn]
rect=300 350 40 20
rel_ID=9010
)";
  return gui;
}

// The goods: gold (not earned), wood, brick and water (earned), in that order.
inline std::string Goods() {
  std::string s = "[main_gameres]\ncount=4\n1=res_gold\n2=res_wood\n3=res_brick\n4=res_water\n";
  int id = 1;
  for (const char* g : {"gold", "wood", "brick", "water"}) {
    s += std::string("[res_") + g + "]\nID=" + std::to_string(id++) + "\nname=" + g + "\ntitle=" + g +
         "\ncount=10\nmenu_btn=9010\nmenu_btn_pr=9011\nmenu_btn_dis=9012\ncan_earn_res=" +
         (std::string(g) == "gold" ? "0" : "1") + "\n";
  }
  return s;
}

// A catalogue section named `name` of `type` paying the goods given.
inline std::string Game(const std::string& exe, const std::vector<std::pair<std::string, int>>& pays,
                        const std::string& type = "ZEPHGAME", const std::string& name = "zeph_game") {
  std::string s = "[" + name + "]\ntype=" + type + "\nres_count=" + std::to_string(pays.size()) + "\n";
  for (size_t i = 0; i < pays.size(); ++i) {
    s += std::to_string(i + 1) + "_res_name=" + pays[i].first + "\n";
    s += std::to_string(i + 1) + "_res_earn=" + std::to_string(pays[i].second) + "\n";
  }
  s += "earn_wnd_img=9021\nearn_wnd_moreinf_rect=0 0 260 96\nearn_wnd_play_rect=260 0 140 96\ngame_exe=" + exe + "\n";
  return s;
}

// A suite home of its own (the earn window credits the games' reports from
// the registry), made before the windows' environment and gone after it.
struct HomeHolder {
  island_test::TempHome home;
};

// The dialog environment plus the addon store (goods and `catalogue`), the
// buildings and terrain stores, and the goods' table.
class MenuEnv : private HomeHolder, public wndtest::DialogEnv {
 public:
  explicit MenuEnv(const std::string& catalogue = "", const std::string& buildings = "",
                   const std::string& terrain = "", const std::string& gui = MenuGui())
      : DialogEnv(gui, "", Images()) {
    addon_ = std::make_unique<uitest::SectionStore>(Goods() + catalogue, &AddonStore());
    if (!buildings.empty()) buildings_ = std::make_unique<uitest::SectionStore>(buildings, &BuildingsStore());
    if (!terrain.empty()) terrain_ = std::make_unique<uitest::SectionStore>(terrain, &TerrainStore());
    EXPECT_EQ(table.LoadDefinitions(AddonStore().FindSection("main_gameres"), &AddonStore()), 0);
  }

  CResource* Good(const char* name) { return table.FindByName(name); }
  // Draws enough frames for a new dialog to take the pen.
  void Settle() { Draw(4); }

  CResourceTable table;

 private:
  std::unique_ptr<uitest::SectionStore> addon_, buildings_, terrain_;
};

}  // namespace menutest
