// The two interpreters of a building's action lines: an event's lines all run
// at once (RunEventActions); a script runs a little each tick, with delays
// and waits (RunAnimActions). A line is eight ints {opcode, a1 .. a7}.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "island/core/anim_script.h"
#include "island/core/building.h"
#include "island/core/game_clock.h"
#include "island/core/game_event.h"
#include "suite/game_services.h"
#include "island/core/island_world.h"
#include "island/core/item_state.h"
#include "platform/system/random.h"

namespace {

// Most opcodes clear these two flags together, so a state taken off stage is both hidden and
// silent.
constexpr uint32_t kShownAndSound = CItemState::kShown | CItemState::kSoundOn;

// Sound on a state: `plays` above 0 plays it that many times, else loops.
void PlayStateSound(CItemState* s, int plays, int volume, int fadeStep) {
  if (s == nullptr) return;
  s->LoadSound();
  // A sound that is already playing keeps running and only gets the new fade step, so a repeated
  // 1004 does not restart it.
  if (!s->IsSoundPlaying()) s->PlaySound(plays > 0 ? plays : 0, volume);
  s->fade_step = fadeStep;
}

// start frame -3 random, -1 the last.
void StartStateAnim(CItemState* s, int start, int step, int ticksPerFrame, int hideAtEnd) {
  if (s == nullptr) return;
  s->LoadSprites();
  s->StartAnim(start, step, ticksPerFrame);
  // Every start sets the alpha back to 255, so a state left partly transparent shows fully at
  // once.
  s->alpha = 255;
  // A zero hideAtEnd leaves in place any kHideAtEnd set earlier, for example by 1015.
  if (hideAtEnd) s->flags |= CItemState::kHideAtEnd;
}

void SetFaded(CItemState* s, bool faded) {
  if (s == nullptr) return;
  s->LoadSprites();
  if (faded)
    s->flags |= CItemState::kFaded;
  else
    s->flags &= ~CItemState::kFaded;
}

// The opcodes that act on one state, alike in both interpreters: an event
// names its state with 1003, a script line in its first operand; `o` are
// the operands after it. false for any other opcode.
bool RunStateOpcode(int op, CItemState* s, const int* o) {
  // Every case reports the opcode as handled even when the state is null, so a line naming a
  // missing state does nothing and is not tried elsewhere.
  switch (op) {
    case 1004:
      PlayStateSound(s, o[0], o[1], o[2]);
      return true;
    case 1005:
      StartStateAnim(s, o[0], o[1], o[2], o[3]);
      return true;
    case 1008:
    case 1073:
      // 1008 sets kFaded and 1073 clears it; both load the sprites first.
      SetFaded(s, op == 1008);
      return true;
    case 1009:
    case 1010:
      if (s != nullptr) {
        s->LoadSound();
        if (op == 1009)
          s->PauseSound();
        else
          s->ResumeSound();
      }
      return true;
    case 1013:
      if (s != nullptr) s->SetOffset(o[0], o[1]);
      return true;
    default:
      return false;
  }
}

void ClearFlags(CItemState* s, uint32_t flags) {
  if (s != nullptr) s->flags &= ~flags;
}

}  // namespace

// Gold: a payment (a1 below 1) or an income, scaled by the economy and, for
// an income of a building with jobs, the income bonus at its cell; both by
// the building's energy. Shown as a floating text for a4 ticks at (a2, a3).
void CBuilding::PayOrEarn(const int (&line)[8]) {
  CIslandWorld* world = CIslandWorld::Current();
  // Nothing is paid or earned without a world or in screen-saver mode 1. Past this point the work
  // counter goes up even when no gold resource exists.
  if (world == nullptr || g_nScreenSaverMode == 1) return;
  world->AddWorkDone(1);
  CResource* gold = world->GetResources().FindByName("gold");
  if (gold == nullptr) return;
  // In 64 bits: amounts from the data must not overflow on the way.
  const int64_t a1 = line[1];
  const int64_t magnitude = a1 < 0 ? -a1 : a1;
  // Example: a1 of 100 with an economy of 50 gives m = 100 * 50 / 50 = 100.
  const int64_t m = magnitude * world->GetEconomy() / 50;
  // The energy is cut toward zero and bounded to plus or minus 1e9, so that its products with
  // amounts of int size fit in 64 bits.
  const int64_t energy = static_cast<int64_t>(std::clamp(m_dEnergy, -1e9, 1e9));
  auto clamp = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); };
  if (a1 < 1) {
    // a1 of 0 also takes this path and pays 0. Example: a1 of -100, economy 50 and energy 80 pay
    // (100 + 100) * 80 / 100 = 160. The clamp makes a negative energy pay nothing.
    const uint32_t p = clamp((m + magnitude) * energy / 100);
    gold->Spend(p);
    ShowFloatingText(-static_cast<int>(p), line[2], line[3], line[4]);
    return;
  }
  // Example: a1 of 100, economy 50 and energy 80 earn (100 + 100) * 80 / 100 = 160. A building
  // with jobs and a bonus of 1.5 earns 300 * 80 / 100 = 240 instead.
  int64_t e = a1 + m;
  if (m_nJobsCount > 0) {
    const double bonus = world->GetIncomeBonusAt(map_xy.column, map_xy.row);
    if (bonus > 0.0) e = static_cast<int64_t>(std::min(static_cast<double>(e) * bonus, 2147483647.0));
  }
  const uint32_t earned = clamp(energy * e / 100);
  gold->Add(earned);
  ShowFloatingText(static_cast<int>(earned), line[2], line[3], line[4]);
}

