// The input-script parser: what each command turns into, and how bad lines
// are reported.
#include "platform/null/script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/system/messages.h"

namespace plat {
namespace {

// One event as a short text: "<frame>:<what>".
std::string Describe(const ScriptEvent& e) {
  // A fixed 128-byte buffer is enough for every single-line kind; snprintf truncates rather than
  // overruns if a field were ever longer. The two kinds whose text has no length bound return
  // their own string instead.
  char b[128];
  using K = ScriptEvent::Kind;
  switch (e.kind) {
    case K::kPen:
      // The pen kind prints "pen" or "hover" by the down flag, then the event's id as three hex
      // digits and the point, so "tap 10 20" reads "0:pen201(10,20) 0:pen202(10,20)".
      std::snprintf(b, sizeof b, "%u:%s%03x(%d,%d)", e.frame, e.down ? "pen" : "hover", e.id, e.x, e.y);
      break;
    case K::kKey:
      std::snprintf(b, sizeof b, "%u:key%s%s%02x", e.frame, e.down ? "down" : "up",
                    e.repeat ? "repeat" : "", e.vk);
      break;
    case K::kChars: {
      std::string s = std::to_string(e.frame) + ":chars";
      for (char16_t c : e.text) {
        std::snprintf(b, sizeof b, " %04x", static_cast<unsigned>(c));
        s += b;
      }
      return s;
    }
    case K::kWheel:
      // A wheel event carries a point only when the script gave one, so "wheel -2" prints no
      // coordinates while "wheel 1 5 6" prints "(5,6)".
      if (e.hasPoint)
        std::snprintf(b, sizeof b, "%u:wheel%d(%d,%d)", e.frame, e.delta, e.x, e.y);
      else
        std::snprintf(b, sizeof b, "%u:wheel%d", e.frame, e.delta);
      break;
    case K::kActivate:
      std::snprintf(b, sizeof b, "%u:%s", e.frame, e.down ? "activate" : "deactivate");
      break;
    case K::kMessage:
      // The message id is printed in hex and both parameters are cast to long long so %lld matches
      // whatever integer types the fields have; a negative lParam such as -1 prints as "-1".
      std::snprintf(b, sizeof b, "%u:msg%x,%lld,%lld", e.frame, e.msg.id,
                    static_cast<long long>(e.msg.wParam), static_cast<long long>(e.msg.lParam));
      break;
    case K::kDump:
      std::snprintf(b, sizeof b, "%u:dump[%s]", e.frame, e.name.c_str());
      break;
    case K::kQuit:
      std::snprintf(b, sizeof b, "%u:quit%d", e.frame, e.code);
      break;
    case K::kClose:
      std::snprintf(b, sizeof b, "%u:close", e.frame);
      break;
    // A desktop event prints its id in decimal followed by the UTF-16 units it types, if any; keys
    // that type nothing, such as Shift or a mouse button, leave only "0:desk1" or "0:desk2".
    case K::kDesktop: {
      std::string s = std::to_string(e.frame) + ":desk" + std::to_string(e.id);
      for (char16_t c : e.text) {
        std::snprintf(b, sizeof b, " %04x", static_cast<unsigned>(c));
        s += b;
      }
      return s;
    }
  }
  // Reached only by the kinds that break out of the switch; the two kinds that build strings have
  // already returned.
  return b;
}

// Events are joined by single spaces with none leading or trailing, so a script with no events
// gives the empty string that the blank and comment-only cases expect.
std::string DescribeAll(const Script& s) {
  std::string r;
  for (const ScriptEvent& e : s.events) {
    if (!r.empty()) r += ' ';
    r += Describe(e);
  }
  return r;
}

struct GoodCase {
  const char* script;
  const char* events;
};

TEST(ScriptParse, CommandsBecomeTimedEvents) {
  const GoodCase cases[] = {
      {"", ""},
      {"# only a comment\n\n   \n", ""},
      {"tap 10 20", "0:pen201(10,20) 0:pen202(10,20)"},
      {"TAP 10 20  # case and comments", "0:pen201(10,20) 0:pen202(10,20)"},
      {"dtap 1 2", "0:pen201(1,2) 0:pen202(1,2) 0:pen203(1,2) 0:pen202(1,2)"},
      {"down -5 -6\nmove 0x10 7\nup 32767 -32768",
       "0:pen201(-5,-6) 0:pen200(16,7) 0:pen202(32767,-32768)"},
      {"hover 3 4", "0:hover200(3,4)"},
      {"wait 3\ntap 1 1\nwait 2\nkey a",
       "3:pen201(1,1) 3:pen202(1,1) 5:keydownc1 5:keyupc1"},
      {"at 7\nat 7\nkey start", "7:keydown0d 7:keyup0d"},
      // Drag: down now, one move per frame ending on the target, up there.
      {"drag 0 0 10 -4 4\nkey up",
       "0:pen201(0,0) 1:pen200(3,-1) 2:pen200(5,-2) 3:pen200(8,-3) 4:pen200(10,-4) "
       "4:pen202(10,-4) 4:keydown26 4:keyup26"},
      {"keydown LEFT\nkeyrepeat left\nkeyup 0x25",
       "0:keydown25 0:keydownrepeat25 0:keyup25"},
      {"key back\nkey delete\nkey insert\nkey 0x84\nkey 65",
       "0:keydown08 0:keyup08 0:keydown2e 0:keyup2e 0:keydown2d 0:keyup2d 0:keydown84 "
       "0:keyup84 0:keydown41 0:keyup41"},
      {"text \"h\\u00e9 \\\"#\\\\\"", "0:chars 0068 00e9 0020 0022 0023 005c"},
      {"text \"\xc3\xa9\xe2\x82\xac\"", "0:chars 00e9 20ac"},
      {"text \"\\uD83D\\uDE00\"", "0:chars d83d de00"},
      {"text \"\"", ""},
      {"char 0x41\nchar 8", "0:chars 0041 0:chars 0008"},
      {"wheel -2\nwheel 1 5 6", "0:wheel-240 0:wheel120(5,6)"},
      {"deactivate\nactivate", "0:deactivate 0:activate"},
      {"message 1162\nmessage 0x1E850 1 -1", "0:msg48a,0,0 0:msg1e850,1,-1"},
      {"dump\ndump title_1.a-b", "0:dump[] 0:dump[title_1.a-b]"},
      {"quit\nquit 1234\nclose", "0:quit0 0:quit1234 0:close"},
      // The desktop's other keys (with what they type) and buttons.
      {"deskkey X\ndeskkey 7\ndeskkey space\ndeskkey Shift\ndeskkey ctrl\ndeskkey alt\ndeskkey super",
       "0:desk1 0078 0:desk1 0037 0:desk1 0020 0:desk1 0:desk1 0:desk1 0:desk1"},
      {"button right\nbutton MIDDLE\nbutton x1\nbutton x2", "0:desk2 0:desk2 0:desk2 0:desk2"},
  };
  // Each case gets a fresh Script and error string, so nothing from one parse can leak into the
  // next; ASSERT stops the test at the first script that fails to parse and shows its error.
  for (const GoodCase& c : cases) {
    Script s;
    std::string error;
    // "t" is the name that would prefix any error message.
    ASSERT_TRUE(ParseScript(c.script, "t", s, error)) << c.script << "\n" << error;
    EXPECT_EQ(DescribeAll(s), c.events) << c.script;
  }
}

// Frames only move on through wait and drag: wait 4 plus drag 3 ends at frame 7, and the tap in
// between adds none.
TEST(ScriptParse, KnowsWhereItEndsAndWhetherItQuits) {
  Script s;
  std::string error;
  ASSERT_TRUE(ParseScript("wait 4\ntap 1 1\ndrag 0 0 1 1 3", "t", s, error));
  EXPECT_EQ(s.lastFrame, 7u);
  EXPECT_FALSE(s.endsItself);
  // The same Script is parsed into again; the single event found after the third parse shows that
  // each call replaces earlier events instead of appending to them.
  ASSERT_TRUE(ParseScript("close", "t", s, error));
  EXPECT_TRUE(s.endsItself);
  ASSERT_TRUE(ParseScript("wait 1\nquit 3", "t", s, error));
  EXPECT_TRUE(s.endsItself);
  ASSERT_EQ(s.events.size(), 1u);
  EXPECT_EQ(s.events[0].line, 2);
  EXPECT_EQ(s.events[0].source, "quit 3");
}

struct BadCase {
  const char* script;
  const char* error;  // the whole message
};

// Every message starts with the script's name and the 1-based line, and blank and comment lines
// still count, as the fourth-line tap in the second case shows.
TEST(ScriptParse, BadLinesNameTheLineAndTheFault) {
  const BadCase cases[] = {
      {"bogus 1", "s.txt:1: unknown command 'bogus'"},
      {"tap 1 1\n\n# note\ntap 10", "s.txt:4: 'tap' takes 2 arguments, got 1"},
      {"tap 1 2 3", "s.txt:1: 'tap' takes 2 arguments, got 3"},
      {"tap 10 abc", "s.txt:1: y 'abc' is not a number"},
      {"tap 40000 1", "s.txt:1: x 40000 is out of range (-32768 to 32767)"},
      {"tap 0x 1", "s.txt:1: x '0x' is not a number"},
      {"wait -1", "s.txt:1: frame count -1 is out of range (0 to 10000000)"},
      {"wait 99999999999999999999", "s.txt:1: frame count '99999999999999999999' is not a number"},
      {"wait 10000000\nwait 1", "s.txt:2: the script runs past frame 10000000"},
      {"wait 5\nat 2", "s.txt:2: frame 2 is before the script's frame 5"},
      {"drag 1 1 2 2 0", "s.txt:1: frame count 0 is out of range (1 to 100000)"},
      {"key nothing", "s.txt:1: unknown key 'nothing'"},
      {"key 256", "s.txt:1: unknown key '256'"},
      {"keyup", "s.txt:1: 'keyup' takes 1 argument, got 0"},
      {"text abc", "s.txt:1: text takes quoted text, as in text \"abc\""},
      {"text \"abc", "s.txt:1: unterminated quoted text"},
      {"text \"a\\q\"", "s.txt:1: unknown escape \\q"},
      {"text \"\\u12\"", "s.txt:1: \\u needs four hex digits"},
      {"tap \"1\" 2", "s.txt:1: unexpected quoted text"},
      {"dump a\"b", "s.txt:1: stray quote in 'a\"b'"},
      {"\"text\"", "s.txt:1: a line starts with a command, not quoted text"},
      {"char 0x10000", "s.txt:1: character 0x10000 is out of range (0 to 65535)"},
      {"wheel 1 2", "s.txt:1: wheel takes notches and an optional point: wheel N [X Y]"},
      {"wheel 300", "s.txt:1: notches 300 is out of range (-273 to 273)"},
      {"activate now", "s.txt:1: 'activate' takes 0 arguments, got 1"},
      {"dump ../x", "s.txt:1: dump name '../x' starts with a dot"},
      {"dump a/b", "s.txt:1: dump name 'a/b' may only use letters, digits, '_', '-' and '.'"},
      {"quit x", "s.txt:1: exit code 'x' is not a number"},
      {"message", "s.txt:1: 'message' takes 1 to 3 arguments, got 0"},
      {"message 0x100000000", "s.txt:1: message 0x100000000 is out of range (0 to 4294967295)"},
      {"deskkey up", "s.txt:1: unknown desktop key 'up'"},
      {"deskkey", "s.txt:1: 'deskkey' takes 1 argument, got 0"},
      {"button left", "s.txt:1: unknown button 'left' (right, middle, x1 or x2; the left one is the pen)"},
  };
  for (const BadCase& c : cases) {
    Script s;
    std::string error;
    // EXPECT rather than ASSERT lets every bad case be checked and reported in one run.
    EXPECT_FALSE(ParseScript(c.script, "s.txt", s, error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
}

TEST(ScriptParse, RejectsWhatIsNotAScript) {
  Script s;
  std::string error;
  // The length 9 keeps the embedded zero byte and the "x" after it; built from a plain C string,
  // the text would stop at the zero. This error names only the script, with no line number.
  EXPECT_FALSE(ParseScript(std::string("tap 1 1\0x", 9), "bin", s, error));
  EXPECT_EQ(error, "bin: the script contains a zero byte (not a text file)");
  // A file that cannot be opened is reported by its path alone, in the same "name: message" form
  // as parse errors.
  EXPECT_FALSE(LoadScript("/nonexistent/dir/s.txt", s, error));
  EXPECT_EQ(error, "/nonexistent/dir/s.txt: cannot open the script");
}

TEST(ScriptParse, KeyNamesAndNumbers) {
  struct {
    const char* name;
    uint32_t vk;
  } const cases[] = {
      {"up", kVkUp},       {"Down", kVkDown},      {"LEFT", kVkLeft},   {"right", kVkRight},
      {"start", 0x0D},     {"a", 0xC1},            {"b", 0xC2},         {"c", 0xC3},
      {"app4", 0xC4},      {"backspace", kVkBack}, {"enter", 0x0D},     {"0x84", 0x84},
      {"1", 1},            {"255", 255},           {"0", 0},            {"-1", 0},
      {"", 0},             {"d", 0},
  };
  // ScriptKeyCode gives 0 for an unknown name, an empty name, a negative number or a bare "d", and
  // also for "0" itself, so a zero result does not tell a valid key 0 from a rejected one.
  for (const auto& c : cases) EXPECT_EQ(ScriptKeyCode(c.name), c.vk) << c.name;
}

}  // namespace
}  // namespace plat
