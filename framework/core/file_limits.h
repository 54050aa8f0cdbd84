// The largest file of each kind the programs keep in their folders and read
// whole. A larger one is no file a program of the suite wrote: it is refused
// from its size before anything is read (a stray file of gigabytes costs
// nothing at a start) and taken as damaged, kept aside and said as a
// damaged file is. Pictures have theirs in the kit (plat::kMaxPictureFileBytes).
#pragma once

#include <cstdint>

// A saved game: the island's settings file with its world, a mini-game's
// settings or saved game. What the games write is tens of kilobytes at
// most: a full bubble board 38 KB, a paddle game 19 KB, an island of four
// buildings 2 KB (its grid holds at most 154 buildings and its inbox keeps
// 21 letters). Tens of megabytes leave room for any island.
constexpr uint64_t kMaxSavedGameBytes = 32 << 20;

// A score list (and the high-score table HighScores.sco) or a menu's state:
// ten entries of a name and a number, the visibility of a menu's buttons:
// a few hundred bytes.
constexpr uint64_t kMaxScoreListBytes = 1 << 20;
constexpr uint64_t kMaxMenuStateBytes = 1 << 20;
