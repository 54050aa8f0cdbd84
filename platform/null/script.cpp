/*
 * Turns script text into a Script: an ordered list of ScriptEvents, each stamped with a frame.
 * ParseScript cuts the text into lines and feeds them to a Parser. The Parser tokenizes each line,
 * picks a handler by the lowercased first word, and checks the argument count and ranges. A frame
 * cursor moves forward through wait, at and drag, and each event is stamped with it. Parsing stops
 * at the first bad line, with an error of the form "<source>:<line>: <what>". LoadScript reads a
 * file and passes its text to ParseScript.
 */
#include "platform/null/script.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/system/messages.h"
#include "platform/system/text.h"

namespace plat {

namespace {

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// A decimal (optionally signed) or 0x-hex integer that fits int64.
bool ParseInt(std::string_view s, int64_t& out) {
  // Accepts an optional sign and then either decimal digits or 0x followed by hex digits. A bare
  // "0x" or "-" is rejected because no digit follows.
  if (s.empty()) return false;
  bool neg = false;
  size_t i = 0;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  int base = 10;
  // The s.size() > i + 2 test means at least one digit must follow "0x" before it is read as hex.
  if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // The magnitude is capped while digits are read, so the uint64_t never overflows and the later
    // cast to int64_t is exact.
    if (v > (1ull << 40)) return false;
  }
  // A leading '+' is accepted and changes nothing; '-' negates the magnitude.
  out = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

// A word or quoted string from one line; quoted remembers whether it was quoted so commands can
// refuse or require quoted text.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits a line into words and "quoted strings"; '#' outside quotes starts
// a comment. Quoted strings take \\ \" \n \r \t and \uXXXX.
bool Tokenize(std::string_view line, std::vector<Token>& out, std::string& error) {
  // Spaces, tabs and '\r' separate tokens, so a file with CRLF line endings tokenizes the same as
  // one with LF endings.
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    Token t;
    if (c == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char q = line[i++];
        if (q == '"') {
          closed = true;
          break;
        }
        if (q == '\x01') {
          error = "control character in quoted text";
          return false;
        }
        if (q != '\\') {
          t.text.push_back(q);
          continue;
        }
        // A backslash at the end of the line leaves closed false, so it is reported as
        // unterminated quoted text.
        if (i >= line.size()) break;
        const char e = line[i++];
        switch (e) {
          case '\\': t.text.push_back('\\'); break;
          case '"': t.text.push_back('"'); break;
          case 'n': t.text.push_back('\n'); break;
          case 'r': t.text.push_back('\r'); break;
          case 't': t.text.push_back('\t'); break;
          case 'u': {
            int64_t v = 0;
            // Reuses ParseInt as a hex reader by adding "0x"; a sign or a non-hex character among
            // the four makes it fail.
            if (i + 4 > line.size() || !ParseInt("0x" + std::string(line.substr(i, 4)), v)) {
              error = "\\u needs four hex digits";
              return false;
            }
            i += 4;
            // Kept as a marker sequence and turned into one UTF-16 unit
            // after the UTF-8 conversion (see TextArg).
            t.text.push_back('\x01');
            char hex[5];
            // Always exactly four uppercase hex digits, because TextArg reads exactly four
            // characters after each marker.
            std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(v));
            t.text += hex;
            break;
          }
          default:
            error = std::string("unknown escape \\") + e;
            return false;
        }
      }
      if (!closed) {
        error = "unterminated quoted text";
        return false;
      }
    } else {
      // In an unquoted word, '#' ends the word and starts a comment, so "tap 10 20#note" gives the
      // arguments 10 and 20.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
             line[i] != '#')
        t.text.push_back(line[i++]);
      // A quote inside a word, as in ab"c, is an error rather than the start of a quoted string.
      if (t.text.find('"') != std::string::npos) {
        error = "stray quote in '" + t.text + "'";
        return false;
      }
    }
    out.push_back(std::move(t));
  }
  return true;
}

