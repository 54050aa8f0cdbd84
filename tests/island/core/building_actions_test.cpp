// The action lines of events and scripts: states, conditions, phases, the
// repair steps, delays, jumps, gold, and the lists rebuilt while they run.
#include <gtest/gtest.h>

#include <set>

#include "building_fixture.h"
#include "island/core/anim_script.h"
#include "island/core/game_event.h"
#include "island/core/item_state.h"
#include "island/core/mailbox.h"
#include "island/core/world_people.h"
#include "platform/system/random.h"
#include "world_fixture.h"

namespace {

using building_test::BuildingWorld;
using building_test::Lines;
constexpr ZRESULT kFail = static_cast<ZRESULT>(0xC8660001u);

class Actions : public BuildingWorld {
 protected:
  // A building whose event 640 runs `lines`; states 1 and 2 on stage 0,
  // state 5 on stage 1.
  std::unique_ptr<CBuilding> WithEvent(const Lines& lines, std::vector<std::string> extraEvents = {},
                                       std::vector<std::string> scripts = {}) {
    extraEvents.insert(extraEvents.begin(), Event("ev", 640, lines));
    Type({State(1), State(2), State(5, 1, -2.0)}, extraEvents, scripts);
    auto b = Make();
    b->RunEvent(0, 0);
    return b;
  }
  static bool Shown(const CBuilding& b, int id) {
    const CItemState* s = b.FindState(id);
    return s != nullptr && (s->flags & CItemState::kShown) != 0;
  }
};

TEST_F(Actions, AMissingStateLeavesTheStateOpcodesWithoutEffect) {
  auto b = WithEvent({{1003, 9}, {1005, 0, 1, 1}, {1008}, {1013, 5, 5}, {1014, 700}, {1015}, {1073}});
  b->RunEvent(640, 0);
  for (const CItemState* s : b->GetStates()) {
    EXPECT_EQ(s->flags & (CItemState::kShown | CItemState::kFaded | CItemState::kReportEnd), 0u);
    EXPECT_EQ(s->offset.left, 0);
  }
  // With the state there: shown, playing from frame 0, hidden at its end.
  auto c = WithEvent({{1003, 5}, {1005, 0, 1, 1, 1}, {1013, 5, 6}});
  c->RunEvent(640, 0);
  EXPECT_TRUE(Shown(*c, 5));
  EXPECT_NE(c->FindState(5)->flags & CItemState::kHideAtEnd, 0u);
  EXPECT_EQ(c->FindState(5)->offset.top, 6);
}

TEST_F(Actions, StateChoiceInAnEnergyEventSetsTheDecayStep) {
  Type({State(1), State(5, 1, -2.0)}, {Event("e", 201, {{1003, 5, 1026}}, {{"energy_min", "0"}, {"energy_max", "100"}}),
                                        Event("o", 640, {{1003, 1}})});
  auto b = Make();
  b->RunEvent(640, 0);
  EXPECT_DOUBLE_EQ(b->m_dEnergyStep, -5.0);  // not an energy event
  b->RunEvent(201, 0);
  EXPECT_DOUBLE_EQ(b->m_dEnergyStep, -2.0);
}

TEST_F(Actions, ConditionsStopTheRun) {
  // Each case: lines that may stop before "1032 7"; whether A became 7.
  struct Case {
    const char* what;
    Lines before;
    double energy;
    bool runs;
  };
  const Case cases[] = {
      {"1019 state shown", {{1003, 1}, {1005, 0, 0, 0}, {1019, 1}}, 70, false},
      {"1019 state hidden", {{1019, 1}}, 70, true},
      {"1020 state hidden", {{1020, 2}}, 70, false},
      {"1020 missing state", {{1020, 9}}, 70, true},
      {"1021 outside the range", {{1021, 60, 40}}, 70, false},
      {"1021 inside the range", {{1021, 80, 60}}, 70, true},
      {"1022 faded", {{1003, 2}, {1008}, {1022, 2}}, 70, false},
      {"1071 A outside", {{1071, 5, 3}}, 70, false},
      {"1071 A inside", {{1032, 4}, {1071, 5, 3}}, 70, true},
      {"1075 not faded", {{1075, 1}}, 70, false},
  };
  for (const Case& c : cases) {
    Lines lines = c.before;
    lines.push_back({1032, 7});
    auto b = WithEvent(lines);
    b->m_dEnergy = c.energy;
    b->RunEvent(640, 0);
    EXPECT_EQ(b->m_nScriptA == 7, c.runs) << c.what;
  }
}

TEST_F(Actions, AStopQueuesItsCodeAndAWaitOnABusyStageRunsAgainFromTheTop) {
  auto b = WithEvent({{1021, 10, 0, 641}}, {Event("seen", 641, {{1033, 641}})});
  b->m_dEnergy = 50;
  b->RunEvent(640, 0);
  EXPECT_EQ(b->m_nScriptB, 641);
  // 1018: the lines before it run again on every call while stage 1 is busy.
  auto c = WithEvent({{1034, 50}, {1018, 1}, {1032, 9}});
  c->FindState(5)->Show(true);
  c->RunEvent(640, 0);
  EXPECT_DOUBLE_EQ(c->m_dEnergy, 50);
  EXPECT_EQ(c->m_nScriptA, 0);
  EXPECT_EQ(c->GetPendingEvents().GetSize(), 1);
  c->m_dEnergy = 10;
  c->ProcessEvents(0);
  EXPECT_DOUBLE_EQ(c->m_dEnergy, 50);
  c->FindState(5)->Show(false);
  c->ProcessEvents(0);
  EXPECT_EQ(c->m_nScriptA, 9);
  EXPECT_EQ(c->GetPendingEvents().GetSize(), 0);
}

TEST_F(Actions, RepairStepsReachTheTargetThenReport204) {
  auto b = WithEvent({{1035, 20, 641}}, {Event("s2", 641, {{1035, 40, 642}}), Event("s3", 642, {{1035, 60, 643}}),
                                         Event("s4", 643, {{1035, 80, 644}}), Event("done", 204, {{1032, 204}})});
  b->RepairEnergy = 60;
  b->QueueEvent(640);
  // A call runs two passes: two steps each.
  std::vector<double> energies;
  for (int i = 0; i < 3; ++i) {
    b->ProcessEvents(0);
    energies.push_back(b->m_dEnergy);
  }
  EXPECT_EQ(energies, (std::vector<double>{40, 60, 60}));
  EXPECT_EQ(b->m_nScriptA, 204);
}

TEST_F(Actions, PhaseLoadsAndSelfRemovalRebuildTheLists) {
  Section("bld", {{"1_life_states", "life_states"}, {"1_life_events", "life_events"}});
  List("life_states", "state_count", {State(30)});
  List("life_events", "event_count", {Event("lev", 201, {{1032, 201}}, {{"energy_min", "0"}, {"energy_max", "100"}}),
                                      Event("ltm", 203, {}, {{"timer", "9 9"}})});
  // Built: everything of the construction goes, the life comes, and 201
  // (queued after the rebuild) reaches the new event in the same call.
  auto b = WithEvent({{1031}, {1029}, {1024, 201}});
  b->QueueEvent(640);
  EXPECT_EQ(b->ProcessEvents(0), 0);
  ASSERT_EQ(b->GetStates().GetSize(), 1);
  EXPECT_EQ(b->GetStates()[0]->state_id, 30);
  EXPECT_EQ(b->GetEvents().GetSize(), 2);
  EXPECT_EQ(b->m_nScriptA, 201);
  EXPECT_EQ(b->CurItemState, kStateWorking);
  ASSERT_EQ(b->GetPendingEvents().GetSize(), 1);
  EXPECT_EQ(b->GetPendingEvents()[0]->GetType(), static_cast<uint32_t>(kEventTimer));
  // A self-removed event that then stops is freed all the same (the leak
  // check of the sanitizer build holds this).
  auto c = WithEvent({{1031}, {1021, 10, 0}});
  c->m_dEnergy = 50;
  c->RunEvent(640, 0);
  EXPECT_EQ(c->GetEvents().GetSize(), 0);
  EXPECT_EQ(c->GetStates().GetSize(), 0);
}

TEST_F(Actions, SelfRemovalWhilePendingEventsWaitDoesNotTouchFreedOnes) {
  // Two events pending at once: the later runs first and removes the rest.
  auto b = WithEvent({{1032, 1}}, {Event("wipe", 641, {{1031}})});
  b->QueueEvent(640);
  b->QueueEvent(641);
  EXPECT_EQ(b->ProcessEvents(0), 0);
  EXPECT_EQ(b->GetEvents().GetSize(), 0);
  EXPECT_EQ(b->GetPendingEvents().GetSize(), 0);
}

TEST_F(Actions, CrossFadesRunTheirCourseOrFinishAtOnce) {
  auto b = WithEvent({{1025, 1, 2, 100, 0}, {1016, 641}}, {Event("end", 641, {{1032, 641}})});
  b->CurItemState = kStateWorking;
  b->RunEvent(640, 0);
  ASSERT_TRUE(b->IsCrossFading());
  EXPECT_EQ(b->FindState(1)->alpha, 255);
  EXPECT_EQ(b->FindState(2)->alpha, 0);
  b->ApplyEnergyDecay(nullptr);  // no decay while fading
  EXPECT_DOUBLE_EQ(b->m_dEnergy, 100);
  for (int i = 0; i < 3; ++i) b->Tick();
  EXPECT_EQ(b->FindState(1)->alpha, 0);
  EXPECT_EQ(b->FindState(2)->alpha, 255);
  b->Tick();
  EXPECT_FALSE(b->IsCrossFading());
  EXPECT_FALSE(Shown(*b, 1));
  EXPECT_TRUE(Shown(*b, 2));
  b->ProcessEvents(0);
  EXPECT_EQ(b->m_nScriptA, 641);
  // A restored building (instant) finishes the fade in the same run.
  auto c = WithEvent({{1025, 1, 2, 10, 0}, {1016, 641}});
  c->RunEvent(640, 1);
  EXPECT_FALSE(c->IsCrossFading());
  EXPECT_EQ(c->FindState(2)->alpha, 255);
}

// --- Scripts -------------------------------------------------------------------------------------

TEST_F(Actions, ScriptDelaysAndWaits) {
  // 1036 30 30 0 waits 30 ticks; 10 20 on a grid of 15 waits 15 or 30.
  auto b = WithEvent({}, {}, {Script("fixed", 1, {{1036, 30, 30, 0}, {1032, 1}})});
  ASSERT_EQ(b->StartAnim(1, 0, 0, 0), 0);
  EXPECT_EQ(b->GetActiveScripts()[0]->GetDelay(), 30);
  for (int i = 0; i < 30; ++i) b->Tick();
  EXPECT_EQ(b->m_nScriptA, 0);
  b->Tick();
  EXPECT_EQ(b->m_nScriptA, 1);
  EXPECT_EQ(b->GetActiveScripts().GetSize(), 0);
  std::set<int> delays;
  Script("grid", 2, {{1036, 10, 20, 15}});
  plat::SRand(5);
  for (int i = 0; i < 60; ++i) {
    auto c = WithEvent({}, {}, {"grid"});
    c->StartAnim(2, 0, 0, 0);
    delays.insert(c->GetActiveScripts()[0]->GetDelay());
  }
  EXPECT_EQ(delays, (std::set<int>{15, 30}));
}

TEST_F(Actions, ScriptsEndWithTheirEventAndLoopsWithoutAWaitDoNotHang) {
  auto b = WithEvent({}, {Event("end", 641, {{1033, 641}})},
                     {Script("once", 1, {{1032, 3}}), Script("spin", 2, {{1032, 4}, {1075, 1}}),
                      Script("rep", 3, {{1040, 50}, {1038, 5}, {1075, 1}})});
  // Ends at once: never joins the active scripts, its end event is queued.
  ASSERT_EQ(b->StartAnim(1, 0, 0, 641), 0);
  EXPECT_EQ(b->GetActiveScripts().GetSize(), 0);
  b->ProcessEvents(0);
  EXPECT_EQ(b->m_nScriptB, 641);
  // A jump back without a wait: held after a bounded number of lines.
  ASSERT_EQ(b->StartAnim(2, 0, 0, 0), 0);
  EXPECT_EQ(b->GetActiveScripts().GetSize(), 1);
  b->Tick();
  EXPECT_EQ(b->m_nScriptA, 4);
  EXPECT_EQ(b->StartAnim(2, 0, 0, 0), kFail);  // already active
  EXPECT_EQ(b->StartAnim(9, 0, 0, 0), 0);       // no such script
  // 1040 ends the repair loop once the target is not above its energy.
  b->RepairEnergy = 80;
  ASSERT_EQ(b->StartAnim(3, 0, 0, 641), 0);
  b->m_nScriptB = 0;
  b->RepairEnergy = 40;
  for (int i = 0; i < 8; ++i) b->Tick();
  EXPECT_EQ(b->FindActiveScript(3), nullptr);
  b->ProcessEvents(0);
  EXPECT_EQ(b->m_nScriptB, 641);
  // StopAnim(0) stops every script.
  Script("w1", 4, {{1038, 100}});
  Script("w2", 5, {{1038, 100}});
  auto c = WithEvent({{1011, 4}, {1011, 5}, {1011, 2}, {1070, 0}}, {}, {"w1", "w2", "spin"});
  c->QueueEvent(640);
  c->ProcessEvents(0);
  EXPECT_EQ(c->GetActiveScripts().GetSize(), 0);
}

TEST_F(Actions, AScriptWaitsForItsCrossFade) {
  auto b = WithEvent({}, {}, {Script("fade", 2, {{1039, 1, 2, 64, 0}, {1037}, {1033, 9}})});
  ASSERT_EQ(b->StartAnim(2, 0, 0, 0), 0);
  EXPECT_TRUE(b->IsCrossFading());
  int ticks = 0;
  while (b->m_nScriptB != 9 && ticks < 20) {
    b->Tick();
    ++ticks;
  }
  EXPECT_EQ(b->m_nScriptB, 9);
  EXPECT_EQ(ticks, 6);  // 4 ticks of 64 to the ends, one to finish, then the line after the wait
}

// --- Gold ---------------------------------------------------------------------------------------

TEST_F(Actions, GoldIsPaidAndEarnedByEconomyAndEnergy) {
  CInoSection* gold = Section("good_gold", {{"ID", "1"}, {"name", "gold"}, {"count", "1000"}});
  world_->GetResources().AddDefinition(gold);
  // Economy 5000 from one item elsewhere on the island.
  auto* economyItem = new world_test::TestItem("eco", nullptr);
  economyItem->economy = 500000;
  economyItem->m_dEnergy = 100;
  economyItem->SetRect(200, 100, 209, 108);
  ASSERT_EQ(world_->PlaceItem(economyItem), 0);
  ASSERT_EQ(world_->GetEconomy(), 5000);
  struct Case {
    int amount;
    double energy;
    int change;
    const char* text;
  };
  // m = |a1| x 5000 / 50; payment (m + |a1|) x energy / 100, income (a1 + m) x energy / 100.
  const Case cases[] = {{-10, 80, -808, "-808"}, {3, 50, 151, "+151"}, {-1, 0, 0, "+0"}};
  for (const Case& c : cases) {
    auto b = WithEvent({{1085, c.amount, 0, -10, 30}});
    b->m_dEnergy = c.energy;
    CResource* g = world_->GetResources().FindByName("gold");
    const int before = static_cast<int>(g->count);
    const int work = world_->total_work_this_day;
    b->RunEvent(640, 0);
    EXPECT_EQ(static_cast<int>(g->count) - before, c.change) << c.amount;
    EXPECT_EQ(b->GetFloatingText().ToUtf8(), c.text) << c.amount;
    EXPECT_EQ(world_->total_work_this_day, work + 1);
  }
}

TEST_F(Actions, MailLinesPostTheirMessageUnreadIntoTheIslandsInbox) {
  Section("bld_mail", {{"msg_count", "2"}, {"1_subj", "Welcome"}, {"1_msg", "The walls stand."}, {"2_subj", "No text"}});
  Type({State(1)}, {Event("ev", 640, {})}, {}, {{"mail_msg", "bld_mail"}});
  CMailbox& inbox = IslandInbox();
  inbox.DeleteAll();
  // Each case: the line, and the flags of the message it posts (0: none).
  const struct {
    std::vector<int> line;
    uint32_t flags;
  } cases[] = {{{1060, 1}, 0x211}, {{1061, 1}, 0x221}, {{1060, 2}, 0}, {{1060, 3}, 0}, {{1060, 0}, 0}};
  for (const auto& c : cases) {
    Event("ev", 640, {c.line});
    auto b = Make();
    const int before = inbox.GetCount();
    b->RunEvent(640, 0);
    ASSERT_EQ(inbox.GetCount(), before + (c.flags ? 1 : 0)) << c.line[0] << " " << c.line[1];
    if (c.flags == 0) continue;
    const CMailMessage* m = inbox.GetAt(inbox.GetCount() - 1);  // same date: after the others
    EXPECT_EQ(m->flags, c.flags);
    EXPECT_EQ(m->subject.ToUtf8(), "Welcome");
    EXPECT_EQ(m->text.ToUtf8(), "The walls stand.");
    EXPECT_NE(m->id, 0u);
  }
  inbox.DeleteAll();
}

}  // namespace
