// The bubble game's program, run headless: a classic game played with
// scripted aim and fire, left at program end and continued at the next
// start (each run reporting only its own points), a puzzle game chosen on
// the new-game screen, the packages read from the key's numbered values, and
// a run started by the island game whose points arrive as water once. A
// folder where the report goes, moved aside as the game ends, is told in
// the next window: the next game's, or the island's that started it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/core/data_seed.h"
#include "framework/core/ino_file.h"
#include "framework/core/package_loader.h"
#include "framework/core/registry_key.h"
#include "framework/core/stores.h"
#include "suite/game_services.h"
#include "island/core/resources.h"
#include "platform/system/files.h"
#include "platform/system/text.h"
#include "island_credit.h"
#include "run_program.h"

namespace {

const WCHAR kOrbelloKey[] = u"SOFTWARE\\Varnholt\\Orbello VGA";
const WCHAR kIslandKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";

// Button centres of the menus.
const char kFirstButton[] = "240 222";   // new game, start, continue
const char kThirdButton[] = "240 338";   // the new-game screen's mode

// `shots` shots from frame `f` on: the crossbow turned a little left or
// right by a held key, then fired; each shot has 50 frames to fly and the
// gun to load again.
std::string Shots(int f, int shots, int* end) {
  static const char* kTurns[] = {"left", "right", "left", "left", "right", "right", "", "left", "right", "left"};
  std::string s;
  for (int i = 0; i < shots; ++i, f += 50) {
    const std::string k = kTurns[i % 10];
    if (!k.empty())
      s += "at " + std::to_string(f) + "\nkeydown " + k + "\nat " + std::to_string(f + 3 + i % 4) + "\nkeyup " + k +
           "\n";
    s += "at " + std::to_string(f + 8) + "\nkey start\n";
  }
  *end = f;
  return s;
}

// The intro tapped away, new game, start (classic, easy unless changed),
// then the shots; the program quits with the game running.
std::string ClassicGame(int shots) {
  int f = 0;
  const std::string fired = Shots(140, shots, &f);
  std::string s = "at 10\ntap 240 320\nat 50\ntap " + std::string(kFirstButton) + "\nat 90\ntap " + kFirstButton +
                  "\n" + fired;
  return s + "at " + std::to_string(f) + "\ndump played\nquit\n";
}

class OrbelloHome {
 public:
  explicit OrbelloHome(const zeph_test::ProgramRunner& runner) : home_(runner.Home()) {
    setenv("ZEPHYRHOLMS_HOME", home_.c_str(), 1);
  }
  ~OrbelloHome() { unsetenv("ZEPHYRHOLMS_HOME"); }
  std::string Folder() const { return home_ + "/orbello/"; }
  // A section of the saved game, or null.
  const CInoSection* Saved(const char* section) {
    saved_.RemoveAll();
    saved_.SetScramble(1);
    if (saved_.LoadFile(plat::Utf8ToUtf16(Folder() + "gamestate.ino").c_str()) < 0) return nullptr;
    return saved_.FindSection(section);
  }
  int SavedScore() {
    const CInoSection* w = Saved("wheel_box");
    return w ? w->GetInt("player_score", -1) : -1;
  }

 private:
  std::string home_;
  CInoFile saved_;
};

const auto Reports = &zeph_test::PlugInReports;

std::string Report(int amount) { return "Orbello:water:" + std::to_string(amount) + ";"; }

TEST(OrbelloProgram, AClassicGameIsSavedAtTheEndAndContinuedAtTheNextStart) {
  zeph_test::ProgramRunner runner;
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("orbello"), ClassicGame(16));
  ASSERT_EQ(r.status, 0) << r.output;
  OrbelloHome home(runner);
  ASSERT_NE(home.Saved("finalize"), nullptr) << "no saved game";
  const CInoSection* main = home.Saved("maingame");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->GetInt("gametype", -1), 0);
  EXPECT_STREQ(main->FindValue("m_sSecName"), "easy_lvl");
  EXPECT_EQ(main->GetInt("m_nShootCounter", 0), 17);  // 16 shots placed, no push-down yet
  const int first = home.SavedScore();
  ASSERT_GT(first, 0) << "the scripted shots burst nothing";
  // Standalone: the report went to the program folder.
  const std::string report = home.Folder() + "PlugInData.ino";
  EXPECT_EQ(Reports(report), Report(first));

  // The next start offers to continue; the game goes on with its score.
  int f = 0;
  const std::string shots = Shots(100, 8, &f);
  const std::string more = "at 10\ntap 240 320\nat 50\ndump continue\ntap " + std::string(kFirstButton) + "\n" +
                           shots + "at " + std::to_string(f) + "\nquit\n";
  r = runner.Run(zeph_test::BuiltProgram("orbello"), more);
  ASSERT_EQ(r.status, 0) << r.output;
  const int second = home.SavedScore();
  ASSERT_GE(second, first);
  EXPECT_GT(home.Saved("maingame")->GetInt("m_nShootCounter", 0), 17);
  // Each run reported what it scored itself.
  EXPECT_EQ(Reports(report), Report(first) + (second > first ? Report(second - first) : ""));
}

