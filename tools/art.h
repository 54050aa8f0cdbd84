// Generated interface art: plain, clean images (gradients, rounded panels,
// simple marks) for the default data. Each generator draws into a canvas;
// the image tool turns it into an eBM image and its alpha image.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/canvas.h"

namespace ztools {

struct ArtRequest {
  std::string kind;   // see ArtKinds()
  std::string state;  // for controls: "released", "pressed", "disabled", "on", "off", ...
  int width = 0, height = 0;  // 0: the kind's default size
  int frames = 1;             // > 1: an animation strip of that many frames
};

// One kind of image: its default size and the states it takes (for --help).
struct ArtKind {
  const char* name;
  int width, height;
  const char* states;
};

// The kinds and the states each takes, one line per kind (for --help).
std::vector<std::string> ArtKinds();

// Draws the request; false with a message for an unknown kind or state or a
// bad size. A strip is `frames` frames of `width` side by side.
bool DrawArt(const ArtRequest& req, std::unique_ptr<Canvas>& out, std::string* error);

// Writes a drawn canvas: the eBM image (`frames` frames side by side), its
// alpha image and a PNG for a person to look at, each only when its path is
// not empty. False with a message.
bool WriteCanvas(const Canvas& c, int frames, const std::string& out, const std::string& alphaOut,
                 const std::string& pngOut, std::string* error);

}  // namespace ztools
