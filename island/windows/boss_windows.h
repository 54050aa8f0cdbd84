// The windows the boss's jobs open: a due job of type 1 opens the resource
// exchange, one of type 2 the shop, each without an owner and only while no
// dialog is open (the boss waits otherwise).
//
// InstallBossWindows wraps the world's boss maker (ZWorldMakers, installed
// by the people's side first) so that every boss made from then on gets
// these hooks. The application calls it once at start-up, after
// InstallWorldPeople. Calling it again changes nothing.
//
// Threads: the hooks run on the game thread inside the world's tick, under
// the application lock.
#pragma once

#include "island/core/boss_ai.h"

// The hooks: the open-dialog count and the job windows (the end of the game
// is left empty).
CBossAi::Hooks BossWindowHooks();
void InstallBossWindows();
// Opens the window of a job; false for an unknown job or when the window
// could not be made.
bool OpenBossJobWindow(uint32_t jobId);
