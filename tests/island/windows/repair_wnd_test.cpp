// The repair window and the building status window, opened by a tap on a
// building of the world and played with taps; the world deletes them when
// they ask to close (from a button, a slider move, a box answer or a tick).
#include <gtest/gtest.h>

#include <string>

#include "island/windows/build_stat_wnd.h"
#include "island/windows/repair_wnd.h"
#include "tests/island/windows/building_wnds_fixture.h"

namespace {

using bwtest::BuildingDialogs;
using bwtest::FakeBuilding;

// A substring test, since box texts hold several lines.
bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// ------------------------------------------------------------ formulas

TEST(RepairFormulas, AmountsReturnsAndBands) {
  // Repair amounts: a target a fraction below the energy costs nothing (no
  // wrap to 4e9); an artefact always pays past the next thousand.
  struct Amount {
    double target, energy;
    uint32_t build;
    double factor;
    bool artefact;
    uint32_t expected;
  } amounts[] = {
      {100, 50, 200, 1.5, false, 150}, {50, 50.9, 200, 1.0, false, 0}, {100, 100, 200, 1.0, false, 0},
      {50, 50.9, 200, 1.0, true, 1000}, {100, 0, 1000, 1.0, true, 2000}, {60, 50, 100, 1.0, true, 1000},
  };
  // (100 − 50) % of 200 × 1.5 is 150, while a target 0.9 below the energy, or equal to it, gives
  // 0. For an artefact the amount rises to the next thousand above it: 0 and 10 become 1000, and
  // 1000 becomes 2000.
  for (const Amount& c : amounts)
    EXPECT_EQ(CRepairWnd::RepairAmount(c.target, c.energy, c.build, c.factor, c.artefact), c.expected)
        << c.target << " " << c.energy;

  // What a destroy gives back for: above the highest step below the energy,
  // for an artefact at tower level 1 or more.
  CIntArray steps;
  for (int s : {20, 40, 60}) steps.Add(s);
  // The highest step below 50 is 40, so 10 is left. At 15 no step is below, so all 15 counts.
  // Level −1 or no steps return the energy as given.
  EXPECT_DOUBLE_EQ(CRepairWnd::ReturnBase(50, 1, &steps), 10);
  EXPECT_DOUBLE_EQ(CRepairWnd::ReturnBase(15, 2, &steps), 15);
  EXPECT_DOUBLE_EQ(CRepairWnd::ReturnBase(50, -1, &steps), 50);
  EXPECT_DOUBLE_EQ(CRepairWnd::ReturnBase(50, 1, nullptr), 50);

  // Bands: never past the frames the energy image has.
  const int limits[4] = {33, 60, 101, 200};
  struct Band {
    double energy;
    int frames, expected;
  } bands[] = {{20, 6, 0}, {50, 6, 1}, {100, 6, 2}, {100, 4, 1}, {80, 2, 0}, {80, 0, 0}, {300, 8, 0}};
  // 20 is below 33, so band 0, and 50 gives band 1. 100 gives band 2 with 6 frames, but 1 with 4
  // frames and 0 with 2. No frames gives 0, and 300, past every limit, also gives 0.
  for (const Band& c : bands)
    EXPECT_EQ(CRepairWnd::EnergyBand(c.energy, limits, c.frames), c.expected) << c.energy << " " << c.frames;
}

// --------------------------------------------------------------- repair

TEST_F(BuildingDialogs, ARepairPaysForTheTargetStartsAndTheWorldClosesTheWindow) {
  // Half energy with two costs, so the rows show half of each, 100 gold and 20 wood: the share
  // needed to reach 100 %.
  FakeBuilding* b = Place(kStateWorking, 50);
  b->Cost("gold", 200);
  b->Cost("wood", 40);
  auto* wnd = dynamic_cast<CRepairWnd*>(TapBuilding());
  ASSERT_NE(wnd, nullptr);
  const CWndRef ref(wnd);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), wnd);
  // The window opens on page 1; the destroy page is reached by a tap at 100, 40.
  EXPECT_EQ(wnd->GetPage(), 1);
  EXPECT_EQ(wnd->EnergyLabel().m_text, CWideString(u"50.0 %"));
  EXPECT_EQ(wnd->GetEnergyBar().right, 100 + 100);
  ASSERT_EQ(wnd->RepairRows().Rows().size(), 2u);
  EXPECT_EQ(wnd->RepairRows().Rows()[0].text->m_text, CWideString(u"100"));
  EXPECT_EQ(wnd->RepairRows().Rows()[1].text->m_text, CWideString(u"20"));

  // Repair pays the rows (gold 500 → 400, wood 100 → 80) and repairs the building to 100. The
  // world then drops its pointer and deletes the window.
  TapAt(100, 600);  // repair
  EXPECT_EQ(Gold().count, 400u);
  EXPECT_EQ(Wood().count, 80u);
  EXPECT_DOUBLE_EQ(b->repairedTo, 100);
  EXPECT_FALSE(ref.IsAlive());
  EXPECT_EQ(world_->GetRepairWnd(), nullptr);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
}

