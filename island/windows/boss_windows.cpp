/*
 * Gives every boss the world makes the hooks that open job windows. InstallBossWindows swaps the
 * world's boss maker for MakeBossWithWindows and keeps the previous maker. The wrapper calls that
 * maker first and then hooks the result if it is a CBossAi.
 */
#include "island/windows/boss_windows.h"

#include "island/core/island_world.h"
#include "island/windows/dialog_wnd.h"
#include "island/windows/res_exch_wnd.h"
#include "island/windows/shop_wnd.h"

namespace {

// Stays null until InstallBossWindows runs; while it is null the wrapper makes no agent.
CWorldAgent* (*g_previousBossMaker)(CIslandWorld&) = nullptr;

CWorldAgent* MakeBossWithWindows(CIslandWorld& world) {
  CWorldAgent* agent = g_previousBossMaker != nullptr ? g_previousBossMaker(world) : nullptr;
  if (auto* boss = dynamic_cast<CBossAi*>(agent)) boss->SetHooks(BossWindowHooks());
  return agent;
}

}  // namespace

bool OpenBossJobWindow(uint32_t jobId) {
  switch (jobId) {
    case kBossJobExchange:
      return CResExchWnd::Open(nullptr) != nullptr;
    case kBossJobShop:
      return CShopWnd::Open() != nullptr;
    default:
      return false;
  }
}

CBossAi::Hooks BossWindowHooks() {
  CBossAi::Hooks hooks;
  hooks.openDialogs = [] { return g_nOpenDialogs.load(); };
  hooks.runJob = [](uint32_t jobId) { OpenBossJobWindow(jobId); };
  return hooks;
}

void InstallBossWindows() {
  ZWorldMakers makers = GetWorldMakers();
  // Already wrapped: storing the wrapper as the previous maker would make it call itself.
  if (makers.boss == MakeBossWithWindows) return;
  g_previousBossMaker = makers.boss;
  makers.boss = MakeBossWithWindows;
  SetWorldMakers(makers);
}
