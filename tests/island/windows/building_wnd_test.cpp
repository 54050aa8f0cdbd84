// The building window (choosing, turning and placing a new building) and
// the repair-all window, owned by a recording root as the main menu owns
// them, played with taps.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "island/core/building.h"
#include "island/windows/building_wnd.h"
#include "island/windows/rep_all_wnd.h"
#include "tests/island/windows/building_wnds_fixture.h"

namespace {

using bwtest::BuildingDialogs;
using bwtest::FakeBuilding;

// A building type "bld": 100 gold and 50 wood, orientations 1 (19 wide) and
// 3 (39 wide).
std::string Types(const std::string& extra) {
  // The ground rect of orientation 1 is 19 wide and that of orientation 3 is 39 wide, which the
  // turning test measures on the preview. The costs are 100 gold and 50 wood.
  return "[bld]\ntype=100000\nenergy=100\nground_rect=0 0 19 17\n1_place_state=bld_place\n1_ground_rect=0 0 19 17\n"
         "3_place_state=bld_place\n3_ground_rect=0 0 39 17\n1_build_states=bld_states\n1_build_events=bld_events\n"
         "3_build_states=bld_states\n3_build_events=bld_events\nres_count=2\n1_res_type=gold\n1_res_build=100\n"
         "2_res_type=wood\n2_res_build=50\n1_build_wnd_img=5303\n3_build_wnd_img=5301\ninfo_text=A test hut.\n" +
         extra +
         "[bld_place]\nstateID=1\nstage_level=0\noffset=0 0 19 17\nsprite=0\n"
         "[bld_states]\nstate_count=1\n1=bld_place\n[bld_events]\nevent_count=0\n";
}

// The building types stay loaded into BuildingsStore for the fixture's life, and the recorder
// menu_ is the window's owner.
class BuildingWindow : public BuildingDialogs {
 protected:
  // The owner stands beside the window, as the main menu does (placement
  // disables the owner's input).
  BuildingWindow() : types_(Types(""), &BuildingsStore()) { menu_.Create(2, plat::Rect{0, 0, 1, 1}, &env_.root, 0); }

  // Opens the window on "bld" (with `extra` keys: rotate_types and
  // min_rate_to_build are replaced), owned by the root.
  CBuildingWnd* Open(const std::string& extra = "rotate_types=1 0 3 0\n") {
    // Both keys are removed first, so a key set by an earlier Open in the same test does not carry
    // over.
    CInoSection* type = BuildingsStore().FindSection("bld");
    type->DeleteKey("rotate_types");
    type->DeleteKey("min_rate_to_build");
    // Only the first line of extra is applied, split at its first '='. "min_rate_to_build=2\n"
    // sets min_rate_to_build to "2"; an empty string sets nothing, so no rotate_types key is left.
    const size_t eq = extra.find('=');
    if (eq != std::string::npos)
      type->SetValue(extra.substr(0, eq).c_str(), extra.substr(eq + 1, extra.find('\n') - eq - 1).c_str());
    // The previous window is destroyed before the new one is created under the same root.
    wnd_.reset();
    wnd_ = std::make_unique<CBuildingWnd>();
    EXPECT_EQ(wnd_->Create(kBuildSideWndId, plat::Rect{}, &env_.root, 0, BuildingsStore().FindSection("bld"),
                           world_.get()),
              Z_OK);
    // Notes the window sends its owner, such as close requests, land in the recorder.
    wnd_->m_pOwner = &menu_;
    env_.Draw(4);
    return wnd_.get();
  }
  std::vector<wndtest::Note> Received(uint32_t type) const {
    std::vector<wndtest::Note> out;
    for (const wndtest::Note& n : menu_.notes)
      if (n.type == type) out.push_back(n);
    return out;
  }
  int CloseRequests() const {
    int n = 0;
    // A close request is a click note whose first value is kCloseValue.
    for (const wndtest::Note& note : Received(kWndMsgClick)) n += note.a == CBuildingWnd::kCloseValue;
    return n;
  }
  int Boxes() const {
    int n = 0;
    // Message boxes open as children of the root, so counting them there tells how many boxes a
    // tap raised.
    for (CBaseWnd* child : env_.root.m_children) n += dynamic_cast<CMessageBox*>(child) != nullptr;
    return n;
  }

