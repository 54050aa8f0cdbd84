/*
 * Turns description text into the bytes of an .ino document. ParseInoText supplies the sections
 * and records, each of which becomes a section of a fresh CInoFile document. Serialize then
 * produces the image, which is copied into `out` and freed.
 */
#include "tools/ino_compiler.h"

#include <cstdlib>

#include "framework/core/ino_file.h"
#include "tools/ino_text.h"

namespace ztools {

namespace {
uint32_t ZeroTicks() { return 0; }
}  // namespace

bool CompileInoText(const std::string& text, const std::string& fileName, Bytes& out, std::string* error) {
  std::vector<InoTextSection> sections;
  if (!ParseInoText(text, fileName, sections, error)) return false;
  CInoFile store;
  store.SetTickSource(ZeroTicks);
  int doc = store.NewDocument(0);
  for (const InoTextSection& s : sections) {
    auto fail = [&](int line, const std::string& m) {
      if (error) *error = SourceError(fileName, line, m);
      return false;
    };
    // The size passed to AddSection is 64 plus, for each record, its key and value lengths and 6
    // bytes.
    uint32_t size = 64;
    for (const InoTextRecord& r : s.records) size += static_cast<uint32_t>(r.key.size() + r.value.size() + 6);
    int index = store.AddSection(doc, s.name.c_str(), size);
    CInoSection* section = index >= 0 ? store.GetSection(index) : nullptr;
    if (!section) return fail(s.line, "the section cannot be added");
    for (const InoTextRecord& r : s.records)
      if (section->SetValue(r.key.c_str(), r.value.c_str()) != 1) return fail(r.line, "the record cannot be stored");
  }
  uint8_t* image = nullptr;
  int size = store.Serialize(doc, &image);
  // The buffer is freed on the failure path as well; std::free accepts a null pointer.
  if (size <= 0 || !image) {
    std::free(image);
    if (error) *error = fileName + ": the document cannot be built";
    return false;
  }
  out.assign(image, image + size);
  std::free(image);
  return true;
}

bool CompileInoFile(const std::string& path, Bytes& out, std::string* error) {
  std::string text;
  if (!ReadFileText(path, text, error)) return false;
  return CompileInoText(text, path, out, error);
}

}  // namespace ztools
