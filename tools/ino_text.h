// The readable text form of description files, from which the tools compile
// ".ino" items:
//
//   # a comment line (also "; ...")
//   [section]
//   key=value
//   [[name]]    one of several sections of the same name (levels, objects);
//               a plain "[name]" may appear once
//
// - Lines are trimmed of blanks and tabs; blank and comment lines are ignored.
// - Records keep their order, and a key may appear more than once in a
//   section (readers take the first).
// - A value is the text after the first "=", trimmed. A value written in
//   double quotes keeps its blanks and takes the escapes \\ \" \n \r \t and
//   \xHH (any byte but 0); an unquoted value is taken literally, so the two
//   characters backslash and n stay as they are (text labels break lines on
//   them).
// - The source is UTF-8; records hold Windows-1252 text, so every character
//   must have a Windows-1252 byte (others are written as \xHH in a quoted
//   value, e.g. Windows-1251 bytes for Cyrillic texts).
// - Errors read "file:line: message".
#pragma once

#include <string>
#include <vector>

namespace ztools {

struct InoTextRecord {
  std::string key, value;  // Windows-1252 bytes
  int line = 0;
};

struct InoTextSection {
  std::string name;  // Windows-1252 bytes
  int line = 0;
  std::vector<InoTextRecord> records;
};

bool ParseInoText(const std::string& text, const std::string& fileName, std::vector<InoTextSection>& out,
                  std::string* error);

}  // namespace ztools