  wndtest::RecorderWnd menu_;
  uitest::SectionStore types_;
  std::unique_ptr<CBuildingWnd> wnd_;
};

TEST_F(BuildingWindow, OpensOnTheBuildPageWithACostRowPerGood) {
  CBuildingWnd* wnd = Open();
  EXPECT_EQ(wnd->GetPage(), CBuildingWnd::kBuildPage);
  EXPECT_NE(CBaseWnd::GetModalWnd(), wnd);  // taps must reach the world
  ASSERT_EQ(wnd->CostRows().Rows().size(), 2u);
  // There is one row per res_count entry, each showing that good's res_build amount.
  EXPECT_EQ(wnd->CostRows().Rows()[0].text->m_text, CWideString(u"100"));
  EXPECT_EQ(wnd->CostRows().Rows()[1].text->m_text, CWideString(u"50"));
  EXPECT_EQ(wnd->GetPicture()->m_nImageId, bwtest::kPicture);
  // No preview exists until Build is tapped.
  EXPECT_EQ(world_->GetPreview(), nullptr);
}

TEST_F(BuildingWindow, TheRankBoxSaysWhatRankIsNeeded) {
  // Tower level 1 is below the required rank of 2.
  SetTowerLevel(1);
  CBuildingWnd* wnd = Open("min_rate_to_build=2\n");
  TapAt(100, 600);  // build
  EXPECT_EQ(BoxText(), "\\n \\n You need at least\\n 2 rank to build this!");
  EXPECT_EQ(wnd->GetPage(), CBuildingWnd::kBuildPage);
  EXPECT_EQ(world_->GetPreview(), nullptr);
}

TEST_F(BuildingWindow, TwoShortGoodsGiveOneBox) {
  // Gold drops from 500 to 50 and wood from 100 to 10, both under the costs of 100 and 50, yet
  // only one box opens.
  Gold().Spend(450);
  Wood().Spend(90);
  CBuildingWnd* wnd = Open();
  TapAt(100, 600);
  EXPECT_EQ(Boxes(), 1);
  EXPECT_EQ(BoxText(), "\\n \\n Not enough resources!");
  EXPECT_EQ(wnd->GetPage(), CBuildingWnd::kBuildPage);
}

TEST_F(BuildingWindow, RotateTypesAreThePositiveValuesAndTurnBothWays) {
  struct Case {
    const char* key;
    std::vector<int> types;
  } cases[] = {{"rotate_types=1 0 3 0\n", {1, 3}}, {"", {1}}, {"rotate_types=0 2 0 0\n", {2}}};
  for (const Case& c : cases) {
    CBuildingWnd* wnd = Open(c.key);
    // Only positive rotate_types values are kept, in order; with no key the type list is just 1.
    EXPECT_EQ(wnd->GetRotateTypes(), c.types) << c.key;
    // Both turn buttons show only when there are at least two types to turn between.
    const bool turns = c.types.size() >= 2;
    EXPECT_EQ(wnd->RotateLeft().m_bVisible != 0, turns) << c.key;
    EXPECT_EQ(wnd->RotateRight().m_bVisible != 0, turns) << c.key;
  }
  CBuildingWnd* wnd = Open();
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    TapAt(200, 40);  // right
    seen.push_back(wnd->GetRotateType());
  }
  TapAt(150, 40);  // left
  seen.push_back(wnd->GetRotateType());
  // Right from 1 goes to 3 and wraps back to 1; left from 3 also reaches 1.
  EXPECT_EQ(seen, (std::vector<int>{3, 1, 3, 1}));
  EXPECT_EQ(wnd->GetPicture()->m_nImageId, bwtest::kPicture);
}

