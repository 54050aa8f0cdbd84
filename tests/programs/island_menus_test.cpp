// The island game's main menu, run headless with the shipped data: every page
// and every window the menus open, reached by scripted taps and again by
// keys only; a mini-game
// started from the earn window (the stand-in mini-game) and its earnings
// credited exactly once. The pages' frames are kept in tests/programs/frames/
// for a person to look at; the parts of the screen that do not move under
// the sky (the bar, the dialogs) are compared with their golden CRCs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "platform/kit/blit.h"
#include "platform/kit/image_io.h"
#include "platform/kit/surface.h"
#include "platform/null/frame_dump.h"
#include "platform/system/text.h"
#include "run_program.h"

namespace {

const WCHAR kMainKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";

using zeph_test::RegionCrc;

// Compares a part of a dump with its golden CRC (key <prefix><dump>).
std::string CheckRegion(zeph_test::ProgramRun& run, const std::string& dump, const plat::Rect& r,
                        const std::string& prefix = "menus_") {
  return zeph_test::CheckRegion(run, prefix + dump, dump, r);
}

// The bar below its tabs (nothing of the island shows through it).
const plat::Rect kBar = plat::Rect::XYWH(0, 548, 368, 92);
// The strip of buttons under the tabs.
const plat::Rect kStrip = plat::Rect::XYWH(28, 560, 312, 64);
// A part of the screen that the question box and the large windows cover.
const plat::Rect kBoxPart = plat::Rect::XYWH(140, 260, 200, 40);
// A part of a dialog that the sky does not reach.
plat::Rect Inside(int x, int y) { return plat::Rect::XYWH(x, y, 200, 40); }

// The tabs' labels (island, games, menu): the page shown has its tab lit.
const plat::Rect kTabs[3] = {plat::Rect::XYWH(10, 522, 100, 20), plat::Rect::XYWH(132, 522, 100, 20),
                             plat::Rect::XYWH(254, 522, 100, 20)};

// The tab lit in a dump: the brightest of the three.
int LitTab(const zeph_test::ProgramRun& run, const std::string& dump) {
  int lit = 0;
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    const double level = zeph_test::MeanBrightness(run, dump, kTabs[i]);
    if (level > best) {
      best = level;
      lit = i;
    }
  }
  return lit;
}

// Pages walked through in order: each has its tab lit, and its strip
// differs from the one of the page before.
struct Page {
  const char* dump;
  int tab;
};

void ExpectPagesShown(const zeph_test::ProgramRun& run, std::initializer_list<Page> pages) {
  const Page* before = nullptr;
  for (const Page& page : pages) {
    EXPECT_EQ(LitTab(run, page.dump), page.tab) << page.dump;
    if (before != nullptr) {
      EXPECT_TRUE(zeph_test::RegionDiffers(run, before->dump, page.dump, kStrip)) << page.dump;
    }
    before = &page;
  }
}

// Windows opened from the pages, seen through one part of the screen that
// each of them covers: a window covers most of it where its page showed
// the island, and no two windows look alike there (each button opened a
// window of its own).
struct Opened {
  const char* dump;
  const char* page;  // the dump of the page it was opened from
};

void ExpectWindowsOpened(const zeph_test::ProgramRun& run, const plat::Rect& part,
                         std::initializer_list<Opened> windows) {
  for (const Opened& w : windows) {
    EXPECT_GT(zeph_test::ChangedShare(run, w.page, w.dump, part), 0.9) << w.dump << " over " << w.page;
    for (const Opened& other : windows) {
      if (std::string(w.dump) < other.dump) {
        EXPECT_TRUE(zeph_test::RegionDiffers(run, w.dump, other.dump, part)) << w.dump << " looks like " << other.dump;
      }
    }
  }
}

// The windows the menus open, each with a part the sky does not reach.
struct Window {
  const char* dump;
  plat::Rect inside;
};
const Window kWindows[] = {{"earn_wnd", Inside(30, 60)},   {"new_game_box", Inside(140, 260)},
                           {"help_wnd", Inside(40, 50)},   {"about_wnd", Inside(60, 96)},
                           {"options_wnd", Inside(60, 60)}};

// Screen points of the menus (the bar at 0 512; strips from x 28, the island
// page's from x 84; strip buttons 104 wide on the games and menu pages).
#define TAB_ISLAND "62 530"
#define TAB_GAMES "184 530"
#define TAB_MENU "306 530"
#define SUB_LAND "32 609"
#define SUB_BUILD "32 571"
#define STRIP_FIRST "118 590"
#define STRIP_1 "80 590"
#define STRIP_2 "184 590"
#define STRIP_3 "288 590"
#define STRIP_RIGHT "354 590"

