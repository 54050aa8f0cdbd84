// A score the player entered on the way to the disk: what every mini-game
// does once a name is given for a new high score. The game's own list (the
// territory game's settings file, the paddle and bubble games' score list
// files) is written first; a score it cannot keep is taken out of the list
// again, so that the high-score page shows what the next start shows, and
// the player is told in the window (TellScoreNotSaved). A score the list
// keeps then goes into HighScores.sco (ExportKeptScore), on a thread of its
// own: another program may keep that file for a while, and the game and its
// window go on meanwhile.
//
// Threads: TellScoreNotSaved and ExportKeptScore on the game's thread that
// keeps the score, under the application lock; FinishKeptScores on any
// thread but the exporting one.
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

// How long a score's export waits for a table another program keeps from
// being opened (real time: a scripted run's clock goes on meanwhile).
constexpr uint32_t kHeldTableWaitMs = 5000;

// Puts a score the game's list now keeps into HighScores.sco of `folder`
// through `write`, which reads the table there if it needs to and ends in
// CHighScoreTable::WriteFile, and which holds what it needs (it runs later,
// on the exporting thread, after the scores handed over before it). Returns
// at once. A table another program keeps from being opened (a lease: the
// refused open asks it to let go) is waited for, up to kHeldTableWaitMs,
// and written once it is free; one still kept then is left as it is for
// the rest of the run (plat::LeaveAloneThisRun). A score that does not go
// in because the table is left as it is (so, or before in this run) is
// told: the game keeps it, HighScores.sco does not have it.
void ExportKeptScore(const CWideString& folder, std::function<int()> write);

// Waits until every score handed to ExportKeptScore so far is in
// HighScores.sco, or left out and told: at the game's end, before its
// windows go (the territory game writes its table itself then).
void FinishKeptScores();