TEST_F(BuildingWindow, TurningOnlyTurnsThePreviewOnceItIsPlaced) {
  CBuildingWnd* wnd = Open();
  // Turning before Build changes only the picture. The second turn brings the type back to 1, so
  // the placed preview is 19 wide.
  TapAt(200, 40);  // before Build: the picture only
  EXPECT_EQ(world_->GetPreview(), nullptr);
  TapAt(200, 40);
  TapAt(100, 600);  // build
  EXPECT_EQ(wnd->GetPage(), CBuildingWnd::kPlacePage);
  ASSERT_NE(world_->GetPreview(), nullptr);
  EXPECT_EQ(world_->GetPreview(), wnd->GetPreview());
  EXPECT_FALSE(menu_.m_bInputEnabled);  // the owner waits for the placement
  const ZItemRect before = wnd->GetPreview()->m_Rect;
  EXPECT_EQ(before.right - before.left, 19);
  // On the info page, a turn still turns the preview, where it stands.
  TapAt(0, 40);
  EXPECT_EQ(wnd->GetPage(), CBuildingWnd::kInfoPage);
  TapAt(200, 40);
  const ZItemRect after = wnd->GetPreview()->m_Rect;
  // Turned to orientation 3, the preview is 39 wide and keeps its top left corner.
  EXPECT_EQ(after.right - after.left, 39);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  // x = 50 goes back to the place page.
  TapAt(50, 40);
  EXPECT_EQ(wnd->GetPage(), CBuildingWnd::kPlacePage);
}

TEST_F(BuildingWindow, ExitDuringPlacementTakesThePreviewAwayAndSpendsNothing) {
  for (int button : {440, 300}) {  // exit, cancel
    CBuildingWnd* wnd = Open();
    TapAt(100, 600);
    ASSERT_NE(world_->GetPreview(), nullptr);
    // Exit at 440 0 and cancel at 300 600 both end placement the same way.
    button == 440 ? TapAt(440, 0) : TapAt(300, 600);
    EXPECT_EQ(world_->GetPreview(), nullptr);
    EXPECT_EQ(wnd->GetPreview(), nullptr);
    // Gold started at 500, so nothing was paid.
    EXPECT_EQ(Gold().count, 500u);
    EXPECT_EQ(CloseRequests(), 1);
    // Clears the notes and gives the owner its input back, so the second round starts as the first
    // did.
    menu_.notes.clear();
    menu_.m_bInputEnabled = 1;
  }
}

TEST_F(BuildingWindow, OkPlacesPaysAndAsksToClose) {
  CBuildingWnd* wnd = Open();
  TapAt(100, 600);
  CBuilding* preview = wnd->GetPreview();
  ASSERT_NE(preview, nullptr);
  const int items = world_->GetItems().GetSize();
  // OK at 200 600 puts the preview into the world as an item and pays for it: 500 - 100 = 400 gold
  // and 100 - 50 = 50 wood.
  TapAt(200, 600);  // OK
  EXPECT_EQ(world_->GetItems().GetSize(), items + 1);
  EXPECT_EQ(world_->ContainsItem(preview), 1);
  EXPECT_EQ(wnd->GetPreview(), nullptr);
  EXPECT_EQ(world_->GetPreview(), nullptr);
  EXPECT_EQ(Gold().count, 400u);
  EXPECT_EQ(Wood().count, 50u);
  EXPECT_EQ(CloseRequests(), 1);
  // The window goes; the building stays.
  wnd_.reset();
  EXPECT_EQ(world_->ContainsItem(preview), 1);
}

