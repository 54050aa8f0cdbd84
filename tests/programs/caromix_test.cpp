// The paddle game's program, run headless: a game played to its end and a
// high score entered, a game left in the middle and continued, and a run
// started by the island game whose points arrive as brick exactly once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/core/data_seed.h"
#include "framework/core/ino_file.h"
#include "framework/core/package_loader.h"
#include "framework/core/registry_key.h"
#include "framework/core/stores.h"
#include "suite/game_services.h"
#include "island/core/resources.h"
#include "platform/system/process.h"
#include "platform/system/text.h"
#include "name_entry_scripts.h"
#include "program_home.h"
#include "run_program.h"

namespace {

const WCHAR kCaromixKey[] = u"SOFTWARE\\Varnholt\\Vrn Caromix VGA";
const WCHAR kIslandKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";

// Main menu buttons (centres), the close button, the bottom of the field.
const char kNewGame[] = "240 216";
const char kHighScores[] = "240 352";
const char kQuit[] = "240 488";
const char kContinue[] = "240 216";
const char kClose[] = "458 22";
const char kHighScoresBack[] = "240 496";
constexpr int kPaddleY = name_entry::kCaromixPaddleY;

using name_entry::At;
const auto StartANewGame = &name_entry::CaromixNewGame;
const auto LoseEveryLife = &name_entry::CaromixLoseEveryLife;

// The name entry's keyboard; the high-score list's first two rows.
const plat::Rect kKeyboard = plat::Rect::XYWH(40, 300, 400, 140);
const plat::Rect kFirstRow = plat::Rect::XYWH(60, 184, 356, 36);
const plat::Rect kSecondRow = plat::Rect::XYWH(60, 238, 356, 36);

struct CaromixHome : zeph_test::ProgramHome {
  explicit CaromixHome(const zeph_test::ProgramRunner& runner) : ProgramHome(runner, "caromix") {}
};

const auto Reports = &zeph_test::PlugInReports;

// The saved game's score, or -1 without a saved game.
int SavedScore(const std::string& folder) {
  CInoFile f;
  f.SetScramble(1);
  if (f.LoadFile(plat::Utf8ToUtf16(folder + "savedstate.ino").c_str()) < 0) return -1;
  const CInoSection* s = f.FindSection("gamestate");
  return s != nullptr ? s->GetInt("m_nScore", -1) : -1;
}

// The local score list "hscores_classic.ino", in its order (sections "0",
// "1", ...); empty when it does not load.
struct ListedScore {
  std::string name;
  int score;
};
std::vector<ListedScore> LocalScores(const std::string& folder) {
  std::vector<ListedScore> out;
  CInoFile list;
  list.SetScramble(1);
  if (list.LoadFile(plat::Utf8ToUtf16(folder + "hscores_classic.ino").c_str()) < 0) return out;
  for (int i = 0; const CInoSection* s = list.FindSection(std::to_string(i).c_str()); ++i) {
    const char* name = s->FindValue("player_name");
    out.push_back({name ? name : "", s->GetInt("player_score", 0)});
  }
  return out;
}

TEST(CaromixProgram, AGameToItsEndAndAHighScoreEntered) {
  zeph_test::ProgramRunner runner;
  int f = 0;
  std::string script = StartANewGame(&f);
  script += LoseEveryLife(&f);
  script += At(f) + "dump entry\ntext \"Ann\"\nwait 2\nkey return\n";
  script += At(f + 60) + "tap " + kHighScores + "\n" + At(f + 160) + "dump scores\ntap " + kHighScoresBack + "\n";
  script += At(f + 230) + "tap " + kQuit + "\n";
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("caromix"), script);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(zeph_test::CheckFrame(r, "caromix_name_entry", "entry"), "");
  EXPECT_EQ(zeph_test::CheckFrame(r, "caromix_high_scores", "scores"), "");
  // The keyboard is up for the name; the list then shows one name, in its
  // first row.
  EXPECT_GT(zeph_test::LightPixels(r, "entry", kKeyboard), 10000);
  EXPECT_GT(zeph_test::LightPixels(r, "scores", kFirstRow), 100);
  EXPECT_LT(zeph_test::LightPixels(r, "scores", kSecondRow), 20);
  EXPECT_NE(r.audio.find("speaker: playMusic"), std::string::npos) << r.audio;

