// The island game run headless with the shipped data: options changed in
// the options window survive a restart (registry volumes, the draw options
// the world keeps, the island's name), the help window's links lead to
// their pages, and the bars' buttons open their windows. The frames are
// kept in tests/programs/frames/ for a person to look at.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "platform/kit/surface.h"
#include "platform/system/text.h"
#include "run_program.h"

namespace {

const WCHAR kMainKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";

// The menu page's strip, scrolled to its end: about, options, exit; before
// the scroll: new game, intro, help (see island_menus_test.cpp).
#define TAB_MENU "306 530"
#define STRIP_2 "184 590"
#define STRIP_3 "288 590"
#define STRIP_RIGHT "354 590"
// The first link of the help contents.
#define HELP_LINK "90 222"

struct Saved {
  bool loaded = false;
  uint32_t drawOptions = 0;
  std::string name;
};

Saved ReadSaved(const std::string& home) {
  Saved s;
  CInoFile f;
  f.SetScramble(1);
  if (f.LoadFile(plat::Utf8ToUtf16(home + "/zephyrholms/Settings.ino").c_str()) < 0) return s;
  s.loaded = true;
  if (const CInoSection* options = f.FindSection("options")) s.drawOptions = options->GetUInt("draw_options", 0);
  CWideString name;
  if (const CInoSection* main = f.FindSection("main")) main->GetString("island_name", name);
  s.name = name.ToUtf8();
  return s;
}

uint32_t Volume(const std::string& home, const WCHAR* name) {
  setenv("ZEPHYRHOLMS_HOME", home.c_str(), 1);
  CRegistryKey key(RegRoot::kLocalMachine, kMainKey, true);
  const uint32_t v = key.GetDWord(name, REG_DWORD_NO_DEFAULT);
  unsetenv("ZEPHYRHOLMS_HOME");
  return v;
}

TEST(IslandBarsProgram, OptionsChangedAndConfirmedSurviveARestart) {
  zeph_test::ProgramRunner runner;
  // The options window (at 40 60): low graphics, sound 16, music 32, the
  // name "Zeta" typed on the keyboard window (Return confirms), then OK.
  const std::string script = SKIP_INTRO
      "at 360\ntap " TAB_MENU "\nwait 5\ndown " STRIP_RIGHT "\nwait 150\nup " STRIP_RIGHT "\nwait 5\n"
      "tap " STRIP_2 "\nwait 10\n"
      "tap 80 164\nwait 2\ntap 152 232\nwait 2\ntap 240 296\nwait 2\n"
      "tap 376 365\nwait 10\n"
      "key back\nkey back\nkey back\nkey back\nkey back\nkey back\nkey back\nkey back\nkey back\nkey back\n"
      "key back\nkey back\nkey delete\nkey delete\nkey delete\nkey delete\nkey delete\nkey delete\n"
      "key delete\nkey delete\nkey delete\nkey delete\nkey delete\nkey delete\n"
      "text \"Zeta\"\nkey return\nwait 10\ndump options_changed\n"
      "tap 150 536\nwait 10\nquit\n";
  zeph_test::ProgramRun first = runner.Run(zeph_test::BuiltProgram("zephyrholms"), script);
  ASSERT_EQ(first.status, 0) << first.output;
  zeph_test::KeepFrame(first, "options_changed", "options_changed");
  EXPECT_EQ(Volume(runner.Home(), u"sound_vol"), 16u);
  EXPECT_EQ(Volume(runner.Home(), u"music_vol"), 32u);
  const Saved saved = ReadSaved(runner.Home());
  ASSERT_TRUE(saved.loaded);
  // The world saves the draw options it runs with: the ones OK applied.
  EXPECT_EQ(saved.drawOptions & 0xFF, 0x24u) << std::hex << saved.drawOptions;
  EXPECT_EQ(saved.name, "Zeta");

  // The next start plays at those volumes and keeps the options and name.
  zeph_test::ProgramRun second = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 120\nquit\n");
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.audio.find("speaker: volumeSounds 16"), std::string::npos) << second.audio;
  EXPECT_NE(second.audio.find("speaker: volumeMusics 32"), std::string::npos) << second.audio;
  const Saved again = ReadSaved(runner.Home());
  EXPECT_EQ(again.drawOptions, saved.drawOptions);
  EXPECT_EQ(again.name, "Zeta");
}

TEST(IslandBarsProgram, TheHelpWindowFollowsItsLinks) {
  zeph_test::ProgramRunner runner;
  // Help (20 40 440 560): the contents, then the first link of its list.
  const std::string script = SKIP_INTRO "at 360\ntap " TAB_MENU "\nwait 5\ntap " STRIP_3
                                        "\nwait 10\ndump help_contents\ntap " HELP_LINK
                                        "\nwait 10\ndump help_page\nquit\n";
  zeph_test::ProgramRun run = runner.Run(zeph_test::BuiltProgram("zephyrholms"), script);
  ASSERT_EQ(run.status, 0) << run.output;
  const plat::Rect view = plat::Rect::XYWH(40, 100, 380, 400);
  EXPECT_TRUE(zeph_test::RegionDiffers(run, "help_contents", "help_page", view)) << "the link showed another page";
  zeph_test::KeepFrame(run, "help_page", "help_page");
}

TEST(IslandBarsProgram, TheBarsOpenTheirWindows) {
  zeph_test::ProgramRunner runner;
  // Hold the gold counter (its pop-up), the clock's status and mail buttons
  // (each window closed by its exit button), then the device's time.
  const std::string script = SKIP_INTRO
      "at 360\ndown 60 24\nwait 20\ndump res_detail\nup 60 24\nwait 5\n"
      "tap 462 570\nwait 10\ndump status_wnd\ntap 414 87\nwait 5\n"
      "tap 462 534\nwait 10\ndump mail_wnd\ntap 434 79\nwait 5\n"
      "tap 451 624\nwait 10\ndump time_box\nquit\n";
  zeph_test::ProgramRun run = runner.Run(zeph_test::BuiltProgram("zephyrholms"), script);
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* dump : {"res_detail", "status_wnd", "mail_wnd", "time_box"})
    zeph_test::KeepFrame(run, dump, std::string("bars_") + dump);
  // Each window covers the middle of the island, which shows again after it.
  const plat::Rect middle = plat::Rect::XYWH(140, 300, 200, 40);
  EXPECT_TRUE(zeph_test::RegionDiffers(run, "status_wnd", "mail_wnd", middle));
  EXPECT_TRUE(zeph_test::RegionDiffers(run, "mail_wnd", "time_box", middle));
}

}  // namespace
