// zeph_art: draws the plain interface art of the default data.
//
//   zeph_art <kind> [--state S] [--size WxH] [--frames N] -o out.ebm
//            [--alpha out_a.ebm] [--png preview.png]
//
// Writes the image as eBM "565" (magenta where fully transparent), its alpha
// as eBM "8GA" with --alpha, and a PNG for a person to look at with --png.
// --frames N makes an animation strip of N frames that fade in.
#include <memory>
#include <string>

#include "platform/kit/image_io.h"
#include "tools/art.h"
#include "tools/ebm_writer.h"
#include "tools/tool_main.h"

using namespace ztools;

int main(int argc, char** argv) {
  const std::string tool = "zeph_art";
  Args a(argc, argv);
  ArtRequest req;
  std::string out, alphaOut, pngOut, v;
  while (!a.Empty()) {
    std::string opt = a.Next();
    if (opt == "-o") {
      if (!a.Value(opt, out)) return 2;
    } else if (opt == "--alpha") {
      if (!a.Value(opt, alphaOut)) return 2;
    } else if (opt == "--png") {
      if (!a.Value(opt, pngOut)) return 2;
    } else if (opt == "--state") {
      if (!a.Value(opt, req.state)) return 2;
    } else if (opt == "--frames") {
      if (!a.Value(opt, v) || !ParseInt(v, req.frames)) return Fail(tool, "bad --frames");
    } else if (opt == "--size") {
      if (!a.Value(opt, v)) return 2;
      size_t x = v.find('x');
      if (x == std::string::npos || !ParseInt(v.substr(0, x), req.width) || !ParseInt(v.substr(x + 1), req.height))
        return Fail(tool, "--size takes WxH");
    } else if (opt == "--help") {
      for (const std::string& k : ArtKinds()) std::printf("%s\n", k.c_str());
      return 0;
    } else if (!opt.empty() && opt[0] == '-') {
      return Fail(tool, "unknown option " + opt);
    } else {
      req.kind = opt;
    }
  }
  if (req.kind.empty() || (out.empty() && pngOut.empty()))
    return Fail(tool, "usage: zeph_art <kind> [--state S] [--size WxH] [--frames N] -o out.ebm [--alpha a.ebm] [--png p.png] (--help lists the kinds)");
  std::unique_ptr<Canvas> c;
  std::string error;
  if (!DrawArt(req, c, &error)) return Fail(tool, error);
  if (!WriteCanvas(*c, req.frames, out, alphaOut, pngOut, &error)) return Fail(tool, error);
  return 0;
}
