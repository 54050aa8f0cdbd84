// The island game as the screen saver, run headless: which of a desktop's
// inputs, and the focus going to another window, end it in each mode (a
// table, one run per case), and the to-game button of the second mode
// turning it into play, whose keys then stay the game's; and the first
// mode's island outside the home that cannot be brought in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/core/registry_key.h"
#include "program_home.h"
#include "run_program.h"

namespace {

const WCHAR kSaverSettingsKey[] = u"SOFTWARE\\Varnholt\\ZephyrholmsService\\Settings";
const WCHAR kIslandKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";
// The second mode's bit of the saver's mode value (the other bits are the
// service's defaults).
constexpr uint32_t kFirstMode = 6, kSecondMode = 0x106;

// The screen saver of a fresh suite home in `mode`, given the script.
zeph_test::ProgramRun RunSaver(zeph_test::ProgramRunner& runner, uint32_t mode, const std::string& script) {
  {
    zeph_test::ProgramHome home(runner, "zephyrholms");
    CRegistryKey(RegRoot::kLocalMachine, kSaverSettingsKey, true).SetDWord(u"propNameScreenSaverMode", mode);
  }
  return runner.Run(zeph_test::BuiltProgram("zephyrholms"), script, "-ScreenSaver");
}

struct InputCase {
  const char* name;
  uint32_t mode;
  const char* input;  // script lines, from frame 150 on (the island is up)
  bool ends;
};

// Hovers carry the pointer's place: the first one is where it stood.
const InputCase kInputCases[] = {
    {"LetterKey", kFirstMode, "deskkey x", true},
    {"Space", kFirstMode, "deskkey space", true},
    {"Shift", kFirstMode, "deskkey shift", true},
    {"Ctrl", kFirstMode, "deskkey ctrl", true},
    {"DeviceKey", kFirstMode, "key start", true},
    {"RightButton", kFirstMode, "button right", true},
    {"MiddleButton", kFirstMode, "button middle", true},
    {"Wheel", kFirstMode, "wheel -1 240 320", true},
    {"Tap", kFirstMode, "tap 60 612", true},
    {"PointerMoved", kFirstMode, "hover 240 320\nwait 2\nhover 252 326", true},
    {"PointerJitter", kFirstMode, "hover 240 320\nwait 2\nhover 241 320\nwait 2\nhover 240 321\nwait 2\nhover 245 325",
     false},
    {"SecondModePointerMoved", kSecondMode, "hover 240 320\nwait 2\nhover 100 500\nwait 2\nhover 460 20", false},
    {"SecondModeLetterKey", kSecondMode, "deskkey x", true},
    {"SecondModeRightButton", kSecondMode, "button right", true},
    {"SecondModeWheel", kSecondMode, "wheel 1", true},
    {"SecondModeTapOffTheButton", kSecondMode, "tap 240 300", true},
    // Another window taking the focus while the saver's stays shown.
    {"FocusLost", kFirstMode, "deactivate", true},
    {"SecondModeFocusLost", kSecondMode, "deactivate", true},
};

class ScreenSaverInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(ScreenSaverInput, EndsItOrNot) {
  const InputCase& c = GetParam();
  zeph_test::ProgramRunner runner;
  const zeph_test::ProgramRun r =
      RunSaver(runner, c.mode, std::string("at 150\ndump before\n") + c.input + "\nwait 60\ndump late\n");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(r.frames.count("before"), 1u) << "the screen saver was not up for the input\n" << r.output;
  if (c.ends)
    EXPECT_EQ(r.frames.count("late"), 0u) << "'" << c.input << "' did not end the screen saver\n" << r.output;
  else
    EXPECT_EQ(r.frames.count("late"), 1u) << "'" << c.input << "' ended the screen saver\n" << r.output;
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenSaverInput, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// The second mode's to-game button (bottom left) turns the screen saver into
// play: the menus come, and the desktop's keys, buttons and pointer no longer
// end the game.
TEST(ScreenSaverToGame, TheButtonTurnsTheSecondModeIntoPlay) {
  zeph_test::ProgramRunner runner;
  const zeph_test::ProgramRun r = RunSaver(runner, kSecondMode,
                                           "at 150\ndump saver\ntap 60 612\nwait 10\ndump playing\n"
                                           "deskkey x\nbutton right\nwheel -1 240 320\nhover 240 320\nhover 20 600\n"
                                           "wait 30\ndump still_playing\n");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(r.frames.count("playing"), 1u) << "the tap on the to-game button ended the game\n" << r.output;
  EXPECT_EQ(r.frames.count("still_playing"), 1u) << "input of normal play ended the game\n" << r.output;
  zeph_test::KeepFrame(r, "saver", "saver_mode2");
  zeph_test::KeepFrame(r, "playing", "saver_to_game");
  // The dark bar of the resources lies over the sky at the top (the saver
  // showed the sky there), and stays.
  const plat::Rect resourcesBar{10, 8, 410, 40};
  const double sky = zeph_test::MeanBrightness(r, "saver", resourcesBar);
  EXPECT_LT(zeph_test::MeanBrightness(r, "playing", resourcesBar), sky * 0.7);
  EXPECT_LT(zeph_test::MeanBrightness(r, "still_playing", resourcesBar), sky * 0.7);
}

// The first mode's own island lies outside this home (a copied home's
// registry names the original's). When it cannot be brought in, the saver
// shows the island of play and says why on stderr, as the played game does:
// for a file that does not load, and for a copy that cannot be written (a
// folder in its place stands for a full disk).
TEST(ScreenSaverIsland, AnIslandOutsideTheHomeThatCannotBeBroughtInIsSaid) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    bool loads;
  } cases[] = {
      {"it does not load", false},
      {"its copy cannot be written", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zeph_test::ProgramRunner runner;
    const std::string theirs = runner.Root() + "/elsewhere/SS_Settings.ino";
    fs::create_directories(runner.Root() + "/elsewhere");
    if (c.loads) {
      // An island the copy-in would take: the one of a first run.
      ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 5\nquit\n").status, 0);
      fs::copy_file(runner.Home() + "/zephyrholms/Settings.ino", theirs);
      fs::create_directory(runner.Home() + "/zephyrholms/SS_Settings.ino");
    } else {
      std::ofstream(theirs) << "scribbled";
    }
    {
      zeph_test::ProgramHome home(runner, "zephyrholms");
      home.SetString(kIslandKey, u"SS_UserSettings", theirs);
      CRegistryKey(RegRoot::kLocalMachine, kSaverSettingsKey, true).SetDWord(u"propNameScreenSaverMode", kFirstMode);
    }
    const zeph_test::ProgramRun r =
        runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 150\ndump saver\nquit\n", "-ScreenSaver");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.frames.count("saver"), 1u) << "the screen saver did not show\n" << r.output;
    EXPECT_NE(r.output.find("zephyrholms: " + theirs), std::string::npos) << "not said\n" << r.output;
  }
}

}  // namespace
