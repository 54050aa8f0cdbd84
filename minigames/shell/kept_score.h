// A score the player entered on the way to the disk: what every mini-game
// does once a name is given for a new high score. The game's own list (the
// territory game's settings file, the paddle and bubble games' score list
// files) is written first; a score it cannot keep is taken out of the list
// again, so that the high-score page shows what the next start shows, and
// the player is told in the window (TellScoreNotSaved). A score the list
// keeps then goes into HighScores.sco (ExportKeptScore).
//
// Threads: the game thread under the application lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/core/wide_string.h"

// Tells the player that the score just entered is not kept: the game's
// list file `file` cannot be written. For a folder the game may not write
// (its owner or mode, a file system mounted read-only) the notice names the
// folder ("Your score could not be saved:\nthe folder caromix\ncannot be
// written."), else the file in its folder.
void TellScoreNotSaved(const std::string& file);

// How long ExportKeptScore waits for a table another program keeps from
// being opened (real time: a scripted run's clock stands still meanwhile).
constexpr uint32_t kHeldTableWaitMs = 5000;

// Puts a score the game's list now keeps into HighScores.sco of `folder`
// through `write`, which reads the table there if it needs to and ends in
// CHighScoreTable::WriteFile, whose result it returns (and so does this).
// A table another program keeps from being opened (a lease: the refused
// open asks it to let go) is waited for, up to kHeldTableWaitMs, and
// written once it is free; one still kept then is left as it is for the
// rest of the run (plat::LeaveAloneThisRun). A score that does not go in
// because the table is left as it is (so, or before in this run) is told:
// the game keeps it, HighScores.sco does not have it.
int ExportKeptScore(const CWideString& folder, const std::function<int()>& write);
