// zeph_pack: builds a resource package from a manifest, or lists one.
//
//   zeph_pack manifest.txt -o out.pak [-n name] [-I dir]...
//   zeph_pack --list file.pak
//
// Manifest: one item per line, "id type name path", ids ascending; "#"
// comment lines and blank lines are ignored. The path (the rest of the line)
// is looked up beside the manifest first, then in each -I folder in order.
// An item of type INO whose file ends in ".ini" is compiled from its
// readable text (tools/ino_text.h); every other item is stored as its file
// holds it. Items of the types INO, EBM, WAV and MOD are checked for their
// format, so a broken source stops the build with "manifest:line: ...".
#include <cstdio>
#include <string>

#include "platform/system/text.h"
#include "tools/pack_builder.h"
#include "tools/respack_writer.h"
#include "tools/tool_main.h"

using namespace ztools;

namespace {

int List(const std::string& tool, const std::string& path) {
  Bytes image;
  std::string error, name;
  std::vector<PackEntry> entries;
  std::u16string packName;
  if (!ReadFileBytes(path, image, &error) || !ParsePackage(image, packName, entries, &error))
    return Fail(tool, path + ": " + error);
  std::printf("package \"%s\", %zu items\n", plat::Utf16ToUtf8(packName).c_str(), entries.size());
  for (const PackEntry& e : entries) {
    Bytes item;
    bool ok = InflateItem(image, e, item, &error);
    std::printf("%10u  %-4s  %-32s  %8u -> %8u%s\n", e.id, plat::Utf16ToUtf8(e.type).c_str(),
                plat::Utf16ToUtf8(e.name).c_str(), e.packedSize, e.unpackedSize, ok ? "" : "  BROKEN");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tool = "zeph_pack";
  Args a(argc, argv);
  std::string manifest, out, name, v;
  std::vector<std::string> search;
  while (!a.Empty()) {
    std::string opt = a.Next();
    if (opt == "--list") {
      if (!a.Value(opt, v)) return 2;
      return List(tool, v);
    } else if (opt == "-o") {
      if (!a.Value(opt, out)) return 2;
    } else if (opt == "-n") {
      if (!a.Value(opt, name)) return 2;
    } else if (opt == "-I") {
      if (!a.Value(opt, v)) return 2;
      search.push_back(v);
    } else if (!opt.empty() && opt[0] == '-') {
      return Fail(tool, "unknown option " + opt);
    } else {
      manifest = opt;
    }
  }
  if (manifest.empty() || out.empty()) return Fail(tool, "usage: zeph_pack manifest.txt -o out.pak [-n name] [-I dir]... | --list file.pak");
  std::string error;
  if (name.empty()) {
    name = out.substr(out.rfind('/') + 1);
    name = name.substr(0, name.rfind('.'));
  }
  std::u16string name16;
  if (!Utf8ToUtf16(name, name16) || name16.size() > kPackNameChars) return Fail(tool, "bad package name " + name);
  Bytes image;
  if (!BuildPackage(manifest, search, name16, image, &error)) return Fail(tool, error);
  if (!WriteFileBytes(out, image, &error)) return Fail(tool, error);
  return 0;
}