  CaromixHome home(runner);
  // The local list, and the exported file with the game's header.
  const std::vector<ListedScore> listed = LocalScores(home.Folder());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "Ann");
  const int score = listed[0].score;
  EXPECT_GT(score, 0);
  std::ifstream sco(home.Folder() + "HighScores.sco", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(sco)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("1003|1|Vrn Pingrove II\nAnn|" + std::to_string(score) + "|", 0), 0u) << text;
  // A finished game leaves no saved game; its points went out as brick.
  EXPECT_EQ(SavedScore(home.Folder()), -1);
  EXPECT_EQ(Reports(home.String(kIslandKey, u"PlugInData")), "Pingrove II:brick:" + std::to_string(score) + ";");
  // The plain settings file, named in the registry.
  EXPECT_EQ(home.String(kCaromixKey, u"UserSettings"), home.Folder() + "Settings.ino");
  CInoFile settings;
  ASSERT_GE(settings.LoadFile(plat::Utf8ToUtf16(home.Folder() + "Settings.ino").c_str()), 0);
  EXPECT_NE(settings.FindSection("main"), nullptr);
}

// A player who hammers the fire key (Return, three times a second: every
// tenth frame at 30 frames a second, a pause short of the half second that
// confirms an empty name) from the start of a game through its end does not
// skip the name entry: it is still up when he stops, and the name he types
// then is the one kept.
TEST(CaromixProgram, HammeringTheFireKeyThroughTheEndKeepsTheNameTypedAfter) {
  zeph_test::ProgramRunner runner;
  int f = 0;
  std::string script = StartANewGame(&f);
  constexpr int kPresses = 900, kEvery = 10;
  for (int i = 0; i < kPresses; ++i) script += At(f + kEvery * i) + "key return\n";
  f += kEvery * kPresses + 45;
  script += At(f) + "dump hammered\ntext \"Ann\"\nwait 2\nkey return\n" + At(f + 60) + "tap " + kQuit + "\n";
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("caromix"), script, "", "ZEPH_SCRIPT_LOG=0");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_GT(zeph_test::LightPixels(r, "hammered", kKeyboard), 10000) << "the name entry is up";
  CaromixHome home(runner);
  const std::vector<ListedScore> listed = LocalScores(home.Folder());
  ASSERT_EQ(listed.size(), 1u) << "one game, one entry";
  EXPECT_EQ(listed[0].name, "Ann");
}

TEST(CaromixProgram, APointerMovingOverTheFieldMovesThePaddleAndAClickFires) {
  // No button held: the mouse only moves over the field, and the paddle
  // follows it to the left; then a click launches the ball.
  zeph_test::ProgramRunner runner;
  int f = 0;
  std::string script = StartANewGame(&f);
  script += At(f) + "dump pointer_start\nhover 200 " + std::to_string(kPaddleY) + "\nwait 2\nhover 70 " +
            std::to_string(kPaddleY) + "\n" + At(f + 40) + "dump pointer_moved\ntap 70 " + std::to_string(kPaddleY) +
            "\n" + At(f + 60) + "dump pointer_fired\n" + At(f + 70) + "tap " + kClose + "\n";
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("caromix"), script);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* dump : {"pointer_start", "pointer_moved", "pointer_fired"})
    zeph_test::KeepFrame(r, dump, std::string("caromix_") + dump);
  // The paddle's row: the paddle left the middle for the left side.
  const plat::Rect left{20, 560, 130, 625}, middle{190, 560, 290, 625};
  EXPECT_NE(zeph_test::RegionCrc(r, "pointer_start", left), zeph_test::RegionCrc(r, "pointer_moved", left));
  EXPECT_NE(zeph_test::RegionCrc(r, "pointer_start", middle), zeph_test::RegionCrc(r, "pointer_moved", middle));
  // The click launched the ball: the field above the paddle changed while
  // the paddle stayed where the pointer is.
  EXPECT_EQ(zeph_test::RegionCrc(r, "pointer_moved", middle), zeph_test::RegionCrc(r, "pointer_fired", middle));
  EXPECT_NE(r.frames.at("pointer_moved"), r.frames.at("pointer_fired"));
  CaromixHome home(runner);
  EXPECT_GE(SavedScore(home.Folder()), 0) << "closed during play: saved";
}

// The stylus lifted from the menu's New game button, after the game came
// up under it, reaches the game window: it must not launch the ball before
// the player did anything (a launched ball breaks bricks within 200 frames).
TEST(CaromixProgram, TheTapThatStartsAGameDoesNotLaunchTheBall) {
  for (int held : {1, 10, 30}) {
    SCOPED_TRACE(held);
    zeph_test::ProgramRunner runner;
    const std::string script = At(10) + "tap 240 320\n" + At(60) + "down " + kNewGame + "\nwait " +
                               std::to_string(held) + "\nup " + kNewGame + "\nwait 200\ntap " + kClose + "\n";
    zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("caromix"), script);
    ASSERT_EQ(r.status, 0) << r.output;
    CaromixHome home(runner);
    EXPECT_EQ(SavedScore(home.Folder()), 0) << "a game in play was saved, its ball never launched";
  }
}