TEST_F(BuildingDialogs, ATargetWithinHalfAPercentOfTheEnergyDoesNothing) {
  // At 99.7 the target of 100 is within half a percent. The tap leaves the window open, spends
  // nothing, and repairedTo keeps its negative start.
  FakeBuilding* b = Place(kStateWorking, 99.7);
  b->Cost("gold", 200);
  const CWndRef ref(TapBuilding());
  TapAt(100, 600);
  EXPECT_TRUE(ref.IsAlive());
  EXPECT_EQ(Gold().count, 500u);
  EXPECT_LT(b->repairedTo, 0);
}

TEST_F(BuildingDialogs, OneUnmetLimitListsEverySetLimitAndNothingIsSpent) {
  FakeBuilding* b = Place(kStateWorking, 50);
  b->Cost("gold", 200);
  // Limits are set from the world's current values: one met by a wide margin, one missed by one.
  const int pollution = world_->ComputePollution(), happiness = world_->ComputeHappiness();
  b->max_repair_pollution.Add(pollution + 1000);  // met
  b->min_repair_happiness.Add(happiness + 1);     // not met
  const CWndRef ref(TapBuilding());
  TapAt(100, 600);
  const std::string text = BoxText();
  EXPECT_TRUE(Has(text, "For repair you need:")) << text;
  EXPECT_TRUE(Has(text, ("pollution less then " + std::to_string(pollution + 1000)).c_str())) << text;
  EXPECT_TRUE(Has(text, ("happiness at least " + std::to_string(happiness + 1)).c_str())) << text;
  // A limit that was never set is left out of the list; here that is economy.
  EXPECT_FALSE(Has(text, "economy")) << text;
  CloseBox();
  EXPECT_EQ(Gold().count, 500u);
  EXPECT_LT(b->repairedTo, 0);
  EXPECT_TRUE(ref.IsAlive());
}

TEST_F(BuildingDialogs, AShortStockStopsTheRepairAndItsEarnButtonLightsUp) {
  FakeBuilding* b = Place(kStateWorking, 50);
  // Stock is 500 gold and 100 wood, and at half energy the rows ask for 100 and 200.
  b->Cost("gold", 200);  // 100 of 500
  b->Cost("wood", 400);  // 200 of 100
  auto* wnd = dynamic_cast<CRepairWnd*>(TapBuilding());
  ASSERT_NE(wnd, nullptr);
  // An earn button is disabled where the stock covers its row, and released where the stock falls
  // short.
  EXPECT_EQ(wnd->RepairRows().Rows()[0].button->GetState(), kButtonDisabled);
  EXPECT_EQ(wnd->RepairRows().Rows()[1].button->GetState(), kButtonReleased);
  TapAt(100, 600);
  EXPECT_TRUE(Has(BoxText(), "Not enough resources!")) << BoxText();
  CloseBox();
  EXPECT_EQ(Box(), nullptr) << "the box goes after its answer";
  EXPECT_EQ(Gold().count, 500u);
  EXPECT_EQ(Wood().count, 100u);
  // Wood cannot be earned: its button says why.
  Tap(bwtest::EarnPoint(1));
  EXPECT_EQ(BoxText(), "Plant trees!");
}

