// Generated art of the territory game: the wood texture and the meadow
// under it, the cutter, enemies, prizes, icons, the blow animation, the
// death mark, the panels, the level-pass bar, the banner and the laser.
// Plain, clean shapes; animation strips are real frames (not the fade-in of
// the interface controls).
#pragma once

#include <string>
#include <vector>

#include "tools/canvas.h"

namespace ztools {

struct TerritoryKind {
  const char* name;
  int width, height;
  const char* states;  // the first is the default
};
const std::vector<TerritoryKind>& TerritoryArtKinds();
// The kind, or null when the name is not a territory kind.
const TerritoryKind* FindTerritoryKind(const std::string& name);
// Draws one frame (of `frames`) of a kind in a state; false with a message
// for an unknown state.
bool DrawTerritoryArt(const TerritoryKind& kind, const std::string& state, int frame, int frames, Canvas& c,
                      std::string* error);

}  // namespace ztools