TEST_F(BuildingWindow, OkChecksTheStocksAgainAndATakenSpotIsRefused) {
  CBuildingWnd* wnd = Open();
  TapAt(100, 600);
  const int items = world_->GetItems().GetSize();
  // Gold spent meanwhile: the building does not come cheaper.
  Gold().Spend(450);
  // OK checks the stocks again: 50 gold is short of 100, so nothing is placed or paid.
  TapAt(200, 600);
  EXPECT_EQ(BoxText(), "\\n \\n Not enough resources!");
  CloseBox();
  EXPECT_EQ(world_->GetItems().GetSize(), items);
  EXPECT_EQ(Gold().count, 50u);
  // Gold is put back to 500 before the spot test.
  Gold().Add(450);
  // The preview stands where nothing may be built.
  ASSERT_EQ(world_->SetCellFlags(wnd->GetPreview()->m_Rect, 0), 0);
  TapAt(200, 600);
  EXPECT_EQ(BoxText(), "\\n \\n Can't place here!");
  CloseBox();
  EXPECT_EQ(world_->GetItems().GetSize(), items);
  // After a refusal, the window stays on the place page with its preview still in the world and
  // sends no close request.
  EXPECT_EQ(wnd->GetPage(), CBuildingWnd::kPlacePage);
  EXPECT_EQ(world_->GetPreview(), wnd->GetPreview());
  EXPECT_EQ(Gold().count, 500u);
  EXPECT_EQ(CloseRequests(), 0);
}

TEST_F(BuildingWindow, EarnButtonsFollowTheStocksAndAskForTheEarnWindow) {
  CBuildingWnd* wnd = Open();
  // The earn button stays disabled while the stock, 500 gold, covers the cost of 100.
  EXPECT_EQ(wnd->CostRows().Rows()[0].button->GetState(), kButtonDisabled);
  Gold().Spend(450);
  // Gold at 50 no longer covers 100; the rows are brought up to date within 46 ticks.
  env_.Tick(46);
  EXPECT_EQ(wnd->CostRows().Rows()[0].button->GetState(), kButtonReleased);
  Tap(bwtest::EarnPoint(0));
  // The earn request goes to the owner, carrying the resource's address.
  const std::vector<wndtest::Note> asks = Received(WM_EARN_RESOURCE);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].p, reinterpret_cast<intptr_t>(&Gold()));
  // Wood at 10 is short too, and its earn button shows a box.
  Wood().Spend(90);
  env_.Tick(46);
  Tap(bwtest::EarnPoint(1));
  EXPECT_EQ(BoxText(), "Plant trees!");
}

TEST_F(BuildingWindow, OpensFromATypeNameOfEitherStore) {
  // A terrain type loaded into the second store.
  uitest::SectionStore terrain("[pebble]\ntype=100002\nground_rect=0 0 9 8\n1_place_state=none\n", &TerrainStore());
  // FindType looks in both stores and returns null when neither has the name.
  EXPECT_EQ(CBuildingWnd::FindType("bld"), BuildingsStore().FindSection("bld"));
  EXPECT_EQ(CBuildingWnd::FindType("pebble"), TerrainStore().FindSection("pebble"));
  EXPECT_EQ(CBuildingWnd::FindType("nothing"), nullptr);
  // Open parents the window to the root set here.
  CBaseWnd::SetRootWnd(&env_.root);
  CBuildingWnd* wnd = CBuildingWnd::Open(CBuildingWnd::FindType("pebble"), world_.get(), &menu_);
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(wnd->m_pParent, &env_.root);
  EXPECT_EQ(wnd->m_nId, kBuildSideWndId);
  // The caller owns the window that Open returns.
  delete wnd;
  // A null type opens nothing.
  EXPECT_EQ(CBuildingWnd::Open(nullptr, world_.get(), &env_.root), nullptr);
}

// ------------------------------------------------------------- repair all

class RepairAll : public BuildingDialogs {
 protected:
  CRepAllWnd* Open() {
    wnd_ = std::make_unique<CRepAllWnd>();
    EXPECT_EQ(wnd_->Create(kBuildSideWndId, plat::Rect{}, &env_.root, 0, world_.get()), Z_OK);
    // Here the root records the notes, so close requests are read from env_.
    wnd_->m_pOwner = &env_.root;
    env_.Draw(4);
    return wnd_.get();
  }
  int CloseRequests() const {
    int n = 0;
    for (const wndtest::Note& note : env_.Received(kWndMsgClick)) n += note.a == CRepAllWnd::kCloseValue;
    return n;
  }
  std::unique_ptr<CRepAllWnd> wnd_;
};