// A quoted argument as UTF-16 (UTF-8 in the file; \uXXXX escapes are one
// unit each).
std::u16string TextArg(const std::string& s) {
  std::u16string out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '\x01') {
      out += Utf8ToUtf16(std::string_view(s).substr(start, i - start));
      if (i == s.size()) break;
      int64_t v = 0;
      // The result is not checked, because the tokenizer wrote these four hex digits itself.
      ParseInt("0x" + s.substr(i + 1, 4), v);
      out.push_back(static_cast<char16_t>(v));
      i += 4;
      // i now points at the last hex digit, so the next run starts just after it once the loop
      // increments i.
      start = i + 1;
    }
  }
  return out;
}

// One Parser handles a whole script. It holds references to the source name, the output Script and
// the error string, so it must not outlive them. Between lines, cursor_ carries the current frame,
// and text_ and args_ hold the line being handled.
class Parser {
 public:
  Parser(const std::string& source, Script& out, std::string& error)
      : source_(source), out_(out), error_(error) {}

  bool Line(int lineNo, std::string_view line) {
    line_ = lineNo;
    std::vector<Token> t;
    std::string why;
    // Tokenizer errors carry no location, so Fail adds the source name and line number.
    if (!Tokenize(line, t, why)) return Fail(why);
    // Blank lines and lines that hold only a comment produce nothing.
    if (t.empty()) return true;
    if (t[0].quoted) return Fail("a line starts with a command, not quoted text");
    // Commands are matched without regard to case, so "Tap" and "TAP" both work.
    const std::string cmd = Lower(t[0].text);
    // Trailing '\r' and spaces are trimmed so the line stored in ScriptEvent::source and used for
    // error messages has no line-ending residue.
    text_ = std::string(line);
    while (!text_.empty() && (text_.back() == '\r' || text_.back() == ' ')) text_.pop_back();
    args_.assign(t.begin() + 1, t.end());

    if (cmd == "wait") return Wait();
    if (cmd == "at") return At();
    if (cmd == "tap") return Tap(false);
    if (cmd == "dtap") return Tap(true);
    if (cmd == "down") return Pen(kMsgPenDown);
    if (cmd == "move") return Pen(kMsgPenMove);
    if (cmd == "hover") return Hover();
    if (cmd == "up") return Pen(kMsgPenUp);
    if (cmd == "drag") return Drag();
    if (cmd == "key") return Key(true, true);
    if (cmd == "keydown") return Key(true, false);
    if (cmd == "keyup") return Key(false, true);
    if (cmd == "keyrepeat") return KeyRepeat();
    if (cmd == "deskkey") return DesktopKey();
    if (cmd == "button") return Button();
    if (cmd == "text") return Text();
    if (cmd == "char") return Char();
    if (cmd == "wheel") return Wheel();
    if (cmd == "activate") return Activate(true);
    if (cmd == "deactivate") return Activate(false);
    if (cmd == "message") return RawMessage();
    if (cmd == "dump") return Dump();
    if (cmd == "quit") return Quit();
    if (cmd == "close") return Close();
    return Fail("unknown command '" + t[0].text + "'");
  }

  // lastFrame is the cursor after the last line, so a trailing wait still lengthens the script
  // even though it adds no event.
  void Finish() { out_.lastFrame = cursor_; }

 private:
  bool Fail(const std::string& why) {
    error_ = source_ + ":" + std::to_string(line_) + ": " + why;
    return false;
  }

  // Checks that the argument count lies in [lo, hi] and that nothing is quoted unless quotedOk_ is
  // set. Example: "wait" with no argument gives "'wait' takes 1 argument, got 0".
  bool Count(size_t lo, size_t hi) {
    if (args_.size() < lo || args_.size() > hi) {
      const std::string want =
          lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
      return Fail("'" + CommandName() + "' takes " + want + (hi == 1 ? " argument" : " arguments") +
                  ", got " + std::to_string(args_.size()));
    }
    for (size_t i = 0; i < args_.size(); ++i)
      if (args_[i].quoted && !quotedOk_) return Fail("unexpected quoted text");
    return true;
  }

  std::string CommandName() const {
    // The command is read again from the raw line, so the message names it in lowercase whatever
    // case it was written in.
    size_t b = text_.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = text_.find_first_of(" \t#", b);
    return Lower(text_.substr(b, e == std::string::npos ? std::string::npos : e - b));
  }