const char kWalk[] = SKIP_INTRO
    "at 360\ndump island_page\n"
    "tap " STRIP_FIRST "\nwait 10\ndump building_wnd\n"
    "tap 446 70\nwait 5\n"
    "tap " SUB_LAND "\nwait 5\ndump terrain_strip\n"
    "tap " STRIP_FIRST "\nwait 10\ndump terrain_wnd\n"
    "tap 446 70\nwait 5\n"
    "tap 260 590\nwait 10\ndump rep_all_wnd\n"
    "tap 416 100\nwait 5\n"
    "tap " SUB_BUILD "\nwait 5\n"
    "tap " TAB_GAMES "\nwait 5\ndump games_page\n"
    "tap " STRIP_1 "\nwait 10\ndump exch_wnd\n"
    "tap 444 74\nwait 5\n"
    "tap " STRIP_2 "\nwait 10\ndump earn_wnd\n"
    "tap 432 78\nwait 5\n"
    "tap " TAB_MENU "\nwait 5\ndump menu_page\n"
    "tap " STRIP_1 "\nwait 10\ndump new_game_box\n"
    "tap 330 390\nwait 5\n"
    "tap " STRIP_3 "\nwait 10\ndump help_wnd\n"
    "tap 434 64\nwait 5\n"
    "down " STRIP_RIGHT "\nwait 150\nup " STRIP_RIGHT "\nwait 5\ndump menu_page_end\n"
    "tap " STRIP_1 "\nwait 10\ndump about_wnd\n"
    "tap 240 510\nwait 5\n"
    "tap " STRIP_2 "\nwait 10\ndump options_wnd\n"
    "tap 414 84\nwait 5\n"
    "tap " STRIP_3 "\nwait 30\n";

TEST(IslandMenusProgram, EveryPageAndEveryWindowOfTheMenusByTaps) {
  zeph_test::ProgramRunner runner;
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), kWalk);
  ASSERT_EQ(r.status, 0) << r.output;
  // The exit button of the menu page ended the game (the script never quit).
  EXPECT_NE(r.output.find("island: exit"), std::string::npos) << r.output;
  for (const char* page : {"island_page", "terrain_strip", "games_page", "menu_page", "menu_page_end"}) {
    const std::string diff = CheckRegion(r, page, kBar);
    EXPECT_TRUE(diff.empty()) << diff;
  }
  for (const Window& w : kWindows) {
    const std::string diff = CheckRegion(r, w.dump, w.inside);
    EXPECT_TRUE(diff.empty()) << diff;
  }
  // The build side's windows and the exchange, opened from the strips.
  const Window more[] = {{"building_wnd", Inside(30, 100)}, {"terrain_wnd", Inside(30, 100)},
                         {"rep_all_wnd", Inside(60, 84)},  {"exch_wnd", Inside(30, 56)}};
  for (const Window& w : more) {
    const std::string diff = CheckRegion(r, w.dump, w.inside);
    EXPECT_TRUE(diff.empty()) << diff;
  }
  // What a player sees, whatever the golden CRCs say: the tab of each page
  // lit, the strip changed from page to page, and each window there.
  ExpectPagesShown(r, {{"island_page", 0}, {"terrain_strip", 0}, {"games_page", 1}, {"menu_page", 2},
                       {"menu_page_end", 2}});
  ExpectWindowsOpened(r, plat::Rect::XYWH(60, 100, 200, 40),
                      {{"building_wnd", "island_page"}, {"terrain_wnd", "terrain_strip"},
                       {"rep_all_wnd", "terrain_strip"}});
  ExpectWindowsOpened(r, plat::Rect::XYWH(40, 60, 200, 40), {{"exch_wnd", "games_page"}, {"earn_wnd", "games_page"}});
  ExpectWindowsOpened(r, kBoxPart,
                      {{"new_game_box", "menu_page"}, {"help_wnd", "menu_page"}, {"about_wnd", "menu_page_end"},
                       {"options_wnd", "menu_page_end"}});
  zeph_test::KeepFrame(r, "island_page", "menu_island");
  zeph_test::KeepFrame(r, "games_page", "menu_games");
  zeph_test::KeepFrame(r, "menu_page", "menu_menu");
  zeph_test::KeepFrame(r, "earn_wnd", "menu_earn");
}

