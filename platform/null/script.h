// Scripts of timed input for the null drivers (format: platform/README.md).
//
// A script is parsed whole before the program starts: every command becomes
// one or more events stamped with the frame at which they happen. The
// parser stops at the first bad line and names it; it never throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/types.h"

namespace plat {

struct ScriptEvent {
  enum class Kind {
    kPen,         // pen message `id` at (x, y) in back-buffer coordinates
    kKey,         // virtual key `vk`, down or up, auto-repeat
    kChars,       // characters `text`
    kWheel,       // wheel `delta` (already x120) at (x, y), or at the pen when !hasPoint
    kActivate,    // active = `down`
    kMessage,     // the raw message `msg`
    kDump,        // frame dump called `name`
    kQuit,        // quit message with exit code `code`
    kClose,       // the system command close
    kDesktop,     // desktop input of kind `id` (a key or a button), then the characters `text`
  };

  uint32_t frame = 0;  // when: frames since the start (flips and idle waits)
  int line = 0;        // script line it came from (0 = added by the player)
  Kind kind = Kind::kPen;
  uint32_t id = 0;     // kPen: message number
  int x = 0, y = 0;
  bool hasPoint = false;
  uint32_t vk = 0;
  bool down = false;  // kKey: down or up; kPen with kMsgPenMove: false for a hover
  bool repeat = false;
  int delta = 0;
  int32_t code = 0;
  std::u16string text;
  std::string name;
  Message msg;
  std::string source;  // the command as written, for the log
};

struct Script {
  std::vector<ScriptEvent> events;  // in order of frame, then of writing
  bool endsItself = false;          // the script quits or closes
  uint32_t lastFrame = 0;           // the frame the script's time reaches
};

// Limits that keep a runaway script from eating the machine.
constexpr uint32_t kScriptMaxFrame = 10000000;
constexpr size_t kScriptMaxEvents = 1000000;
constexpr size_t kScriptMaxBytes = 16u << 20;

// Parses `text`. On failure returns false and sets `error` to
// "<sourceName>:<line>: <what is wrong>" (the script is left partial).
bool ParseScript(std::string_view text, const std::string& sourceName, Script& out,
                 std::string& error);

// Reads and parses a script file; the error names the file (and the line).
bool LoadScript(const std::string& path, Script& out, std::string& error);

// A desktop keyboard's key that is none of the device's keys, by name:
// space, shift, ctrl, alt, super, or a letter or digit a..z, 0..9 (any
// case). False when unknown; `typed` is what it types ("" for the
// modifiers, lower case for a letter).
bool ScriptDesktopKey(std::string_view name, std::u16string& typed);

// A device key by name (up, down, left, right, start, a, b, c, back, tab,
// return, enter, delete, insert, app1..app4; any case) or by number
// (decimal or 0x hex, 1..255). 0 when unknown.
uint32_t ScriptKeyCode(std::string_view name);

}  // namespace plat
