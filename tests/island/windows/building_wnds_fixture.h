// Fixtures of the building dialogs' tests: small gui sections for the four
// windows and their boxes, two goods, a world (model only) and a made-up
// building that records what the windows ask of it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "framework/ui/message_box.h"
#include "island/core/island_world.h"
#include "island/core/map_item.h"
#include "tests/island/windows/dialog_fixture.h"

namespace bwtest {

constexpr uint32_t kImage = 5301;     // 40 × 20, one frame
constexpr uint32_t kBar = 5302;       // 8 × 8, six frames (three bands)
constexpr uint32_t kPicture = 5303;   // 30 × 30

inline std::vector<testutil::PackItem> Images() {
  return {wndtest::Item(kImage, wndtest::StripEbm(40, 20, {0x07E0})),
          wndtest::Item(kBar, wndtest::StripEbm(8, 8, {0xF800, 0xF810, 0xFFE0, 0xFFF0, 0x07E0, 0x07F0})),
          wndtest::Item(kPicture, wndtest::StripEbm(30, 30, {0x001F}))};
}

// A button section at x, y (40 × 20) with three looks.
inline std::string Button(const char* name, int x, int y) {
  return std::string("[") + name + "]\nrect=" + std::to_string(x) + " " + std::to_string(y) +
         " 40 20\nrel_ID=5301\npres_ID=5301\ndis_ID=5301\nimage=5301\nimage_rect=" + std::to_string(x) + " " +
         std::to_string(y + 20) + " 40 4\n";
}

// Every window covers the screen; the buttons sit at their own places
// (TapAt below), the rows below y = 300, 30 pixels apart, their earn buttons
// at x = 300.
inline std::string Gui() {
  const std::string rows =
      "rep_item_rect=0 0 400 30\nrep_item_ico_rect=0 0 20 20\nrep_item_text_rect=30 0 100 20\n"
      "rep_item_btn_rect=300 0 40 20\n";
  const std::string box = "image=5301\ntext_rect=0 0 40 20\n";
  return "[repair_wnd]\nrect=0 0 480 640\nheader_rect=0 0 480 30\ntext_rect=0 300 400 200\n"
         "orientation_rect=10 40 30 30\nenergy_rect=100 100 200 10\nenergy_text_rect=100 80 200 20\n"
         "energy_back=5301\nenergy_img=5302\nslider_rect=90 120 220 20\nslider_rel=5301\nslider_pr=5301\n"
         "rep_scroll_rect=0 300 480 300\nget_scroll_rect=0 300 480 300\n" +
         rows + "get_item_rect=0 0 400 30\nget_item_ico_rect=0 0 20 20\nget_item_text_rect=30 0 100 20\n"
                "get_item_btn_rect=300 0 40 20\n" +
         Button("repair_wnd_exit_btn", 440, 0) + Button("repair_wnd_i_btn", 0, 40) + Button("repair_wnd_rep_btn", 50, 40) +
         Button("repair_wnd_del_btn", 100, 40) + Button("repair_wnd_repair_btn", 100, 600) +
         Button("repair_wnd_destroy_btn", 200, 600) + "[repair_wnd_get_res_img]\nimage=5301\nimage_rect=0 280 40 20\n" +
         Button("building_wnd_earn_btn", 0, 0) + Button("building_wnd_info_scr_up_btn", 420, 300) +
         Button("building_wnd_info_scr_down_btn", 420, 500) +
         "[build_stat_wnd]\nrect=0 0 480 640\nheader_rect=0 0 480 30\ntext_rect=0 300 400 200\n"
         "orientation_rect=10 40 30 30\nrate_rect=100 100 200 10\nrate_back=5301\nrate_img=5301\n"
         "rate_text_rect=100 80 200 20\nbuild_scroll_rect=0 300 480 300\n" +
         Button("build_stat_wnd_exit_btn", 440, 0) + Button("build_stat_wnd_i_btn", 0, 40) +
         Button("build_stat_wnd_b_btn", 50, 40) + Button("build_stat_wnd_b_rep_btn", 50, 40) +
         Button("build_stat_wnd_destroy_btn", 200, 600) +
         "[build_stat_wnd_state]\nbuild_item_rect=0 0 400 30\nbuild_item_text_rect=30 0 200 20\n"
         "build_item_btn_rect=0 0 20 20\nrel_ID=5301\npres_ID=5301\ndis_ID=5301\n"
         "[building_wnd]\nrect=0 0 480 640\nheader_rect=0 0 480 30\ntext_rect=0 300 400 200\n"
         "orientation_rect=10 40 30 30\nres_scroll_rect=0 300 480 300\nres_item_rect=0 0 400 30\n"
         "res_item_ico_rect=0 0 20 20\nres_item_text_rect=30 0 100 20\nres_item_btn_rect=300 0 40 20\n" +
         Button("building_wnd_exit_btn", 440, 0) + Button("building_wnd_i_btn", 0, 40) +
         Button("building_wnd_b_btn", 50, 40) + Button("building_wnd_rot_left_btn", 150, 40) +
         Button("building_wnd_rot_right_btn", 200, 40) + Button("building_wnd_build_btn", 100, 600) +
         Button("building_wnd_ok_btn", 200, 600) + Button("building_wnd_cancel_btn", 300, 600) +
         "[rep_all_wnd]\nrect=0 0 480 640\nheader_rect=0 0 480 30\ntext_rect=0 300 400 200\nicon_image=5303\n"
         "orientation_rect=10 40 30 30\nrep_scroll_rect=0 300 480 300\n" +
         rows + Button("rep_all_wnd_exit_btn", 440, 0) + Button("rep_all_wnd_i_btn", 0, 40) +
         Button("rep_all_wnd_rep_btn", 50, 40) + Button("rep_all_wnd_repall_btn", 100, 600) +
         "[message_box_info]\n" + box + "[message_box_info3]\n" + box + "[message_box_qerry]\n" + box;
}

// The middle of a 40 × 20 button at x, y; of row i's earn button.
inline ZPoint ButtonPoint(int x, int y) { return ZPoint{x + 20, y + 10}; }
inline ZPoint EarnPoint(int row) { return ZPoint{320, 300 + 30 * row + 10}; }

// Gold (id 1, 500, earned by the mini-games) and wood (id 2, 100, not
// earned: "Plant trees!"), both giving back half of a destroyed building.
inline const char* Goods() {
  return "[res_gold]\nID=1\ncount=500\nname=gold\nbuild_wnd=5301\ndestroy_return_rate=0.5\ncan_earn_res=1\n"
         "[res_wood]\nID=2\ncount=100\nname=wood\nbuild_wnd=5301\ndestroy_return_rate=0.5\n"
         "res_earn_msg=Plant trees!\n";
}

// A building of made-up data: what the windows read, and what they ask of it.
class FakeBuilding : public CMapItem {
 public:
  FakeBuilding() {
    m_nKind = kItemBuilding;
    CurItemState = kStateWorking;
    m_dEnergyCostFactor = 1.0;
    m_Rect = ZItemRect{0, 90, 19, 107};
  }
  ~FakeBuilding() override {
    for (ZItemResource* r : costs) delete r;
  }
  const CItemResourceList* GetResourceList() const override { return &costs; }
  ZRESULT HitTest(int, int) override { return 0; }
  ZRESULT StartRepair(double target) override {
    repairedTo = target;
    CurItemState = kStateRepair;
    return 0;
  }
  int StartDestroy() override {
    ++destroyed;
    return 1;
  }
  // A cost: `build` of a good, given back at `rate` (0: the good's rate).
  void Cost(const char* name, uint32_t build, double rate = 0.0) {
    auto* r = new ZItemResource;
    std::snprintf(r->name, sizeof r->name, "%s", name);
    if (CIslandWorld* world = CIslandWorld::Current()) world->GetResources().FindByName(name, &r->id);
    r->build = build;
    r->return_rate = rate;
    costs.Add(r);
  }

