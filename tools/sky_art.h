// Generated art of the island's scenery: the sky's background, cloud strips
// that tile sideways (each also in a copy moved left by half a pixel, for
// half-pixel scrolling), small floating islands (one with a windmill in
// three looks, for a cross-fading sequence), stars, and the island's own
// picture with the border along its top.
#pragma once

#include <string>
#include <vector>

#include "tools/art.h"
#include "tools/canvas.h"

namespace ztools {

const std::vector<ArtKind>& SkyArtKinds();
// Draws frame `frame` of the request into the canvas.
bool DrawSkyArt(const ArtRequest& req, int frame, Canvas& c, std::string* error);

}  // namespace ztools
