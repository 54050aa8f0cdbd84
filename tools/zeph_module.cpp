// zeph_module: compiles a song text into a 4-channel tracker module.
//
//   zeph_module song.txt -o out.mod        (the song text is described in
//                                           tools/mod_writer.h; --help lists
//                                           the instrument waves)
#include <string>

#include "tools/mod_writer.h"
#include "tools/tool_main.h"

using namespace ztools;

int main(int argc, char** argv) {
  const std::string tool = "zeph_module";
  Args a(argc, argv);
  std::string in, out;
  while (!a.Empty()) {
    std::string opt = a.Next();
    if (opt == "-o") {
      if (!a.Value(opt, out)) return 2;
    } else if (opt == "--help") {
      for (const std::string& w : WaveNames()) std::printf("%s\n", w.c_str());
      return 0;
    } else if (!opt.empty() && opt[0] == '-') {
      return Fail(tool, "unknown option " + opt);
    } else {
      in = opt;
    }
  }
  if (in.empty() || out.empty()) return Fail(tool, "usage: zeph_module song.txt -o out.mod");
  std::string text, error;
  ModSong song;
  Bytes mod;
  if (!ReadFileText(in, text, &error)) return Fail(tool, error);
  if (!CompileSong(text, in, song, &error) || !EncodeMod(song, mod, &error)) return Fail(tool, error);
  if (!WriteFileBytes(out, mod, &error)) return Fail(tool, error);
  return 0;
}
