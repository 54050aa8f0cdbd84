// Generated art of the bubble game: the bubbles (eight colours, their
// pointers, the bomb and the multicolour, the burst strip), the burst drop
// and its wave, and the scenery (background, trees, branches, foliage,
// rope).
#pragma once

#include <string>
#include <vector>

#include "tools/art.h"
#include "tools/canvas.h"

namespace ztools {

const std::vector<ArtKind>& BubbleArtKinds();
// Draws frame `frame` of the request into the canvas.
bool DrawBubbleArt(const ArtRequest& req, int frame, Canvas& c, std::string* error);

}  // namespace ztools
