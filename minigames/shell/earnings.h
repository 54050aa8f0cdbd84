// What each mini-game pays into the island: its name and resource in the
// earnings report (the writer is the suite's shared AppendPlugInReport,
// suite/game_services.h, which also keeps the shared sound and music
// volumes; RunProcess in framework/app/process_helpers.h starts another
// program and waits for it).
#pragma once

#include <cstdint>

#include "framework/core/wide_string.h"

struct CGameEarnings {
  const char* pluginName;
  const char* resource;
};

// The territory game pays wood.
extern const CGameEarnings kTesselEarnings;  // "Tessel II", "wood"
// The paddle game pays bricks.
extern const CGameEarnings kPaddleEarnings;  // "Pingrove II", "brick"

// Appends one report of `amount` (nothing below 1) into the file the main
// key names, else into "PlugInData.ino" of the program folder (into a file
// of its own there when the report's lock is not to be had). 0, or
// 0xC8660001 when an existing report cannot be copied or the report cannot
// be saved.
ZRESULT WriteGameReport(const CGameEarnings& game, int32_t amount);
