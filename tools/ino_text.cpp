/*
 * Parses description text line by line into sections and records. Blank lines and lines starting
 * with # or ; are skipped. "[name]" opens a section whose name must be unique, "[[name]]" opens
 * one that may repeat, and "key=value" appends a record to the latest section. Names, keys and
 * values are converted from UTF-8 to Windows-1252 bytes, and quoted values also take backslash
 * escapes. Every failure names the file and line through SourceError.
 */
#include "tools/ino_text.h"

#include <cstdio>
#include <map>

#include "platform/system/text.h"
#include "tools/tool_util.h"

namespace ztools {

namespace {

// A record is at most 65,534 bytes: key, value, two terminators, the line
// feed and the 16-bit length.
constexpr size_t kMaxRecord = 65534;

// Conversion goes one UTF-16 unit at a time. A character with no Windows-1252 byte fails, and so
// does one mapping to byte 0.
bool ToCp1252(const std::string& utf8, std::string& out, std::string& message) {
  std::u16string wide;
  if (!Utf8ToUtf16(utf8, wide)) {
    message = "the line is not valid UTF-8";
    return false;
  }
  out.clear();
  for (char16_t c : wide) {
    unsigned char b = 0;
    if (!plat::WideToByte(c, &b) || b == 0) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "character U+%04X has no Windows-1252 byte (write it as \\xHH in quotes)",
                    static_cast<unsigned>(c));
      message = buf;
      return false;
    }
    out.push_back(static_cast<char>(b));
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Converts a value (quoted or not) to its bytes.
bool ValueBytes(const std::string& raw, std::string& out, std::string& message) {
  // An unquoted value is converted as written, including any quotes or backslashes inside it. A
  // quoted value must end with a quote.
  if (raw.empty() || raw[0] != '"') return ToCp1252(raw, out, message);
  if (raw.size() < 2 || raw.back() != '"') {
    message = "a quoted value needs its closing quote at the end of the line";
    return false;
  }
  // Escapes first (on the UTF-8 text), then the code page; \x bytes are kept
  // apart so that they are not converted.
  out.clear();
  // `run` collects the UTF-8 text between \x escapes, and flush converts it and appends it. For
  // "a\x41b", "a" is flushed, byte 0x41 is appended raw, and "b" is flushed at the end.
  std::string run;
  auto flush = [&]() {
    std::string conv;
    if (!ToCp1252(run, conv, message)) return false;
    out += conv;
    run.clear();
    return true;
  };
  std::string body = raw.substr(1, raw.size() - 2);
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '"') {
      message = "a quote inside a quoted value must be written \\\"";
      return false;
    }
    if (c != '\\') {
      run.push_back(c);
      continue;
    }
    if (i + 1 >= body.size()) {
      message = "a quoted value ends with a lone backslash";
      return false;
    }
    char e = body[++i];
    switch (e) {
      case '\\': run.push_back('\\'); break;
      case '"': run.push_back('"'); break;
      case 'n': run.push_back('\n'); break;
      case 'r': run.push_back('\r'); break;
      case 't': run.push_back('\t'); break;
      case 'x': {
        int hi = i + 1 < body.size() ? HexDigit(body[i + 1]) : -1;
        int lo = i + 2 < body.size() ? HexDigit(body[i + 2]) : -1;
        // A missing digit, or one past the end of the body, counts as -1. \x00 is refused as well.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
          message = "\\x takes two hexadecimal digits (not 00)";
          return false;
        }
        if (!flush()) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default:
        message = std::string("unknown escape \\") + e;
        return false;
    }
  }
  return flush();
}

}  // namespace

bool ParseInoText(const std::string& text, const std::string& fileName, std::vector<InoTextSection>& out,
                  std::string* error) {
  out.clear();
  std::map<std::string, int> seen;
  std::vector<std::string> lines = SplitLines(text);
  for (size_t li = 0; li < lines.size(); ++li) {
    int lineNo = static_cast<int>(li) + 1;
    std::string message;
    auto fail = [&](const std::string& m) {
      if (error) *error = SourceError(fileName, lineNo, m);
      return false;
    };
    std::string line = Trim(lines[li]);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      // "[[name]]" is one of several sections of that name (levels, objects).
      const bool repeated = line.size() >= 4 && line[1] == '[' && line.compare(line.size() - 2, 2, "]]") == 0;
      const size_t open = repeated ? 2 : 1;
      size_t close = line.find(']', open);
      if (close == std::string::npos) return fail("a section header needs its closing \"]\"");
      // The closing bracket or brackets must end the line; anything after them is an error.
      if (close + (repeated ? 2 : 1) != line.size()) return fail("text after the section header");
      std::string name;
      if (!ToCp1252(line.substr(open, close - open), name, message)) return fail(message);
      if (name.empty()) return fail("empty section name");
      if (name.size() + 6 > kMaxRecord) return fail("section name too long");
      // Repeated headers are neither checked against nor stored in `seen`, so a name may appear as
      // both [x] and [[x]].
      if (!repeated) {
        auto it = seen.find(name);
        if (it != seen.end())
          return fail("section [" + line.substr(1, close - 1) + "] is already defined at line " +
                      std::to_string(it->second));
        seen[name] = lineNo;
      }
      out.push_back(InoTextSection{name, lineNo, {}});
      continue;
    }
    // The first '=' splits the line, so a value may itself contain '='.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("expected \"[section]\" or \"key=value\"");
    if (out.empty()) return fail("\"key=value\" before the first section");
    InoTextRecord rec;
    rec.line = lineNo;
    if (!ToCp1252(Trim(line.substr(0, eq)), rec.key, message)) return fail(message);
    if (rec.key.empty()) return fail("empty key");
    if (!ValueBytes(Trim(line.substr(eq + 1)), rec.value, message)) return fail(message);
    if (rec.value.find('\0') != std::string::npos) return fail("a value cannot hold a 0 byte");
    // Key, value and 5 bytes of overhead must fit in 65534, which leaves at most 65529 bytes for
    // key and value together.
    if (rec.key.size() + rec.value.size() + 5 > kMaxRecord) return fail("key and value exceed 65,529 bytes");
    out.back().records.push_back(std::move(rec));
  }
  return true;
}

}  // namespace ztools