// These opcodes need neither a current state nor a script; returning 1 tells both interpreters the
// line is done. 1000 spares states of stage level 1000 and above, while 1001 and 1002 act on every
// state.
int CBuilding::RunCommonAction(const int (&a)[8]) {
  switch (a[0]) {
    case 1000:
      for (CItemState* s : m_States)
        if (s->stage_level < 1000) s->flags &= ~kShownAndSound;
      return 1;
    case 1001:
      for (CItemState* s : m_States) s->flags &= ~CItemState::kSoundOn;
      return 1;
    case 1002:
      for (CItemState* s : m_States) s->flags &= ~CItemState::kShown;
      return 1;
    case 1007:
      ClearFlags(FindState(a[1]), kShownAndSound);
      return 1;
    case 1017:
      ClearStage(a[1], kShownAndSound);
      return 1;
    case 1024:
      QueueEvent(a[1]);
      return 1;
    case 1032:
      m_nScriptA = a[1];
      return 1;
    case 1033:
      m_nScriptB = a[1];
      return 1;
    case 1034:
      // The energy is set outright from a1; later 1021, 1035 and 1040 lines compare against the
      // new value.
      m_dEnergy = a[1];
      return 1;
    case 1050:
      // Water is switched on only when its component has loaded; IsWaterOn checks the loaded state
      // again when read.
      m_bWaterOn = a[1] != 0 && IsWaterLoaded() ? 1 : 0;
      return 1;
    case 1080:
      ClearFlags(FindState(a[1]), CItemState::kShown);
      return 1;
    case 1081:
      ClearFlags(FindState(a[1]), CItemState::kSoundOn);
      return 1;
    case 1085:
      PayOrEarn(a);
      return 1;
    default:
      return 0;
  }
}