  bool Number(size_t i, const char* what, int64_t lo, int64_t hi, int64_t& v) {
    if (!ParseInt(args_[i].text, v))
      return Fail(std::string(what) + " '" + args_[i].text + "' is not a number");
    if (v < lo || v > hi)
      return Fail(std::string(what) + " " + args_[i].text + " is out of range (" +
                  std::to_string(lo) + " to " + std::to_string(hi) + ")");
    return true;
  }

  bool Point(size_t i, int& x, int& y) {
    int64_t a, b;
    // Each coordinate must lie in -32768..32767; x is checked first, so a bad x is the one
    // reported.
    if (!Number(i, "x", -32768, 32767, a) || !Number(i + 1, "y", -32768, 32767, b)) return false;
    x = static_cast<int>(a);
    y = static_cast<int>(b);
    return true;
  }

  bool Add(ScriptEvent e) {
    // The event cap is checked before each event, so a single tap or drag can fail partway
    // through.
    if (out_.events.size() >= kScriptMaxEvents) return Fail("too many events");
    e.line = line_;
    // Unless the caller set a source, each event records its own line with leading blanks removed,
    // for logs and messages.
    if (e.source.empty()) e.source = text_.substr(text_.find_first_not_of(" \t"));
    out_.events.push_back(std::move(e));
    return true;
  }

  ScriptEvent Event(ScriptEvent::Kind k, uint32_t frame) {
    ScriptEvent e;
    e.kind = k;
    e.frame = frame;
    return e;
  }

  ScriptEvent PenEvent(uint32_t id, int x, int y, uint32_t frame) {
    ScriptEvent e = Event(ScriptEvent::Kind::kPen, frame);
    e.id = id;
    // Pen events count as pressed by default; Hover clears down for a move with no button held.
    e.down = true;
    e.x = x;
    e.y = y;
    e.hasPoint = true;
    return e;
  }

  bool Advance(int64_t frames) {
    // The sum is done in int64_t so a large count cannot wrap the uint32_t cursor before the
    // check.
    if (static_cast<int64_t>(cursor_) + frames > kScriptMaxFrame)
      return Fail("the script runs past frame " + std::to_string(kScriptMaxFrame));
    cursor_ += static_cast<uint32_t>(frames);
    return true;
  }

  bool Wait() {
    int64_t n;
    if (!Count(1, 1) || !Number(0, "frame count", 0, kScriptMaxFrame, n)) return false;
    return Advance(n);
  }

  bool At() {
    int64_t n;
    if (!Count(1, 1) || !Number(0, "frame", 0, kScriptMaxFrame, n)) return false;
    // at may stay on the current frame or move forward, but not back. "at 5" after the cursor
    // reached 8 fails.
    if (n < cursor_)
      return Fail("frame " + std::to_string(n) + " is before the script's frame " +
                  std::to_string(cursor_));
    cursor_ = static_cast<uint32_t>(n);
    return true;
  }

  bool Tap(bool twice) {
    int x, y;
    if (!Count(2, 2) || !Point(0, x, y)) return false;
    // Down and up share the current frame, and the cursor does not move, so a tap takes no time.
    if (!Add(PenEvent(kMsgPenDown, x, y, cursor_)) || !Add(PenEvent(kMsgPenUp, x, y, cursor_)))
      return false;
    if (!twice) return true;
    // dtap sends a second press as a double click followed by its own up, all in the same frame as
    // the first tap.
    return Add(PenEvent(kMsgPenDoubleClick, x, y, cursor_)) &&
           Add(PenEvent(kMsgPenUp, x, y, cursor_));
  }

  bool Pen(uint32_t id) {
    int x, y;
    if (!Count(2, 2) || !Point(0, x, y)) return false;
    return Add(PenEvent(id, x, y, cursor_));
  }

  bool Hover() {
    int x, y;
    if (!Count(2, 2) || !Point(0, x, y)) return false;
    ScriptEvent e = PenEvent(kMsgPenMove, x, y, cursor_);
    e.down = false;
    return Add(std::move(e));
  }