TEST(IslandMenusProgram, AGameStartedFromTheEarnWindowIsCreditedOnce) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
  const std::string stub = zeph_test::TestProgram("zeph_stub_minigame");
  const std::string stubLog = runner.Root() + "/stub.log";
  setenv("ZEPHYRHOLMS_HOME", runner.Home().c_str(), 1);
  CRegistryKey(RegRoot::kLocalMachine, u"SOFTWARE\\Varnholt\\Zephyrholms VGA\\tessel", true)
      .SetString(u"exe", plat::Utf8ToUtf16(stub).c_str());
  unsetenv("ZEPHYRHOLMS_HOME");
  // Games tab, the wood button, then Play of the first game; a second tap on
  // Play while the first request is taken starts nothing more.
  zeph_test::ProgramRun r =
      runner.Run(zeph_test::BuiltProgram("zephyrholms"),
                 "at 150\ntap " TAB_GAMES "\nwait 5\ndump games\ntap " STRIP_2
                 "\nwait 10\ntap 350 200\ntap 350 200\nwait 30\ndump after\nquit\n",
                 "", "ZEPH_STUB_EARN=15 ZEPH_STUB_LOG='" + stubLog + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream log(stubLog);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()),
            "started /NoCloseFS\n");
  EXPECT_NE(r.output.find("mini-game exit 0,"), std::string::npos) << r.output;

  setenv("ZEPHYRHOLMS_HOME", runner.Home().c_str(), 1);
  CInoFile settings;
  settings.SetScramble(1);
  ASSERT_GE(settings.LoadFile(plat::Utf8ToUtf16(runner.Home() + "/zephyrholms/Settings.ino").c_str()), 0);
  const CInoSection* resources = settings.FindSection("resources");
  ASSERT_NE(resources, nullptr);
  int wood[8] = {};
  ASSERT_TRUE(resources->GetEightInts("2_res", wood));
  EXPECT_EQ(wood[0], 2);
  EXPECT_EQ(wood[1], 100 + 15);  // the new island's 100 and the game's 15, once
  // The report the stand-in wrote in its own folder is gone, and so is the
  // value naming it: nothing is left to credit again.
  EXPECT_TRUE(std::filesystem::is_directory(runner.Home() + "/zeph_stub_minigame"));
  EXPECT_FALSE(std::filesystem::exists(runner.Home() + "/zeph_stub_minigame/PlugInData.ino"));
  CRegistryKey key(RegRoot::kLocalMachine, kMainKey, true);
  CWideString report;
  key.GetString(report, u"PlugInData", nullptr);
  EXPECT_TRUE(report.IsEmpty()) << report.ToUtf8();
  unsetenv("ZEPHYRHOLMS_HOME");
  // The earn window has closed: the bar shows the games page again, its tab
  // lit, and the island shows where the window stood.
  EXPECT_TRUE(CheckRegion(r, "after", kBar).empty()) << CheckRegion(r, "after", kBar);
  EXPECT_EQ(LitTab(r, "after"), 1);
  EXPECT_LT(zeph_test::ChangedShare(r, "games", "after", kBoxPart), 0.1);
}

// n presses of a key, then a few frames.
std::string Keys(const char* key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string("key ") + key + "\n";
  return s + "wait 5\n";
}

TEST(IslandMenusProgram, EveryPageAndEveryWindowOfTheMenusByKeys) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
  // Tab walks the buttons of the shown page (the screen's exit button
  // first), Return presses; a window opened takes the walk until it closes.
  const std::string script = "at 150\ndump island_page\n" + Keys("tab", 5) + Keys("return", 1) + "dump building_wnd\n" +
                             Keys("tab", 1) + Keys("return", 1) +
                             Keys("tab", 4) + Keys("return", 1) + "dump terrain_strip\n" +
                             Keys("tab", 2) + Keys("return", 1) + "dump games_page\n" +
                             Keys("tab", 5) + Keys("return", 1) + "dump earn_wnd\n" +
                             Keys("tab", 1) + Keys("return", 1) +
                             Keys("tab", 3) + Keys("return", 1) + "dump menu_page\n" +
                             Keys("tab", 4) + Keys("return", 1) + "dump new_game_box\n" +
                             Keys("tab", 2) + Keys("return", 1) +
                             Keys("tab", 6) + Keys("return", 1) + "dump help_wnd\n" +
                             Keys("tab", 1) + Keys("return", 1) +
                             Keys("tab", 7) + Keys("return", 1) + "dump about_wnd\n" +
                             Keys("tab", 1) + Keys("return", 1) +
                             Keys("tab", 8) + Keys("return", 1) + "dump options_wnd\n" +
                             Keys("tab", 1) + Keys("return", 1) +
                             Keys("tab", 9) + Keys("return", 1) + "wait 30\n";
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), script);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("island: exit"), std::string::npos) << r.output;
  // The new game was cancelled: the island is the one of the first run.
  EXPECT_EQ(r.output.find("island: new game"), std::string::npos) << r.output;
  for (const char* page : {"terrain_strip", "games_page", "menu_page"}) {
    const std::string diff = CheckRegion(r, page, kBar, "menus_keys_");
    EXPECT_TRUE(diff.empty()) << diff;
  }
  for (const Window& w : kWindows) {
    const std::string diff = CheckRegion(r, w.dump, w.inside, "menus_keys_");
    EXPECT_TRUE(diff.empty()) << diff;
  }
  // The building window of the first type (keys walk the open dialog first;
  // its exit is its first button).
  const std::string diff = CheckRegion(r, "building_wnd", Inside(30, 100), "menus_keys_");
  EXPECT_TRUE(diff.empty()) << diff;
  // What a player sees, whatever the golden CRCs say (see the walk by taps).
  ExpectPagesShown(r, {{"island_page", 0}, {"terrain_strip", 0}, {"games_page", 1}, {"menu_page", 2}});
  ExpectWindowsOpened(r, plat::Rect::XYWH(60, 100, 200, 40), {{"building_wnd", "island_page"}});
  ExpectWindowsOpened(r, plat::Rect::XYWH(40, 60, 200, 40), {{"earn_wnd", "games_page"}});
  ExpectWindowsOpened(r, kBoxPart,
                      {{"new_game_box", "menu_page"}, {"help_wnd", "menu_page"}, {"about_wnd", "menu_page"},
                       {"options_wnd", "menu_page"}});
}

}  // namespace