ZRESULT CBuilding::RunEventActions(CGameEvent* event, int instant) {
  if (event == nullptr) return 0;
  ZRESULT stop = 0;
  // A timer event runs only when PollTimer returns 0, the building is working and the run is not
  // instant; otherwise it returns ZE_FAIL and does nothing. Once it runs, its timer restarts and
  // it returns ZE_FAIL however it ends.
  if (event->GetType() == kEventTimer) {
    if (event->PollTimer() != 0 || CurItemState != kStateWorking || instant) return ZE_FAIL;
    stop = ZE_FAIL;
    event->ResetTimer();
  }
  // An event that removed itself (1031) is freed however its run ends.
  auto finish = [this, event](ZRESULT r) {
    if (m_pRemovedEvent == event) {
      m_pRemovedEvent = nullptr;
      delete event;
    }
    return r;
  };
  // Until a 1003 names a state that exists, S stays null, and state opcodes are consumed without
  // effect.
  CItemState* S = nullptr;
  // The phase is read once per run, from the displayed time.
  const int phase = g_GameClock.GetPhase();
  int a[8];
  for (bool more = event->FirstAction(a); more; more = event->NextAction(a)) {
    // State opcodes take their operands from a1 on, because an event names its state in a separate
    // 1003 line.
    if (RunCommonAction(a) || RunStateOpcode(a[0], S, &a[1])) continue;
    switch (a[0]) {
      case 1003:
        S = FindState(a[1]);
        if (S == nullptr) break;
        // Each 1003 first takes shown and sound off the named state's stage level, so later lines
        // such as 1004 and 1005 decide what plays there.
        ClearStage(S->stage_level, kShownAndSound);
        // A 1026 in a2 makes the named state current and keeps the old current one as previous; a
        // later 1026 line cross-fades between the two.
        if (a[2] == 1026) {
          m_pPrevState = m_pCurState;
          m_pCurState = S;
        }
        // Only an energy-range event copies the state's decay step and cost factor into the
        // building.
        if (event->GetType() == kEventEnergyRange) {
          m_dEnergyStep = S->energy_down;
          m_dEnergyCostFactor = S->energy_cost_factor;
        }
        break;
      case 1011:
        StartAnim(static_cast<uint32_t>(a[1]), a[2], a[3], a[4]);
        break;
      case 1012:
        StopAnim(static_cast<uint32_t>(a[1]), a[2]);
        break;
      case 1014:
        // The comma operator keeps both assignments under the if: the state reports its end with
        // event a1.
        if (S) S->flags |= CItemState::kReportEnd, S->end_event = a[1];
        break;
      case 1015:
        if (S) S->flags |= CItemState::kHideAtEnd;
        break;
      case 1016:
        if (IsCrossFading()) m_nCrossFadeEndEvent = a[1];
        break;
      case 1018:
        // 1018 ends the run with ZE_FAIL rather than `stop` when any state at stage level a1 is
        // either shown or sounding.
        for (const CItemState* s : m_States)
          if (s->stage_level == a[1] && (s->flags & kShownAndSound)) return finish(ZE_FAIL);
        break;
      case 1019: {
        const CItemState* s = FindState(a[1]);
        // 1019 stops the run when state a1 is shown, and 1020 when it is hidden; a missing state
        // never stops it.
        if (s && (s->flags & CItemState::kShown)) return finish(stop);
        break;
      }
      case 1020: {
        const CItemState* s = FindState(a[1]);
        if (s && !(s->flags & CItemState::kShown)) return finish(stop);
        break;
      }
      case 1021:
        // The run goes on only while a2 <= energy <= a1. Example: with a1 of 100, a2 of 50 and
        // energy 30, a3 is queued and the run ends.
        if (!(a[2] <= m_dEnergy && m_dEnergy <= a[1])) {
          QueueEvent(a[3]);
          return finish(stop);
        }
        break;
      case 1022: {
        const CItemState* s = FindState(a[1]);
        if (s && (s->flags & CItemState::kFaded)) return finish(stop);
        break;
      }
      case 1023:
        if (FindActiveScript(static_cast<uint32_t>(a[1])) != nullptr) return finish(stop);
        break;
      case 1025: {
        m_nSpeedOut = a[3];
        // A zero a4 makes the fade-in use the fade-out speed; both speeds are stored even when no
        // fade starts.
        m_nSpeedIn = a[4] != 0 ? a[4] : a[3];
        CItemState* out = FindState(a[1]);
        CItemState* in = FindState(a[2]);
        if (a[3] != 0 && out != nullptr && in != nullptr) SetUpCrossFade(out, in, instant);
        break;
      }
      case 1026:
        // A fade needs two different states, both recorded by 1003 lines with 1026.
        if (m_pPrevState != m_pCurState && m_pPrevState != nullptr && m_pCurState != nullptr) {
          m_nSpeedOut = a[1];
          m_nSpeedIn = a[2] != 0 ? a[2] : a[1];
          if (a[1] != 0) SetUpCrossFade(m_pPrevState, m_pCurState, instant);
        }
        break;
      case 1027:
        m_nSpeedOut = 0;
        m_pPrevState = m_pCurState = nullptr;
        break;
      case 1028:
        LoadPhase("build_states", "build_events");
        stop = ZE_FAIL;
        break;
      case 1029:
        LoadPhase("life_states", "life_events");
        stop = ZE_FAIL;
        break;
      case 1030:
        LoadPhase("destroy_states", "destroy_events");
        stop = ZE_FAIL;
        break;
      case 1031: {
        // This event stays alive until its run ends; everything else goes.
        const int at = m_Events.Find(event);
        if (at >= 0) m_Events.RemoveAt(at);
        DeleteStatesAndEvents();
        S = nullptr;
        // S is dropped because the states were deleted. The lines left in this event still run,
        // now against the emptied lists.
        m_pRemovedEvent = event;
        ++m_nListsGeneration;
        break;
      }
      case 1035:
        // Example: with a1 of 60 and repair energy of 75, the energy becomes 60 and a2 is queued;
        // with repair energy of 50, repair done is queued instead.
        if (RepairEnergy >= a[1]) {
          m_dEnergy = a[1];
          QueueEvent(a[2]);
        } else {
          QueueEvent(kEventRepairDone);
        }
        break;
      case 1042:
        ApplyGroundRemoval();
        break;
      case 1060:
        PostMailMessage(m_pMailSection, a[1], 0x10);
        break;
      case 1061:
        PostMailMessage(m_pMailSection, a[1], 0x20);
        break;
      case 1070:
        StopAnim(0, a[1]);
        break;
      case 1071:
        // This is the same range test as 1021, applied to m_nScriptA.
        if (!(a[2] <= m_nScriptA && m_nScriptA <= a[1])) {
          QueueEvent(a[3]);
          return finish(stop);
        }
        break;
      case 1072:
        // 1072 stops the run at night; 1084 lets it go on only at dawn, and 1090 only at night.
        if (phase == kPhaseNight) return finish(stop);
        break;
      case 1075: {
        const CItemState* s = FindState(a[1]);
        if (s && !(s->flags & CItemState::kFaded)) return finish(stop);
        break;
      }
      case 1084:
        if (phase != kPhaseDawn) return finish(stop);
        break;
      case 1090:
        if (phase != kPhaseNight) return finish(stop);
        break;
      default:
        break;
    }
  }
  return finish(stop);
}