  bool Drag() {
    int x1, y1, x2, y2;
    int64_t n = 10;
    if (!Count(4, 5) || !Point(0, x1, y1) || !Point(2, x2, y2)) return false;
    // An optional fifth argument sets how many frames the drag takes (1 to 100000, default 10).
    if (args_.size() == 5 && !Number(4, "frame count", 1, 100000, n)) return false;
    if (static_cast<int64_t>(cursor_) + n > kScriptMaxFrame)
      return Fail("the script runs past frame " + std::to_string(kScriptMaxFrame));
    // The down happens at the current frame, the moves at the following n frames, and the up in
    // the same frame as the last move.
    if (!Add(PenEvent(kMsgPenDown, x1, y1, cursor_))) return false;
    // Each move is rounded to the nearest pixel; the last lands on (x2, y2).
    auto along = [n](int a, int b, int64_t i) {
      const int64_t d = static_cast<int64_t>(b - a) * 2 * i;
      // Rounds half away from zero using integer arithmetic. Example: from 0 to 5 in n = 10 steps,
      // i = 3 gives d = 30 and (30 + 10) / 20 = 2, and i = 10 gives 110 / 20 = 5, exactly the end
      // point. From 0 to -5, i = 3 gives (-30 - 10) / 20 = -2.
      return a + static_cast<int>((d + (d >= 0 ? n : -n)) / (2 * n));
    };
    for (int64_t i = 1; i <= n; ++i) {
      const int x = along(x1, x2, i);
      const int y = along(y1, y2, i);
      if (!Add(PenEvent(kMsgPenMove, x, y, cursor_ + static_cast<uint32_t>(i)))) return false;
    }
    if (!Add(PenEvent(kMsgPenUp, x2, y2, cursor_ + static_cast<uint32_t>(n)))) return false;
    // The range was checked before any event was added, so this advance cannot fail for the frame
    // limit.
    return Advance(n);
  }

  bool KeyArg(uint32_t& vk) {
    vk = ScriptKeyCode(args_[0].text);
    // ScriptKeyCode returns 0 for a name it does not know, which is why 0 cannot be used as a key.
    if (vk == 0) return Fail("unknown key '" + args_[0].text + "'");
    return true;
  }

  // key sends both down and up in one frame; keydown and keyup send one of the two.
  bool Key(bool down, bool up) {
    uint32_t vk;
    if (!Count(1, 1) || !KeyArg(vk)) return false;
    if (down) {
      ScriptEvent e = Event(ScriptEvent::Kind::kKey, cursor_);
      e.vk = vk;
      e.down = true;
      if (!Add(e)) return false;
    }
    if (up) {
      ScriptEvent e = Event(ScriptEvent::Kind::kKey, cursor_);
      e.vk = vk;
      e.down = false;
      if (!Add(e)) return false;
    }
    return true;
  }

  bool KeyRepeat() {
    uint32_t vk;
    if (!Count(1, 1) || !KeyArg(vk)) return false;
    ScriptEvent e = Event(ScriptEvent::Kind::kKey, cursor_);
    e.vk = vk;
    e.down = true;
    e.repeat = true;
    return Add(e);
  }

  bool DesktopKey() {
    if (!Count(1, 1)) return false;
    ScriptEvent e = Event(ScriptEvent::Kind::kDesktop, cursor_);
    e.id = kDesktopKey;
    // ScriptDesktopKey fills e.text with the character the key types, and leaves it empty for a
    // modifier.
    if (!ScriptDesktopKey(args_[0].text, e.text)) return Fail("unknown desktop key '" + args_[0].text + "'");
    return Add(e);
  }

  bool Button() {
    if (!Count(1, 1)) return false;
    const std::string name = Lower(args_[0].text);
    // Only the name is checked here; the left button is not accepted because it is the pen.
    if (name != "right" && name != "middle" && name != "x1" && name != "x2")
      return Fail("unknown button '" + args_[0].text + "' (right, middle, x1 or x2; the left one is the pen)");
    ScriptEvent e = Event(ScriptEvent::Kind::kDesktop, cursor_);
    e.id = kDesktopButton;
    return Add(e);
  }

