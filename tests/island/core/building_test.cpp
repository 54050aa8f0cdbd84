// Buildings: loading a type and an orientation, the placed flag, the event
// queue and its matching, saving and restoring, hit tests and drawing.
#include <gtest/gtest.h>

#include "building_fixture.h"
#include "framework/core/res_pack.h"
#include "island/core/anim_script.h"
#include "platform/kit/blit.h"
#include "framework/core/wide_string.h"
#include "island/core/game_event.h"
#include "island/core/item_state.h"
#include "world_fixture.h"

namespace {

using building_test::BuildingWorld;
using building_test::Lines;
// The failure result every check here compares against: LoadType, LoadOrientation, StartAnim,
// HitTest and Save all return it when they refuse.
constexpr ZRESULT kFail = static_cast<ZRESULT>(0xC8660001u);

// Adds nothing to the fixture; each test builds its own type in the buildings store, and SetUp has
// already made world_.
class Building : public BuildingWorld {};

TEST_F(Building, TypeKeysPickKindAndStoreAndABadTypeFails) {
  struct Case {
    const char* type;
    ZRESULT result;
    int kind;
  };
  // Types 100000, 100002 and 100003 load, each with its own kind; 100001 and 7 fail with kFail, so
  // neighbouring type numbers are not all accepted.
  for (const Case& c : {Case{"100000", 0, kItemBuilding}, Case{"100002", 0, kItemTerrain},
                        Case{"100003", 0, kItemTerrain2}, Case{"100001", kFail, 0}, Case{"7", kFail, 0}}) {
    // The same section "t" is reused by every case; Section deletes the key before setting it, so
    // the new type replaces the old one.
    Section("t", {{"type", c.type}});
    CBuilding b;
    EXPECT_EQ(b.LoadType(BuildingsStore().FindSection("t")), c.result) << c.type;
    // The kind is only meaningful when the load succeeded, so failing cases skip this check.
    if (c.result == 0) {
      EXPECT_EQ(b.m_nKind, c.kind) << c.type;
    }
  }
  CBuilding none;
  // A null section fails the same way as a bad type, rather than crashing.
  EXPECT_EQ(none.LoadType(nullptr), kFail);
}

TEST_F(Building, ResourceLinesCutLongNamesAndFindTheIslandsGoods) {
  CInoSection* gold = Section("good_gold", {{"ID", "7"}, {"name", "gold"}});
  // The good must be registered in the world's resources for the type's "gold" line to find its ID
  // 7.
  world_->GetResources().AddDefinition(gold);
  // Forty characters, so the check below can show that the stored name keeps only the first 31.
  const std::string longName(40, 'w');
  Section("t", {{"type", "100000"},
                {"res_count", "2"},
                {"1_res_type", "gold"},
                {"1_res_build", "120"},
                {"1_res_return", "0.5"},
                {"2_res_type", longName}});
  CBuilding b;
  ASSERT_EQ(b.LoadType(BuildingsStore().FindSection("t")), 0);
  const CItemResourceList& list = *b.GetResourceList();
  ASSERT_EQ(list.GetSize(), 2);
  EXPECT_EQ(list[0]->id, 7u);
  EXPECT_EQ(list[0]->build, 120u);
  EXPECT_DOUBLE_EQ(list[0]->return_rate, 0.5);
  EXPECT_EQ(std::string(list[1]->name), longName.substr(0, 31));
  // The long name matches no registered good, so its id stays 0 while the line itself is still
  // kept.
  EXPECT_EQ(list[1]->id, 0u);
}

TEST_F(Building, OrientationSnapsTheGroundToTheGrid) {
  // Five pixels past a cell boundary goes to the next cell, four go back.
  struct Case {
    const char* rect;
    int left, top;
  };
  // One state and no events are enough here; only the ground rectangle changes between cases.
  Type({State(1)}, {});
  for (const Case& c : {Case{"15 13 20 9", 20, 9}, Case{"14 12 20 9", 10, 9}, Case{"30 27 20 9", 30, 27}}) {
    // Overwrites ground_rect of the "bld" section that Type wrote, so the next Make reads this
    // case's rectangle.
    Section("bld", {{"ground_rect", c.rect}});
    auto b = Make();
    EXPECT_EQ(b->m_Rect.left, c.left) << c.rect;
    EXPECT_EQ(b->m_Rect.top, c.top) << c.rect;
    // Whichever way the left edge snaps, the width stays 20, so the snap moves the rectangle
    // rather than resizing it.
    EXPECT_EQ(b->m_Rect.right - b->m_Rect.left, 20) << c.rect;
  }
}

TEST_F(Building, LoadingTheOrientationAgainReplacesWhatItAdded) {
  // Two states, two events (one of them a timer, "5 5") and one script, so a reload that added
  // instead of replacing would show doubled counts.
  Type({State(1), State(2)}, {Event("ev", 600, {}), Event("tm", 203, {}, {{"timer", "5 5"}})}, {Script("sc", 1, {})});
  auto b = Make();
  EXPECT_EQ(b->GetStates().GetSize(), 2);
  EXPECT_EQ(b->GetEvents().GetSize(), 2);
  EXPECT_EQ(b->GetPendingEvents().GetSize(), 1);  // the timer
  // Loading the orientation queues kEventPlaced and nothing else.
  EXPECT_EQ(b->GetQueuedEvents(), std::vector<int>{kEventPlaced});
  // A behaviour set before the reload lets the check below prove that LoadOrientation drops it.
  b->SetBehaviour(new world_test::FixedBehaviour(1, 2, 3));
  // A placement retried after a refused spot loads the orientation again.
  ASSERT_EQ(b->LoadOrientation(1), 0);
  EXPECT_EQ(b->GetStates().GetSize(), 2);
  EXPECT_EQ(b->GetEvents().GetSize(), 2);
  EXPECT_EQ(b->GetScripts().GetSize(), 1);
  EXPECT_EQ(b->GetPendingEvents().GetSize(), 1);
  EXPECT_EQ(b->GetBehaviour(), nullptr);  // the old component is gone, not leaked
  // The preview state set before the orientation stays in front of it.
  auto preview = std::make_unique<CBuilding>();
  preview->LoadType(BuildingsStore().FindSection("bld"));
  ASSERT_EQ(preview->SetPlaceState(1), 0);
  ASSERT_EQ(preview->LoadOrientation(1), 0);
  ASSERT_EQ(preview->LoadOrientation(1), 0);
  // One place state plus the two orientation states: the second load replaced only its own two and
  // kept the preview state.
  EXPECT_EQ(preview->GetStates().GetSize(), 3);
}

TEST_F(Building, AnInhabitantsSectionWithoutAComponentFailsTheOrientation) {
  Type({State(1)}, {}, {}, {{"AI", "people"}});
  // The inhabitants section exists and has a capacity, yet the orientation still fails because no
  // component goes with it.
  Section("people", {{"capacity", "4"}});
  CBuilding b;
  b.LoadType(BuildingsStore().FindSection("bld"));
  EXPECT_EQ(b.LoadOrientation(1), kFail);
}

TEST_F(Building, OnlyAPlacedBuildingFreesItsCellsWhenItGoes) {
  Type({State(1)}, {});
  ZItemRect removed{20, 18, 39, 35};
  // Marks the ground under the type's default rectangle with flag 2, so any change made by the
  // building's destruction would show.
  world_->SetCellFlags(removed, 2);
  // A preview that never got a spot keeps its hands off the removed ground.
  Make().reset();
  EXPECT_EQ(world_->GetCell(2, 2)->flags, 2);
  world_->SetCellFlags(removed, 3);
  CBuilding* placed = Place();
  // PlaceItem sets m_bPlaced, and that flag is what lets destruction clear the cells afterwards.
  EXPECT_EQ(placed->m_bPlaced, 1);
  EXPECT_EQ(world_->GetCell(3, 3)->item, placed);
  ASSERT_EQ(world_->DestroyItem(placed), 0);
  // Destroying the placed building clears the cell it held.
  EXPECT_EQ(world_->GetCell(3, 3)->item, nullptr);
}

// --- Event queue and matching ---------------------------------------------------------------

// Each case queues codes into a fixture building whose events mark script
// variable A with their own number when they run.
TEST_F(Building, CodesMatchTheirEvents) {
  struct Case {
    const char* what;
    std::vector<int> codes;
    double energy;
    int expectA;
    int result;
  };
  Type({State(1)},
       {Event("low", 201, {{1032, 1}}, {{"energy_min", "0"}, {"energy_max", "50"}}),
        Event("high", 201, {{1032, 2}}, {{"energy_min", "51"}, {"energy_max", "100"}}),
        Event("own", 640, {{1032, 640}}), Event("own2", 640, {{1032, 641}}), Event("placed", 205, {{1032, 205}}),
        Event("person", 311, {{1032, 311}})});
  // 102 queued after 201 makes ProcessEvents return kEventDestroyed and run no event, so A stays
  // 0; every other case returns 0.
  const Case cases[] = {
      {"201 with 102 runs nothing", {201, 102}, 70, 0, kEventDestroyed},
      {"overlapping ranges: the one holding 70", {201}, 70, 2, 0},
      {"range ends are inclusive", {201}, 50, 1, 0},
      {"first event of a code from 500", {640}, 70, 640, 0},
      {"an unlisted code below 500 is dropped", {299}, 70, 0, 0},
      {"311 without a person out is dropped", {311}, 70, 0, 0},
      {"placed", {205}, 70, 205, 0},
  };
  for (const Case& c : cases) {
    auto b = Make();
    b->RunEvent(0, 0);  // empties the queue
    b->m_dEnergy = c.energy;
    for (int code : c.codes) b->QueueEvent(code);
    EXPECT_EQ(b->ProcessEvents(0), c.result) << c.what;
    EXPECT_EQ(b->m_nScriptA, c.expectA) << c.what;
    // The queue is only checked as empty when processing finished normally.
    if (c.result == 0) {
      EXPECT_TRUE(b->GetQueuedEvents().empty()) << c.what;
    }
  }
}

TEST_F(Building, An201DuringRepairTakesTheRepairTargetAndEndsTheRepair) {
  Type({State(1)}, {Event("low", 201, {{1032, 1}}, {{"energy_min", "0"}, {"energy_max", "50"}}),
                    Event("high", 201, {{1032, 2}}, {{"energy_min", "51"}, {"energy_max", "100"}})});
  auto b = Make();
  b->m_dEnergy = 20;
  // Starting a repair switches to kStateRepair and queues kEventRepairStarted at the back of the
  // queue.
  b->StartRepair(90);
  EXPECT_EQ(b->CurItemState, kStateRepair);
  EXPECT_EQ(b->GetQueuedEvents().back(), kEventRepairStarted);
  // The 201 first sets energy to the repair target 90, then matches on it: the 51 to 100 event
  // runs, so A is 2, not the 1 that energy 20 would give.
  b->RunEvent(201, 0);
  EXPECT_DOUBLE_EQ(b->m_dEnergy, 90);
  EXPECT_EQ(b->CurItemState, kStateWorking);
  EXPECT_EQ(b->m_nScriptA, 2);
}

TEST_F(Building, PersonCodesActOnThePersonOut) {
  Type({State(1)}, {Event("in", 311, {{1032, 311}})});
  world_test::Log log;
  auto person = [&](const char* name) {
    auto* p = new world_test::TestItem(name, &log, kItemPerson);
    // Marked live so the check after moving in can show that the move clears it.
    p->m_bLive = 1;
    world_->AddHuman(p);
    return p;
  };
  CBuilding* b = Place();
  // Moved in: parked inside, neither ticking nor drawn.
  world_test::TestItem* a = person("a");
  b->SetPersonOut(a);
  b->RunEvent(kEventPersonIn, 0);
  EXPECT_EQ(b->m_nScriptA, 311);
  EXPECT_EQ(a->m_bLive, 0);
  // 330: sent away with a message, released and forgotten.
  world_->ClearMessages();
  // Set by hand so the 330 below can be seen to clear it.
  b->m_bWorkerInside = 1;
  // Sending away acts as soon as the code is queued; the checks follow without ProcessEvents.
  b->QueueEvent(kEventSendPersonAway);
  EXPECT_EQ(a->m_bLive, 1);
  EXPECT_EQ(b->GetPersonOut(), nullptr);
  EXPECT_EQ(b->m_bWorkerInside, 0);
  world_->DispatchMessages();
  // The message for the person only arrives once the world dispatches its messages.
  EXPECT_EQ(log, (world_test::Log{"a:2/0"}));
  // 322: deleted.
  b->SetPersonOut(a);
  // Like 330, the 322 deletes the person at once when queued.
  b->QueueEvent(kEventDeletePerson);
  EXPECT_EQ(b->GetPersonOut(), nullptr);
  EXPECT_EQ(world_->GetWalkingHumanCount(), 0);
  EXPECT_EQ(log.back(), "a:deleted");
  // A person removed by the world is forgotten; a building that goes takes
  // its person out with it.
  world_test::TestItem* c = person("c");
  b->SetPersonOut(c);
  world_->RemoveHuman(c);
  EXPECT_EQ(b->GetPersonOut(), nullptr);
  b->SetPersonOut(person("d"));
  world_->DestroyItem(b);
  EXPECT_EQ(world_->GetWalkingHumanCount(), 0);
  EXPECT_EQ(log.back(), "d:deleted");
}

TEST_F(Building, DecayWorksOnlyWhenWorkingAndDestroysAtZero) {
  Type({State(1, 0, -40.0)}, {Event("any", 201, {{1003, 1}}, {{"energy_min", "0"}, {"energy_max", "100"}})});
  CBuilding* b = Place();
  // Still in its construction state, so decay leaves energy at 100.
  b->ApplyEnergyDecay(nullptr);
  EXPECT_DOUBLE_EQ(b->m_dEnergy, 100);  // still being built
  b->CurItemState = kStateWorking;
  b->ApplyEnergyDecay(nullptr);
  EXPECT_DOUBLE_EQ(b->m_dEnergy, 95);  // the step before any state chose one
  b->ProcessEvents(0);                 // the 201 picks the state's -40
  b->ApplyEnergyDecay(nullptr);
  EXPECT_DOUBLE_EQ(b->m_dEnergy, 55);
  b->ProcessEvents(0);
  b->ApplyEnergyDecay(nullptr);
  b->ProcessEvents(0);
  b->ApplyEnergyDecay(nullptr);
  // Two more -40 steps: 55, 15, -25; energy is not held at zero.
  EXPECT_DOUBLE_EQ(b->m_dEnergy, -25);
  // The world removes it on its next tick.
  world_->TickItems();
  EXPECT_EQ(world_->ContainsItem(b), 0);
  EXPECT_EQ(world_->GetCell(2, 2)->item, nullptr);
}

// --- Saving and restoring ------------------------------------------------------------------------

class BuildingSave : public BuildingWorld {
 protected:
  void SetUp() override {
    BuildingWorld::SetUp();
    // On restore, event 206 queues 201, whose range of -1000 to 100 holds any saved energy and
    // picks state 1 with its step of -5; script 3 passes 1051 and then waits 50 ticks.
    Type({State(1, 0, -5.0)}, {Event("restored", 206, {{1024, 201}}),
                               Event("any", 201, {{1003, 1}}, {{"energy_min", "-1000"}, {"energy_max", "100"}})},
         {Script("sc", 3, {{1051}, {1038, 50}})});
    settings_.NewDocument(0);
  }
  CInoSection* Saved(CBuilding* b) {
    // Each call adds a fresh "1_item" section to settings_ and returns it after a successful Save.
    CInoSection* s = settings_.GetSection(settings_.AddSection(0, "1_item", 1024));
    EXPECT_EQ(b->Save(s), 0);
    return s;
  }
  // One world at a time: the old one goes before the next is made.
  void NewWorld() {
    world_.reset();
    world_ = std::make_unique<CIslandWorld>();
  }
  // Load itself puts the building back into the new world, as the cell check after a restore
  // shows.
  CBuilding* Restore(CInoSection* saved) {
    NewWorld();
    auto* b = new CBuilding;
    EXPECT_EQ(b->LoadType(BuildingsStore().FindSection(saved->FindValue("name"))), 0);
    EXPECT_EQ(b->Load(saved), 0);
    return b;
  }
  CInoFile settings_;
};

TEST_F(BuildingSave, AWorkingBuildingReachesItsSavedEnergyByDecay) {
  struct Case {
    double saved;
    double restored;
  };
  // From the type's 100 in steps of -5: 12 rounds to 40; a lower energy
  // than 100 rounds reach stops there.
  for (const Case& c : {Case{40, 40}, Case{-900, -400}, Case{100, 100}}) {
    NewWorld();
    CBuilding* b = Place();
    b->CurItemState = kStateWorking;
    b->m_dEnergy = c.saved;
    CInoSection* s = Saved(b);
    EXPECT_EQ(s->GetInt("CurOrient", 0), 1);
    EXPECT_EQ(s->FindValue("anim_count"), nullptr);  // working: no scripts kept
    CBuilding* back = Restore(s);
    EXPECT_DOUBLE_EQ(back->m_dEnergy, c.restored) << c.saved;
    // The restored building keeps the cell it was placed on.
    EXPECT_EQ(back->left_map_xy, (ZCell{2, 2}));
    EXPECT_EQ(world_->GetCell(3, 3)->item, back);
  }
}

TEST_F(BuildingSave, ABuildingUnderConstructionKeepsItsScriptsAndAPreviewSavesNothing) {
  CBuilding* b = Place();
  ASSERT_EQ(b->StartAnim(3, 0, 0, 640), 0);
  // One tick runs 1051, which records the checkpoint, and leaves the script in its wait.
  b->Tick();
  CInoSection* s = Saved(b);
  EXPECT_EQ(s->GetInt("anim_count", 0), 1);
  // The saved script line: id at 0, checkpoint at 1, end event at 3.
  int line[8];
  ASSERT_TRUE(s->GetEightInts("1_anim", line));
  EXPECT_EQ(line[0], 3);
  EXPECT_EQ(line[1], 1);  // the checkpoint of 1051
  EXPECT_EQ(line[3], 640);
  CBuilding* back = Restore(s);
  ASSERT_EQ(back->GetActiveScripts().GetSize(), 1);
  EXPECT_EQ(back->GetActiveScripts()[0]->GetId(), 3u);
  // A preview is refused by Save, which writes not even the name key.
  back->CurItemState = kStatePreview;
  CInoSection* preview = settings_.GetSection(settings_.AddSection(0, "2_item", 256));
  EXPECT_EQ(back->Save(preview), kFail);
  EXPECT_EQ(preview->FindValue("name"), nullptr);
}

// --- Hit test and drawing -----------------------------------------------------------------------

class BuildingLook : public BuildingWorld {
 protected:
  void SetUp() override {
    BuildingWorld::SetUp();
    const CWideString pack = CWideString::FromUtf8(ZEPH_BINARY_DIR "/data/zephyrholms_gameres.pak");
    // The pack's index is kept so TearDown can remove exactly this pack.
    ASSERT_GE(index_ = g_ResPackList.AddPack(pack.c_str()), 0);
    // The gold icon (24 x 24, with its alpha image).
    Section("icon", {{"stateID", "1"}, {"sprite", "690100"}, {"sprite_a", "690101"}, {"select", "1"}});
    // The type shows the icon state from frame 0 on event 205 and selects with a green tint.
    Type({"icon"}, {Event("show", 205, {{1003, 1}, {1005, 0, 0, 0}})}, {}, {{"sel_color", "0 255 0"}});
  }
  void TearDown() override {
    // The pack goes before the base TearDown resets the stores and the world.
    g_ResPackList.RemovePack(index_);
    BuildingWorld::TearDown();
  }
  int index_ = -1;
};

TEST_F(BuildingLook, HitTestAnswersOncePerScan) {
  auto b = Make();
  // Runs the queued 205, so the icon state is shown and can be hit.
  b->ProcessEvents(0);
  // The point (12, 12) lies inside the 24 by 24 icon; after a hit, the same building answers kFail
  // until m_bHitTested is cleared.
  EXPECT_EQ(b->HitTest(12, 12), 0);
  EXPECT_EQ(b->HitTest(12, 12), kFail);  // already asked in this scan
  b->m_bHitTested = 0;
  // A point left of the building misses even after the reset.
  EXPECT_EQ(b->HitTest(-5, 12), kFail);
}

TEST_F(BuildingLook, ABlinkingSelectionIsOnForTenFramesAndOffForEleven) {
  auto b = Make();
  b->ProcessEvents(0);
  b->SetSelected(1, 1);
  CImageSurface target(200, 200);
  auto draw = [&] {
    plat::FillRect(target, nullptr, 0);
    b->m_bDrawn = 0;
    b->Draw(&target, 0, 0, 0, nullptr);
    // Samples the centre of the icon, which the selection tint changes.
    return target.GetPixel(b->m_Rect.left + 12, b->m_Rect.top + 12);
  };
  // The first frame after selecting is taken as the tinted colour.
  const uint16_t tinted = draw();
  std::string pattern = "x";
  // Another 41 frames make a 42-character pattern: two cycles of 10 on and 11 off.
  for (int frame = 1; frame < 42; ++frame) pattern += draw() == tinted ? 'x' : '.';
  EXPECT_EQ(pattern, std::string(10, 'x') + std::string(11, '.') + std::string(10, 'x') + std::string(11, '.'));
  b->SetSelected(0, 0);
  EXPECT_NE(draw(), tinted);
}

TEST_F(BuildingLook, FloatingTextShowsItsSignAndGoesOff) {
  auto b = Make();
  struct Case {
    int amount;
    const char* text;
  };
  // INT32_MIN prints with its own sign and full digits; a sign taken by negating the amount would
  // not fit an int.
  for (const Case& c : {Case{-7, "-7"}, Case{12, "+12"}, Case{0, "+0"}, Case{INT32_MIN, "-2147483648"}}) {
    b->ShowFloatingText(c.amount, 0, -10, 2);
    EXPECT_EQ(b->GetFloatingText().ToUtf8(), c.text);
  }
  EXPECT_EQ(b->IsFloatingTextOn(), 1);
  // With last argument 2, the text is gone after two ticks.
  b->Tick();
  b->Tick();
  EXPECT_EQ(b->IsFloatingTextOn(), 0);
}

}  // namespace