ZRESULT CBuilding::RunAnimActions(CAnimScript* script) {
  if (script == nullptr) return ZE_FAIL;
  int a[8];
  for (int run = 0; run < kMaxScriptLinesPerTick; ++run) {
    const int r = script->Next(a);
    // A script that is still waiting out a delay returns 0 without running any line.
    if (r == CAnimScript::kWaiting) return 0;
    if (r == CAnimScript::kEnd) {
      // The end queues the script's end event and returns ZE_FAIL, the "ended" value.
      QueueEvent(script->m_nEndEvent);
      return ZE_FAIL;
    }
    // Common opcodes are handled before a1 is looked up as a state, so their a1 (an event code or
    // an energy) is never taken for a state id.
    if (RunCommonAction(a)) continue;
    CItemState* s = FindState(a[1]);
    // A script's sound or animation takes over its state's stage level.
    if (s != nullptr && a[0] == 1004) ClearStage(s->stage_level, CItemState::kSoundOn);
    if (s != nullptr && a[0] == 1005) {
      ClearStage(s->stage_level, CItemState::kShown);
      // This also drops any end report that a 1014 had set on the state.
      s->flags &= ~CItemState::kReportEnd;
    }
    // Script lines name their state in a1, so the state opcodes read their operands from a2.
    if (RunStateOpcode(a[0], s, &a[2])) continue;
    bool wait = false;
    switch (a[0]) {
      case 1036: {
        const double random = plat::Rand() / 32767.0;
        // Example: a1 of 30, a2 of 90 and a random value of 0.5 give 30 + 30 = 60. An a3 of 25
        // then rounds this up to 25 * (60 / 25 + 1) = 75, and an exact multiple such as 50 also
        // moves up to 75.
        int64_t delay = a[1] + static_cast<int64_t>(std::fabs(random * (static_cast<double>(a[2]) - a[1])));
        if (delay != 0) {
          if (a[3] != 0) delay = static_cast<int64_t>(a[3]) * (delay / a[3] + 1);
          script->SetDelay(static_cast<int>(std::clamp<int64_t>(delay, INT32_MIN, INT32_MAX)));
        }
        // 1036 ends this tick's lines even when the delay comes out as 0.
        return 0;
      }
      case 1037:
        wait = IsCrossFading() != 0;
        break;
      case 1038:
        if (a[1] > 0) script->SetDelay(a[1]);
        return 0;
      case 1039:
        // With no fade running, this starts a fade from state a1 to state a2 at speed a3. During a
        // fade, an a5 of 1038 makes the line wait, while any other a5 skips it.
        if (!IsCrossFading()) {
          m_nSpeedOut = a[3];
          if (a[3] != 0) {
            m_nSpeedIn = a[4] != 0 ? a[4] : a[3];
            CItemState* in = FindState(a[2]);
            if (a[1] != a[2] && s != nullptr && in != nullptr) SetUpCrossFade(s, in, 0);
          }
        } else {
          wait = a[5] == 1038;
        }
        break;
      case 1040:
        // Once repair energy reaches a1, the script ends just as it does at its last line.
        if (!(a[1] < RepairEnergy)) {
          QueueEvent(script->m_nEndEvent);
          return ZE_FAIL;
        }
        break;
      case 1051:
        script->SetRestartLine(-1);
        break;
      case 1074:
        if (s) {
          const int count = s->GetFrameCount();
          // A frame out of range means the last frame. Example: with 5 frames, an a2 of -1 or 7
          // waits for frame 4.
          const int frame = a[2] < 0 || a[2] >= count ? count - 1 : a[2];
          wait = s->GetFrameIndex() != frame;
        }
        break;
      case 1075:
        // In scripts 1075 moves the script's position, while in events the same code tests kFaded.
        script->SetCurrent(a[1] - 1);
        break;
      case 1079:
        wait = s != nullptr && s->IsSoundPlaying();
        break;
      default:
        break;
    }
    if (wait) {
      // Stepping back makes Next return this same line on the next tick, where the wait is tested
      // again.
      script->Previous();
      return 0;
    }
  }
  // A loop without a wait: held here, it goes on next tick.
  return 0;
}