  bool Text() {
    // Text is the only command that allows quoted arguments, so quotedOk_ is switched on just for
    // the count check.
    quotedOk_ = true;
    const bool ok = Count(1, 1);
    quotedOk_ = false;
    if (!ok) return false;
    if (!args_[0].quoted) return Fail("text takes quoted text, as in text \"abc\"");
    ScriptEvent e = Event(ScriptEvent::Kind::kChars, cursor_);
    e.text = TextArg(args_[0].text);
    // An empty string is accepted and produces no event.
    if (e.text.empty()) return true;
    return Add(e);
  }

  bool Char() {
    int64_t c;
    // Takes one UTF-16 unit by number, so it can send code units that a quoted string cannot
    // easily hold.
    if (!Count(1, 1) || !Number(0, "character", 0, 0xFFFF, c)) return false;
    ScriptEvent e = Event(ScriptEvent::Kind::kChars, cursor_);
    e.text.push_back(static_cast<char16_t>(c));
    return Add(e);
  }

  bool Wheel() {
    int64_t notches;
    if (!Count(1, 3)) return false;
    // With two arguments, a point would be missing its y, so only 1 or 3 arguments are accepted.
    if (args_.size() == 2) return Fail("wheel takes notches and an optional point: wheel N [X Y]");
    if (!Number(0, "notches", -273, 273, notches)) return false;
    ScriptEvent e = Event(ScriptEvent::Kind::kWheel, cursor_);
    // Notches are scaled by kWheelDelta; without a point, hasPoint stays false.
    e.delta = static_cast<int>(notches) * kWheelDelta;
    if (args_.size() == 3) {
      if (!Point(1, e.x, e.y)) return false;
      e.hasPoint = true;
    }
    return Add(e);
  }

  bool Activate(bool on) {
    if (!Count(0, 0)) return false;
    ScriptEvent e = Event(ScriptEvent::Kind::kActivate, cursor_);
    e.down = on;
    return Add(e);
  }

  bool RawMessage() {
    int64_t id, w = 0, l = 0;
    if (!Count(1, 3) || !Number(0, "message", 0, 0xFFFFFFFFll, id)) return false;
    // Both parameters accept the signed and the unsigned 32-bit spelling, -0x80000000 through
    // 0xFFFFFFFF, before the cast to intptr_t.
    if (args_.size() > 1 && !Number(1, "wParam", -0x80000000ll, 0xFFFFFFFFll, w)) return false;
    if (args_.size() > 2 && !Number(2, "lParam", -0x80000000ll, 0xFFFFFFFFll, l)) return false;
    ScriptEvent e = Event(ScriptEvent::Kind::kMessage, cursor_);
    e.msg.id = static_cast<uint32_t>(id);
    e.msg.wParam = static_cast<intptr_t>(w);
    e.msg.lParam = static_cast<intptr_t>(l);
    return Add(e);
  }

  bool Dump() {
    if (!Count(0, 1)) return false;
    ScriptEvent e = Event(ScriptEvent::Kind::kDump, cursor_);
    if (!args_.empty()) {
      const std::string& n = args_[0].text;
      // The name later becomes "<dir>/<name>.png". Allowing no '/' and no leading dot keeps the
      // file directly inside the dump directory. The name is never empty, because an unquoted word
      // has at least one character and quoted text is refused.
      if (n.size() > 100) return Fail("dump name is longer than 100 characters");
      if (n[0] == '.') return Fail("dump name '" + n + "' starts with a dot");
      for (char c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
          return Fail("dump name '" + n + "' may only use letters, digits, '_', '-' and '.'");
      e.name = n;
    }
    return Add(e);
  }

  bool Quit() {
    int64_t code = 0;
    if (!Count(0, 1)) return false;
    if (!args_.empty() && !Number(0, "exit code", -0x80000000ll, 0x7FFFFFFFll, code)) return false;
    ScriptEvent e = Event(ScriptEvent::Kind::kQuit, cursor_);
    e.code = static_cast<int32_t>(code);
    // quit and close both mark the script as ending the program on its own.
    out_.endsItself = true;
    return Add(e);
  }

  bool Close() {
    if (!Count(0, 0)) return false;
    out_.endsItself = true;
    return Add(Event(ScriptEvent::Kind::kClose, cursor_));
  }

  const std::string& source_;
  Script& out_;
  std::string& error_;
  int line_ = 0;
  uint32_t cursor_ = 0;
  std::string text_;
  std::vector<Token> args_;
  bool quotedOk_ = false;
};

}  // namespace