namespace {

TEST_F(Building, RepairAllCostCountsWorkingBuildingsThatAreNoArtefacts) {
  world_->GetResources().AddDefinition(Section("good_gold", {{"ID", "1"}, {"name", "gold"}}));
  world_->GetResources().AddDefinition(Section("good_wood", {{"ID", "2"}, {"name", "wood"}}));
  // Three resource lines; "stone" is not registered, so it gets no repair amount to check.
  Type({State(1)}, {}, {}, {{"res_count", "3"}, {"1_res_type", "gold"}, {"1_res_build", "100"},
                            {"2_res_type", "wood"}, {"2_res_build", "35"}, {"3_res_type", "stone"}});
  struct Case {
    int state;
    double energy;
    uint32_t level;
  };
  // (100 - 60) x 0.01 x 1.5 = 0.6 of the build amounts: 60 gold, 21 wood.
  for (const Case& c : {Case{kStateWorking, 60, 0}, Case{kStateRepair, 10, 0}, Case{kStateWorking, 10, 1},
                        Case{kStateWorking, 60, 0}}) {
    CBuilding* b = Make().release();
    // Each building moves 40 pixels further right per item already in the world, so the placements
    // never overlap.
    b->m_Rect.left += world_->GetItems().GetSize() * 40;
    b->m_Rect.right += world_->GetItems().GetSize() * 40;
    ASSERT_EQ(world_->PlaceItem(b), 0);
    b->CurItemState = c.state;
    b->m_dEnergy = c.energy;
    b->m_dEnergyCostFactor = 1.5;
    b->interaction_level = c.level;
  }
  // A stale value that the computation must overwrite rather than add to.
  world_->GetResources().FindByName("gold")->repair_all_amount = 999;
  ASSERT_EQ(world_->ComputeRepairAllCost(), 0);
  EXPECT_EQ(world_->GetResources().FindByName("gold")->repair_all_amount, 120);
  EXPECT_EQ(world_->GetResources().FindByName("wood")->repair_all_amount, 42);
}

}  // namespace
