// Builds a package from a manifest (see respack_writer.h for the manifest
// lines and the package layout): looks up every item's file, compiles ".ini"
// description texts, checks each item's format and packs them.
#pragma once

#include <string>
#include <vector>

#include "tools/tool_util.h"

namespace ztools {

// Checks that an item holds what its type says (INO: a data file with at
// least one section; EBM: a consistent eBM image; WAV; MOD: a 4-channel
// module; other types are not checked). "" when it does, else the fault.
std::string CheckItemFormat(const std::string& type, const Bytes& data);

// The manifest's item paths are looked up beside the manifest, then in each
// search folder in order. Errors read "file:line: message" (the manifest's
// line, or the description text's own line for a broken text).
bool BuildPackage(const std::string& manifestPath, const std::vector<std::string>& searchDirs,
                  const std::u16string& packName, Bytes& out, std::string* error);

}  // namespace ztools
