// Compiles the readable description text (see ino_text.h) into a ".ino"
// item through the framework's data-file store: one new, unscrambled
// document, its sections in source order, each record appended as written.
// The header's tick counts are 0, so the same source always gives the same
// bytes.
#pragma once

#include <string>

#include "tools/tool_util.h"

namespace ztools {

// Errors read "file:line: message".
bool CompileInoText(const std::string& text, const std::string& fileName, Bytes& out, std::string* error);
bool CompileInoFile(const std::string& path, Bytes& out, std::string* error);

}  // namespace ztools