TEST_F(BuildingDialogs, ADestroyConfirmedGivesBackItsShareAndTheBuildingGoes) {
  FakeBuilding* b = Place(kStateWorking, 50);
  // A destroy gives back cost × energy share × rate: 200 × 0.5 × 0.5 = 50 gold, and 100 × 0.5 ×
  // 0.2 = 10 wood.
  b->Cost("gold", 200);       // the good's rate 0.5: 50
  b->Cost("wood", 100, 0.2);  // its own rate: 10
  const CWndRef ref(TapBuilding());
  TapAt(100, 40);   // the destroy page
  TapAt(200, 600);  // destroy
  EXPECT_TRUE(Has(BoxText(), "Destroy ?")) << BoxText();
  // Nothing is destroyed or paid until the box is answered.
  EXPECT_EQ(b->destroyed, 0);
  AnswerBox();
  EXPECT_EQ(Gold().count, 550u);
  EXPECT_EQ(Wood().count, 110u);
  EXPECT_EQ(b->destroyed, 1);
  EXPECT_FALSE(ref.IsAlive());
}

TEST_F(BuildingDialogs, ArtefactsFollowTheTowerLevelWhenDestroyed) {
  struct Case {
    int level;
    double energy;
    const char* box;
    uint32_t goldBack;  // 0: not destroyed
  } cases[] = {
      {0, 50, "Can`t destroy artefact!", 0},
      {1, 50, "Destroy artefact?", 10},  // 50 - 40: 10 % of 200, half back
      {1, 15, "Destroy artefact?", 15},  // no step below 15
  };
  for (const Case& c : cases) {
    // Level and energy are packed into one trace number, so a failure names its case.
    SCOPED_TRACE(c.level * 1000 + c.energy);
    SetTowerLevel(c.level);
    FakeBuilding* b = Place(kStateWorking, c.energy);
    // Level 1 marks the building an artefact, which is what the tower-level rule checks.
    b->interaction_level = 1;
    for (int s : {20, 40, 60}) b->fixed_repair_step.Add(s);
    b->Cost("gold", 200);
    const uint32_t before = Gold().count;
    const CWndRef ref(TapBuilding());
    TapAt(100, 40);
    TapAt(200, 600);
    EXPECT_TRUE(Has(BoxText(), c.box)) << BoxText();
    AnswerBox();
    // 50 leaves 10 above step 40: 10 % of 200 is 20, half of which comes back as 10. 15 has no
    // step below, so 15 % of 200 is 30, and half is 15.
    EXPECT_EQ(Gold().count - before, c.goldBack);
    EXPECT_EQ(b->destroyed, c.goldBack ? 1 : 0);
    EXPECT_EQ(ref.IsAlive(), c.goldBack == 0);
    // A refused destroy leaves the window up, so its exit at 440, 0 closes it before the next
    // case.
    if (ref.IsAlive()) TapAt(440, 0);
    // Removed so that the next case places its building fresh.
    world_->DestroyItem(b);
  }
}

TEST_F(BuildingDialogs, FixedStepsOpenTheSliderDisabledAtTheNextStep) {
  FakeBuilding* b = Place(kStateWorking, 45);
  for (int s : {20, 40, 60, 80}) b->fixed_repair_step.Add(s);
  b->Cost("gold", 100);
  auto* wnd = dynamic_cast<CRepairWnd*>(TapBuilding());
  ASSERT_NE(wnd, nullptr);
  // At 45 the next step is 60, so the slider sits there with its thumb disabled. Gold then owes
  // (60 − 45) % of 100, which is 15.
  EXPECT_EQ(wnd->Slider().GetValue(), 60);
  EXPECT_EQ(wnd->Slider().GetThumbState(), kThumbDisabled);
  EXPECT_EQ(wnd->RepairRows().Rows()[0].text->m_text, CWideString(u"15"));
}

TEST_F(BuildingDialogs, TheRepairWindowClosesItselfFromATickOrASliderMove) {
  // Energy gone: the next refresh asks to close; the world deletes the
  // window while the tick pass still runs.
  FakeBuilding* b = Place(kStateWorking, 50);
  b->Cost("gold", 200);
  CWndRef ref(TapBuilding());
  b->m_dEnergy = 0;
  // 31 ticks reach the window's next refresh, as in the other refresh tests.
  env_.Tick(31);
  EXPECT_FALSE(ref.IsAlive());
  EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);

  // The building left its working state: the slider's own notification
  // ends in the window's deletion.
  b->m_dEnergy = 50;
  // Reassigning ref makes it watch the new window.
  ref = CWndRef(TapBuilding());
  ASSERT_TRUE(ref.IsAlive());
  auto* wnd = static_cast<CRepairWnd*>(ref.Get());
  const plat::Rect slider = wnd->Slider().m_rcWindow;
  // Changed before the tap, so the slider's notification finds the building out of its working
  // state.
  b->CurItemState = kStateRepair;
  env_.Tap(slider.left + slider.Width() / 2, slider.top + slider.Height() / 2);
  EXPECT_FALSE(ref.IsAlive());
}