TEST(CaromixProgram, AGameLeftIsSavedAndContinuedWhereItStood) {
  zeph_test::ProgramRunner runner;
  int f = 0;
  std::string first = StartANewGame(&f);
  first += At(f) + "tap 240 " + std::to_string(kPaddleY) + "\n" + At(f + 60) + "tap " + kClose + "\n";
  zeph_test::ProgramRun r1 = runner.Run(zeph_test::BuiltProgram("caromix"), first);
  ASSERT_EQ(r1.status, 0) << r1.output;
  int saved = 0;
  {
    CaromixHome home(runner);
    saved = SavedScore(home.Folder());
    ASSERT_GE(saved, 0) << "closed during play: saved";
  }
  // The intro now leads to the continue screen.
  std::string second = At(10) + "tap 240 320\n" + At(60) + "tap " + kContinue + "\n" + At(100) +
                       "dump continued\n" + At(110) + "tap " + kClose + "\n";
  zeph_test::ProgramRun r2 = runner.Run(zeph_test::BuiltProgram("caromix"), second);
  ASSERT_EQ(r2.status, 0) << r2.output;
  CaromixHome home(runner);
  EXPECT_EQ(SavedScore(home.Folder()), saved) << "a continued game keeps its score (no ball launched)";
  // The first run paid its points; the continued one gained none.
  const std::string reports = Reports(home.String(kIslandKey, u"PlugInData"));
  EXPECT_EQ(reports, saved > 0 ? "Pingrove II:brick:" + std::to_string(saved) + ";" : "unreadable");
}

TEST(CaromixProgram, StartUpChecks) {
  struct Case {
    const char* args;
    const char* freeMemory;
    int status;
    bool box;
  } cases[] = {
      {"/NoCloseFS", "7999999", plat::kExitStatusNoMemory, false},
      {"", "7999999", plat::kExitStatusNoMemory, true},
      {"", "8000000", 0, false},
  };
  for (const Case& c : cases) {
    zeph_test::ProgramRunner runner;
    zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("caromix"), "at 5\nquit\n", c.args,
                                         std::string("ZEPH_FREE_MEMORY=") + c.freeMemory);
    EXPECT_EQ(r.status, c.status) << c.args << " " << c.freeMemory << "\n" << r.output;
    EXPECT_EQ(r.output.find("To run the game you need at least 7.6 MB") != std::string::npos, c.box)
        << c.args << "\n" << r.output;
  }
}

TEST(CaromixProgram, StartedByTheIslandItsPointsArriveAsBrickOnce) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
  const std::string script = runner.Root() + "/caromix-script.txt";
  int f = 0;
  std::ofstream(script) << StartANewGame(&f) << At(f) << "tap 240 " << kPaddleY << "\n"
                        << At(f + 200) << "tap " << kClose << "\n";
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 350\nquit\n", "",
                                       "ZEPH_MINIGAME_REQUEST=caromix ZEPH_SCRIPT_caromix='" + script + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("island: mini-game exit 0,"), std::string::npos) << r.output;

  CaromixHome home(runner);
  const int points = SavedScore(home.Folder());
  ASSERT_GT(points, 0) << "the ball broke bricks before the game was closed";
  const std::string report = home.String(kIslandKey, u"PlugInData");
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(Reports(report), "Pingrove II:brick:" + std::to_string(points) + ";");

  // The catalogue entry and the island's goods, from the island's packages.
  ResetAllStores();
  ASSERT_EQ(SeedDataRegistry(zeph_test::DataDir()).result, Z_OK);
  CResPackList packs;
  LoadRegisteredPackages(kIslandKey, packs);
  const CInoSection* entry = nullptr;
  for (int i = 0; i < AddonStore().GetSectionCount(); ++i) {
    const CInoSection* s = AddonStore().GetSection(i);
    if (std::string(s->GetName()) == "zeph_game" && std::string(s->FindValue("game_exe")) == "caromix") entry = s;
  }
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->FindValue("1_res_name"), "brick");
  EXPECT_NE(packs.FindPack(entry->GetUInt("earn_wnd_img", 0)), nullptr);
  EXPECT_EQ(home.String(u"SOFTWARE\\Varnholt\\Zephyrholms VGA\\caromix", u"exe"),
            std::string(ZEPH_BINARY_DIR) + "/programs/caromix");
  CResourceTable table;
  ASSERT_EQ(table.LoadDefinitions(AddonStore().FindSection("main_gameres"), &AddonStore()), 0);
  const uint32_t before = table.FindByName("brick")->count;
  ASSERT_EQ(table.ImportPlugInEarnings(), 0);
  EXPECT_EQ(table.FindByName("brick")->count, before + static_cast<uint32_t>(points));
  EXPECT_NE(table.ImportPlugInEarnings(), 0);  // credited once
  EXPECT_EQ(table.FindByName("brick")->count, before + static_cast<uint32_t>(points));
  ResetAllStores();
}

}  // namespace
