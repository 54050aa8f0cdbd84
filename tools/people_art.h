// Generated art of the island's people: a small figure seen from above and
// the side, as strips: "rotate" (eight frames, frame i faces direction i),
// "walk-<d>" (a walking cycle facing direction d), "work" (hammering),
// "talk-left" and "talk-right" (gesturing towards a partner) and "rest"
// (sitting, breathing).
#pragma once

#include <string>
#include <vector>

#include "tools/art.h"
#include "tools/canvas.h"

namespace ztools {

const std::vector<ArtKind>& PeopleArtKinds();
// Draws frame `frame` of the request into the canvas.
bool DrawPeopleArt(const ArtRequest& req, int frame, Canvas& c, std::string* error);

}  // namespace ztools