// Modifiers return true with nothing typed. "space" types ' ', and a single letter or digit types
// itself in lowercase ("Q" gives 'q'). Any other name returns false.
bool ScriptDesktopKey(std::string_view name, std::u16string& typed) {
  const std::string n = Lower(name);
  typed.clear();
  if (n == "shift" || n == "ctrl" || n == "alt" || n == "super") return true;
  if (n == "space") {
    typed.assign(1, u' ');
    return true;
  }
  if (n.size() == 1 && std::isalnum(static_cast<unsigned char>(n[0]))) {
    typed.push_back(static_cast<char16_t>(n[0]));
    return true;
  }
  return false;
}

// Named keys are matched without regard to case. Otherwise a decimal or 0x number from 1 to 255 is
// taken as the key code itself. Both an unknown name and 0 give 0.
uint32_t ScriptKeyCode(std::string_view name) {
  const std::string n = Lower(name);
  struct Named {
    const char* name;
    uint32_t vk;
  };
  static const Named kNames[] = {
      {"up", kVkUp},         {"down", kVkDown},     {"left", kVkLeft},     {"right", kVkRight},
      {"start", kVkStart},   {"a", kVkKeyA},        {"b", kVkKeyB},        {"c", kVkKeyC},
      {"back", kVkBack},     {"backspace", kVkBack}, {"tab", kVkTab},      {"return", kVkReturn},
      {"enter", kVkReturn},  {"delete", kVkDelete}, {"insert", kVkInsert}, {"escape", kVkEscape},
      {"app1", kVkApp1},     {"app2", kVkApp2},     {"app3", kVkApp3},     {"app4", kVkApp4},
  };
  for (const Named& k : kNames)
    if (n == k.name) return k.vk;
  int64_t v = 0;
  if (ParseInt(n, v) && v >= 1 && v <= 255) return static_cast<uint32_t>(v);
  return 0;
}

bool ParseScript(std::string_view text, const std::string& sourceName, Script& out,
                 std::string& error) {
  // The output and the error are cleared first, so a failed parse never leaves the events of an
  // earlier script behind.
  out = Script();
  error.clear();
  if (text.size() > kScriptMaxBytes) {
    error = sourceName + ": the script is larger than " + std::to_string(kScriptMaxBytes) + " bytes";
    return false;
  }
  // A zero byte marks binary data; it is rejected before any line is parsed.
  if (text.find('\0') != std::string_view::npos) {
    error = sourceName + ": the script contains a zero byte (not a text file)";
    return false;
  }
  Parser p(sourceName, out, error);
  int lineNo = 0;
  size_t pos = 0;
  // The <= test gives empty text one empty line. Text that ends in '\n' also gets a final empty
  // line, which is harmless. Line numbers count '\n' characters plus one.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    ++lineNo;
    if (!p.Line(lineNo, text.substr(pos, end - pos))) return false;
    if (end == text.size()) break;
    pos = end + 1;
  }
  p.Finish();
  return true;
}

bool LoadScript(const std::string& path, Script& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = path + ": cannot open the script";
    return false;
  }
  std::string text;
  char buf[65536];
  // A short last read fails the stream but still sets gcount, so those bytes are kept. Reading
  // stops once the text exceeds kScriptMaxBytes, which leaves ParseScript to report the size
  // without the whole file being read.
  while (f.read(buf, sizeof buf) || f.gcount() > 0) {
    text.append(buf, static_cast<size_t>(f.gcount()));
    if (text.size() > kScriptMaxBytes) break;
  }
  // Only bad() counts as a read error, because reaching end of file also sets fail.
  if (f.bad()) {
    error = path + ": cannot read the script";
    return false;
  }
  return ParseScript(text, path, out, error);
}

}  // namespace plat