// The game draws from the suite's seeded generator, seeded from the run's
// clock: the same script in a fresh home plays the same game, frame for
// frame and byte for byte in the saved game.
TEST(OrbelloProgram, AScriptedRunRepeats) {
  std::string saved[2], frame[2];
  for (int i = 0; i < 2; ++i) {
    zeph_test::ProgramRunner runner;
    zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("orbello"), ClassicGame(16));
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(OrbelloHome(runner).Folder() + "gamestate.ino", std::ios::binary);
    saved[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    frame[i] = r.frames["played"];
  }
  ASSERT_FALSE(saved[0].empty());
  EXPECT_TRUE(saved[0] == saved[1]) << "the saved games differ";
  ASSERT_FALSE(frame[0].empty());
  EXPECT_EQ(frame[0], frame[1]);
}

// A tap on the score wheel (the info box) shows the about box; its OK
// closes it and the game goes on: the shot fired after it is placed before
// the program is ended.
TEST(OrbelloProgram, TheAboutBoxClosesAndTheGameGoesOn) {
  zeph_test::ProgramRunner runner;
  const std::string s = "at 10\ntap 240 320\nat 50\ntap " + std::string(kFirstButton) + "\nat 90\ntap " +
                        kFirstButton + "\nat 140\ntap 356 618\nat 170\ndump about\ntap 240 360\nat 200\nkey start\n" +
                        "at 280\ndump after\nquit\n";
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("orbello"), s);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(zeph_test::RegionDiffers(r, "about", "after", plat::Rect::XYWH(0, 0, 480, 640)));
  OrbelloHome home(runner);
  const CInoSection* main = home.Saved("maingame");
  ASSERT_NE(main, nullptr) << "the game was saved at the end";
  EXPECT_EQ(main->GetInt("m_nShootCounter", 0), 2);
}

TEST(OrbelloProgram, APuzzleGameChosenOnTheNewGameScreen) {
  zeph_test::ProgramRunner runner;
  int f = 0;
  // The mode button turns classic into puzzle; the choice stays for the
  // next showing of the screen (its menu state file).
  const std::string shots = Shots(180, 6, &f);
  const std::string s = "at 10\ntap 240 320\nat 50\ntap " + std::string(kFirstButton) + "\nat 90\ntap " +
                        kThirdButton + "\nat 130\ndump puzzle_chosen\ntap " + kFirstButton + "\n" + shots +
                        "at " + std::to_string(f) + "\nquit\n";
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("orbello"), s);
  ASSERT_EQ(r.status, 0) << r.output;
  OrbelloHome home(runner);
  const CInoSection* main = home.Saved("maingame");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->GetInt("gametype", -1), 1);
  EXPECT_STREQ(main->FindValue("pzl_lvl_name"), "easy_puzzle");
  EXPECT_EQ(main->GetInt("pzl_lvl_num", -1), 0);
  EXPECT_EQ(main->GetInt("m_nShootsToNewRow", 0), 30000);
  CInoFile menu;
  ASSERT_GE(menu.LoadFile(plat::Utf8ToUtf16(home.Folder() + "newgame_menu.ino").c_str()), 0);
  ASSERT_NE(menu.FindSection("12007"), nullptr);
  EXPECT_EQ(menu.FindSection("12007")->GetInt("visible", 0), 1);
  EXPECT_EQ(menu.FindSection("12006")->GetInt("visible", 1), 0);
}