  CItemResourceList costs;
  double repairedTo = -1.0;
  int destroyed = 0;
};

// The dialogs' world: the gui above, the goods, a world with the goods,
// and a tower (not on the grid) whose energy gives the tower level.
class BuildingDialogs : public ::testing::Test {
 protected:
  BuildingDialogs()
      : env_(Gui(), "", Images()), goods_(Goods(), &AddonStore()), world_(std::make_unique<CIslandWorld>()) {
    CResourceTable& table = world_->GetResources();
    table.AddDefinition(AddonStore().FindSection("res_gold"));
    table.AddDefinition(AddonStore().FindSection("res_wood"));
    tower_.interaction_level = 1;
    for (int step : {10, 25, 45}) tower_.fixed_repair_step.Add(step);
    SetTowerLevel(0);
    world_->SetFixedItems(nullptr, &tower_);
  }
  ~BuildingDialogs() override {
    CBaseWnd::FlushDeferredDeletes();
    world_.reset();
  }

  // Level 0 below 10, 1 below 25, 2 below 45.
  void SetTowerLevel(int level) { tower_.m_dEnergy = level == 0 ? 5 : level == 1 ? 15 : 30; }
  CResource& Gold() { return *world_->GetResources().FindByName("gold"); }
  CResource& Wood() { return *world_->GetResources().FindByName("wood"); }

  // Places a made-up building on the grid (the world owns it).
  FakeBuilding* Place(int state = kStateWorking, double energy = 50.0) {
    auto* b = new FakeBuilding;
    b->CurItemState = state;
    b->m_dEnergy = energy;
    EXPECT_EQ(world_->PlaceItem(b), 0);
    return b;
  }
  // A tap on the world where Place puts buildings: the world opens the
  // building's window.
  CBaseWnd* TapBuilding() {
    world_->PenDown(5, 95 + 248, nullptr);
    CBaseWnd* wnd = world_->GetRepairWnd() ? world_->GetRepairWnd() : world_->GetStatusWnd();
    env_.Draw(4);  // past the input pause
    return wnd;
  }
  void Tap(ZPoint pt) { env_.Tap(pt.x, pt.y); }
  void TapAt(int x, int y) { Tap(ButtonPoint(x, y)); }

  // The box on top, or null.
  static CMessageBox* Box() { return dynamic_cast<CMessageBox*>(CBaseWnd::GetModalWnd()); }
  static std::string BoxText() {
    CMessageBox* box = Box();
    return box ? box->Text().m_text.ToUtf8() : std::string();
  }
  // Answers the box on top with OK.
  void AnswerBox() {
    CMessageBox* box = Box();
    ASSERT_NE(box, nullptr);
    CBaseWnd::SendTo(box, kWndMsgClick, reinterpret_cast<intptr_t>(&box->OkButton()), kMsgBoxOkId);
    CBaseWnd::FlushDeferredDeletes();
  }
  void CloseBox() {
    if (Box() != nullptr) AnswerBox();
  }

  wndtest::DialogEnv env_;
  uitest::SectionStore goods_;
  std::unique_ptr<CIslandWorld> world_;
  FakeBuilding tower_;
};

}  // namespace bwtest