TEST_F(BuildingDialogs, AtFullEnergyTheSliderHasNoRangeAndNothingIsOwed) {
  FakeBuilding* b = Place(kStateWorking, 100);
  b->Cost("gold", 200);
  auto* wnd = dynamic_cast<CRepairWnd*>(TapBuilding());
  ASSERT_NE(wnd, nullptr);
  // At full energy the slider starts at 100 and 0 is owed. Neither the tap, the refresh nor the
  // repair button spends any gold.
  EXPECT_EQ(wnd->Slider().GetValue(), 100);
  EXPECT_EQ(wnd->RepairRows().Rows()[0].text->m_text, CWideString(u"0"));
  const plat::Rect slider = wnd->Slider().m_rcWindow;
  env_.Tap(slider.left + 2, slider.top + 2);
  env_.Tick(31);
  TapAt(100, 600);
  EXPECT_EQ(Gold().count, 500u);
}

TEST_F(BuildingDialogs, ABuildingThatLeavesTheWorldTakesItsWindowWithIt) {
  for (int state : {kStateWorking, kStateBuilding}) {
    FakeBuilding* b = Place(state, 50);
    b->Cost("gold", 200);
    const CWndRef ref(TapBuilding());
    ASSERT_TRUE(ref.IsAlive()) << state;
    // Its destroy question open: it goes with the window (it would answer
    // a window that is gone).
    if (state == kStateWorking) TapAt(100, 40);
    TapAt(200, 600);
    ASSERT_NE(Box(), nullptr) << state;
    // DestroyItem returns 0 here while the box is still open.
    ASSERT_EQ(world_->DestroyItem(b), 0);
    env_.Tick(40);  // past a refresh: nothing left reads the building
    env_.Draw();
    EXPECT_FALSE(ref.IsAlive()) << state;
    EXPECT_EQ(CBaseWnd::GetModalWnd(), nullptr);
  }
}

// -------------------------------------------------------- building status

TEST_F(BuildingDialogs, TheStatusWindowShowsProgressAndStages) {
  FakeBuilding* b = Place(kStateBuilding, 100);
  // m_nScriptA is the percent shown. With m_nScriptB at 2, stages 0 and 1 are done (disabled),
  // stage 2 is current (pressed), and stage 3 is still ahead (released).
  b->m_nScriptA = 45;
  b->m_nScriptB = 2;
  auto* wnd = dynamic_cast<CBuildStatWnd*>(TapBuilding());
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), wnd);
  EXPECT_EQ(wnd->ProgressLabel().m_text, CWideString(u"45 %"));
  EXPECT_EQ(wnd->GetProgressRect().Width(), 90);  // 45 % of 200
  ASSERT_EQ(wnd->GetStageTexts().size(), 4u);
  EXPECT_EQ(wnd->GetStageTexts()[0], CWideString(u"Building base"));
  const int32_t expected[4] = {kButtonDisabled, kButtonDisabled, kButtonPressed, kButtonReleased};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(wnd->GetStageButton(i)->GetState(), expected[i]) << i;
  // The next stage shows at the next refresh.
  b->m_nScriptA = 70;
  b->m_nScriptB = 3;
  env_.Tick(31);
  EXPECT_EQ(wnd->ProgressLabel().m_text, CWideString(u"70 %"));
  EXPECT_EQ(wnd->GetStageButton(2)->GetState(), kButtonDisabled);
  EXPECT_EQ(wnd->GetStageButton(3)->GetState(), kButtonPressed);
}