TEST_F(RepairAll, WithNothingToRepairTheButtonDoesNothing) {
  // A working building placed at 100 costs nothing to repair. Both goods' rows read 0, with
  // disabled buttons.
  Place(kStateWorking, 100)->Cost("gold", 100);
  CRepAllWnd* wnd = Open();
  ASSERT_EQ(wnd->Rows().Rows().size(), 2u);
  for (const ZResourceRow& row : wnd->Rows().Rows()) {
    EXPECT_EQ(row.text->m_text, CWideString(u"0"));
    EXPECT_EQ(row.button->GetState(), kButtonDisabled);
  }
  // With nothing to repair, the tap neither closes the window nor opens a box.
  TapAt(100, 600);
  EXPECT_EQ(CloseRequests(), 0);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
}

TEST_F(RepairAll, OneShortGoodStopsEverything) {
  // Placed at 50, the repair costs half: 50 gold and 200 wood.
  FakeBuilding* b = Place(kStateWorking, 50);
  b->Cost("gold", 100);
  b->Cost("wood", 400);  // 200 of 100
  Open();
  TapAt(100, 600);
  EXPECT_EQ(BoxText(), "\\n \\n Not enough resources!");
  CloseBox();
  // Neither good is spent when one is short.
  EXPECT_EQ(Gold().count, 500u);
  EXPECT_EQ(Wood().count, 100u);
  // repairedTo stays negative when no repair happened.
  EXPECT_LT(b->repairedTo, 0);
  EXPECT_EQ(CloseRequests(), 0);
}

TEST_F(RepairAll, RepairsEveryWorkingBuildingButArtefactsAndCountsNewOnesAtTheRefresh) {
  FakeBuilding* worn = Place(kStateWorking, 50);
  worn->Cost("gold", 100);  // 50
  CRepAllWnd* wnd = Open();
  // Worn to 50, the 100 gold cost becomes 50.
  EXPECT_EQ(wnd->Rows().Rows()[0].text->m_text, CWideString(u"50"));
  // Another one starts working (no limits apply), and an artefact wears.
  auto* other = new FakeBuilding;
  other->m_Rect = ZItemRect{100, 90, 119, 107};
  other->CurItemState = kStateBuilding;
  // With energy 20, the cost will be 80 of 100 once the building works.
  other->m_dEnergy = 20;
  other->Cost("gold", 100);  // 80 once it works
  other->min_repair_happiness.Add(1000000);
  ASSERT_EQ(world_->PlaceItem(other), 0);
  auto* artefact = new FakeBuilding;
  artefact->m_Rect = ZItemRect{200, 90, 219, 107};
  // interaction_level 1 makes this the artefact, which the total leaves out although it is worn to
  // 10.
  artefact->interaction_level = 1;
  artefact->m_dEnergy = 10;
  artefact->Cost("gold", 100);
  ASSERT_EQ(world_->PlaceItem(artefact), 0);
  // It becomes working only after the window opened, so it is counted at the next refresh.
  other->CurItemState = kStateWorking;
  // After 31 ticks the row shows 50 + 80 = 130.
  env_.Tick(31);
  EXPECT_EQ(wnd->Rows().Rows()[0].text->m_text, CWideString(u"130"));
  TapAt(100, 600);
  // 500 - 130 = 370 gold.
  EXPECT_EQ(Gold().count, 370u);
  EXPECT_DOUBLE_EQ(worn->repairedTo, 100);
  EXPECT_DOUBLE_EQ(other->repairedTo, 100);
  // The artefact is not repaired.
  EXPECT_LT(artefact->repairedTo, 0);
  EXPECT_EQ(CloseRequests(), 1);
}

}  // namespace