// The key lists its packages in its own values "1".."ResCount" (the sound
// package first), with no "Res" subkey.
TEST(OrbelloProgram, PackagesComeFromTheNumberedValues) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("orbello"), "at 5\nquit\n").status, 0);
  OrbelloHome home(runner);
  CRegistryKey key(RegRoot::kLocalMachine, kOrbelloKey, true);
  EXPECT_EQ(key.GetDWord(u"ResCount", 0), 2u);
  CWideString one, two;
  key.GetString(one, u"1", nullptr);
  key.GetString(two, u"2", nullptr);
  EXPECT_NE(one.ToUtf8().find("orbello_sound.pak"), std::string::npos);
  EXPECT_NE(two.ToUtf8().find("orbello_gui.pak"), std::string::npos);
  CRegistryKey res(RegRoot::kLocalMachine, u"SOFTWARE\\Varnholt\\Orbello VGA\\Res", false);
  CWideString name;
  EXPECT_FALSE(res.GetFirstValueName(name));
}

TEST(OrbelloProgram, StartedByTheIslandItsPointsArriveAsWaterOnce) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
  const std::string script = runner.Root() + "/orbello-script.txt";
  std::ofstream(script) << ClassicGame(16);
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 350\nquit\n", "",
                                       "ZEPH_MINIGAME_REQUEST=orbello ZEPH_SCRIPT_orbello='" + script + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("island: mini-game exit 0,"), std::string::npos) << r.output;

  OrbelloHome home(runner);
  const int points = home.SavedScore();
  ASSERT_GT(points, 0);
  CRegistryKey island(RegRoot::kLocalMachine, kIslandKey, true);
  CWideString reportPath;
  island.GetString(reportPath, u"PlugInData", nullptr);
  ASSERT_FALSE(reportPath.IsEmpty());
  EXPECT_EQ(Reports(reportPath.ToUtf8()), Report(points));

  // The catalogue entry and the goods from the island's packages; the water
  // is credited once.
  zeph_test::ExpectCreditedOnce("orbello", "water", points);
}

// The notice the report's writer posts when it moves the folder aside.
const char kReportKeptAside[] =
    "box notice: The island's earnings report PlugInData.ino in the folder orbello was damaged. It is kept as "
    "PlugInData.ino.broken.";

// A folder at the report's place (the value names it), which the game's end
// moves aside when it reports its points; its window is gone by then.
std::string AFolderAtTheReport(const zeph_test::ProgramRunner& runner) {
  OrbelloHome home(runner);
  const std::string report = home.Folder() + "PlugInData.ino";
  std::filesystem::create_directories(report + "/inside");
  CRegistryKey(RegRoot::kLocalMachine, kIslandKey, true).SetString(u"PlugInData", plat::Utf8ToUtf16(report).c_str());
  return report;
}

TEST(OrbelloProgram, AReportFolderMovedAsideAtTheEndIsToldByTheNextGame) {
  zeph_test::ProgramRunner runner;
  const std::string report = AFolderAtTheReport(runner);
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("orbello"), ClassicGame(16));
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(std::filesystem::is_directory(report + ".broken/inside")) << r.output;
  EXPECT_EQ(Reports(report), Report(OrbelloHome(runner).SavedScore()));

  r = runner.Run(zeph_test::BuiltProgram("tessel"), "at 30\ndump shown\nquit\n");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(std::string("tessel: ") + kReportKeptAside), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(runner.Home() + "/notices.unshown"));
}

TEST(OrbelloProgram, AReportFolderMovedAsideAtTheEndIsToldByTheIslandThatStartedTheGame) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
  const std::string report = AFolderAtTheReport(runner);
  const std::string script = runner.Root() + "/orbello-script.txt";
  std::ofstream(script) << ClassicGame(16);
  zeph_test::ProgramRun r =
      runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 350\ndump shown\nquit\n", "",
                 "ZEPH_MINIGAME_REQUEST=orbello ZEPH_SCRIPT_orbello='" + script + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("island: mini-game exit 0,"), std::string::npos) << r.output;
  ASSERT_TRUE(std::filesystem::is_directory(report + ".broken/inside")) << r.output;
  EXPECT_NE(r.output.find(std::string("island: ") + kReportKeptAside), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(runner.Home() + "/notices.unshown"));
}

}  // namespace