TEST_F(BuildingDialogs, TheStatusWindowClosesWhenTheWorkIsDone) {
  struct Case {
    int state;
    int progress;
    int stateAfter;  // the building's state when the refresh comes
    bool closes;
  } cases[] = {
      {kStateBuilding, 40, kStateBuilding, false},
      {kStateBuilding, 100, kStateWorking, true},  // built
      {kStateRepair, 40, kStateWorking, true},     // repaired below 100 %
      {kStateRepair, 40, kStateRepair, false},
  };
  for (const Case& c : cases) {
    // State, progress and later state are packed into one trace number.
    SCOPED_TRACE(c.state * 1000 + c.progress * 10 + c.stateAfter);
    FakeBuilding* b = Place(c.state, 100);
    b->m_nScriptA = 0;
    const CWndRef ref(TapBuilding());
    ASSERT_TRUE(ref.IsAlive());
    // The window takes its repair variant only for a building in repair.
    EXPECT_EQ(static_cast<CBuildStatWnd*>(ref.Get())->IsRepairVariant(), c.state == kStateRepair);
    b->m_nScriptA = c.progress;
    // The state changes before the refresh. The window closes once the building is back to
    // working, even at 40 % progress.
    b->CurItemState = c.stateAfter;
    env_.Tick(31);
    EXPECT_EQ(ref.IsAlive(), !c.closes);
    // A window still open is closed by its exit, so every case ends with it gone.
    if (ref.IsAlive()) TapAt(440, 0);
    EXPECT_FALSE(ref.IsAlive());
    world_->DestroyItem(b);
  }
}

TEST_F(BuildingDialogs, OnlyABuildingUnderConstructionThatIsNoArtefactCanBeTornDown) {
  struct Case {
    int state;
    uint32_t level;
    bool destroyButton;
  } cases[] = {{kStateBuilding, 0, true}, {kStateBuilding, 1, false}, {kStateRepair, 0, false}};
  for (const Case& c : cases) {
    FakeBuilding* b = Place(c.state, 100);
    // Only the building state at level 0 gets a destroy button; an artefact or a repair does not.
    b->interaction_level = c.level;
    const CWndRef ref(TapBuilding());
    auto* wnd = static_cast<CBuildStatWnd*>(ref.Get());
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->HasDestroyButton(), c.destroyButton) << c.state << " " << c.level;
    if (c.destroyButton) {
      TapAt(200, 600);
      EXPECT_TRUE(Has(BoxText(), "Destroy ?")) << BoxText();
      AnswerBox();
      EXPECT_EQ(b->destroyed, 1);
      EXPECT_FALSE(ref.IsAlive());
    } else {
      TapAt(440, 0);
    }
    world_->DestroyItem(b);
  }
}

TEST_F(BuildingDialogs, StageTextsComeFromTheSectionTheTypeNamesElseTheDefaults) {
  // The types store gets one section naming [stages] and one naming a section that does not exist.
  uitest::SectionStore types(
      "[named]\nbuild_repair_wnd=stages\n[missing]\nbuild_repair_wnd=no_such_section\n"
      "[stages]\nbuild_state_count=2\n1_build=Digging\n2_build=Roofing\nrepair_state_count=1\n1_repair=Patching\n",
      &BuildingsStore());
  struct Case {
    const char* type;
    int state;
    std::vector<std::u16string> texts;
  } cases[] = {
      {"named", kStateBuilding, {u"Digging", u"Roofing"}},
      {"named", kStateRepair, {u"Patching"}},
      {"missing", kStateBuilding, {u"Building base", u"Building walls", u"Building roof", u"Painting"}},
      {"missing", kStateRepair, {u"Repairing base", u"Repairing walls", u"Repairing roof", u"Repainting"}},
  };
  for (const Case& c : cases) {
    FakeBuilding* b = Place(c.state, 100);
    // The building's type section decides where its stage texts come from. A name that finds no
    // section falls back to the four defaults.
    b->m_pTypeSection = BuildingsStore().FindSection(c.type);
    const CWndRef ref(TapBuilding());
    auto* wnd = static_cast<CBuildStatWnd*>(ref.Get());
    ASSERT_NE(wnd, nullptr);
    ASSERT_EQ(wnd->GetStageTexts().size(), c.texts.size()) << c.type << " " << c.state;
    for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(wnd->GetStageTexts()[i], CWideString(c.texts[i].c_str()));
    // There is one stage button per text, so the last index still has a button.
    EXPECT_NE(wnd->GetStageButton(static_cast<int>(c.texts.size()) - 1), nullptr);
    TapAt(440, 0);
    world_->DestroyItem(b);
  }
}

}  // namespace
