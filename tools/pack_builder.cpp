/*
 * Builds a resource package from a manifest. Each item's file is found along a search list, and
 * ".ini" description texts of INO items are compiled. Every item's bytes are then checked against
 * its type by CheckItemFormat and added to a ResPackWriter. The package image is built only after
 * all items succeeded.
 */
#include "tools/pack_builder.h"

#include <cstdlib>
#include <cstring>

#include "framework/core/ino_file.h"
#include "platform/system/files.h"
#include "tools/ebm_writer.h"
#include "tools/ino_compiler.h"
#include "tools/respack_writer.h"

namespace ztools {

namespace {

bool EndsWith(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

std::string CheckItemFormat(const std::string& type, const Bytes& data) {
  std::string error;
  if (type == "EBM") {
    EbmInfo info;
    if (!ParseEbmHeader(data, info, &error)) return error;
  } else if (type == "INO") {
    // The header checksum is tested before the full load.
    if (!CInoFile::CheckHeader(data.data(), static_cast<int>(data.size())))
      return "the data file's CRC-32 does not match";
    CInoFile store;
    // The loader gets its own heap copy of the bytes, not the caller's buffer.
    void* copy = std::malloc(data.size());
    if (!copy) return "out of memory";
    std::memcpy(copy, data.data(), data.size());
    if (store.LoadFromMemory(copy, static_cast<int>(data.size()), u"mem") < 0 || store.GetSectionCount() == 0)
      return "not a data file with sections";
  } else if (type == "WAV") {
    if (data.size() < 44 || std::memcmp(data.data(), "RIFF", 4) != 0 || std::memcmp(data.data() + 8, "WAVE", 4) != 0)
      return "not a WAV file";
  } else if (type == "MOD") {
    // 1080 is where EncodeMod puts the tag: a 20-byte title, 31 sample headers of 30 bytes, 2
    // bytes, then the 128-byte order table.
    if (data.size() < 1084 || std::memcmp(data.data() + 1080, "M.K.", 4) != 0) return "not a 4-channel module";
  }
  return "";
}

bool BuildPackage(const std::string& manifestPath, const std::vector<std::string>& searchDirs,
                  const std::u16string& packName, Bytes& out, std::string* error) {
  std::string text;
  std::vector<ManifestItem> items;
  if (!ReadFileText(manifestPath, text, error) || !ParseManifest(text, manifestPath, items, error)) return false;
  std::vector<std::string> search = searchDirs;
  // The manifest's own folder is searched first, then the given folders in order.
  search.insert(search.begin(), DirName(manifestPath));
  ResPackWriter writer(packName);
  for (const ManifestItem& item : items) {
    auto fail = [&](const std::string& m) {
      if (error) *error = SourceError(manifestPath, item.line, m);
      return false;
    };
    std::string path;
    // Paths starting with "/" are taken as they are and not searched.
    if (item.path[0] == '/') {
      if (plat::FileExists(item.path)) path = item.path;
    } else {
      for (const std::string& dir : search) {
        std::string p = dir.empty() ? item.path : plat::JoinPath(dir, item.path);
        if (plat::FileExists(p)) {
          path = p;
          break;
        }
      }
    }
    if (path.empty()) return fail("\"" + item.path + "\" not found");
    Bytes data;
    std::string err;
    if (item.type == "INO" && EndsWith(path, ".ini")) {
      // The compiler writes its own message with the description text's file and line, so fail is
      // not used here.
      if (!CompileInoFile(path, data, error)) return false;
    } else if (!ReadFileBytes(path, data, &err)) {
      return fail(err);
    }
    std::string bad = CheckItemFormat(item.type, data);
    if (!bad.empty()) return fail(path + ": " + bad);
    std::u16string type16, name16;
    Utf8ToUtf16(item.type, type16);
    Utf8ToUtf16(item.name, name16);
    if (!writer.Add(item.id, name16, type16, std::move(data), &err)) return fail(err);
  }
  // Reached only when every item was found, checked and added.
  out = writer.Build();
  return true;
}

}  // namespace ztools
