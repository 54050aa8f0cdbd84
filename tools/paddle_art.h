// Generated art of the paddle game: bricks, balls, paddle pieces, bonus
// items, the rocket, the burst strip and the playing fields. The paddle kinds
// draw every frame of a strip themselves (the brick glow, the burst) instead
// of the controls' fade-in.
#pragma once

#include <string>
#include <vector>

#include "tools/art.h"
#include "tools/canvas.h"

namespace ztools {

const std::vector<ArtKind>& PaddleArtKinds();
// Draws frame `frame` of the request into the canvas.
bool DrawPaddleArt(const ArtRequest& req, int frame, Canvas& c, std::string* error);

}  // namespace ztools
