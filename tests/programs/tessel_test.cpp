// The territory game's program, run headless: from the intro through a game
// to the high-score entry and back, its start-up checks, its settings file,
// and a run started by the island game whose points arrive as wood.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "framework/core/data_seed.h"
#include "framework/core/ino_file.h"
#include "framework/core/package_loader.h"
#include "framework/core/registry_key.h"
#include "framework/core/stores.h"
#include "suite/game_services.h"
#include "island/core/resources.h"
#include "platform/system/process.h"
#include "platform/system/text.h"
#include "island_credit.h"
#include "name_entry_scripts.h"
#include "program_home.h"
#include "run_program.h"
#include "saved_island.h"

namespace {

const WCHAR kTesselKey[] = u"SOFTWARE\\Varnholt\\Tessel VGA";
const WCHAR kIslandKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";
// The island's good the territory game pays.
constexpr int kWoodId = 2;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Main menu buttons (centres).
const char kHighScores[] = "240 326";
const char kOptions[] = "240 246";
const char kExit[] = "240 486";

// The game to its name entry, which is up at `*frame`.
const auto PlayToTheNameEntry = &name_entry::Tessel;

// The whole game: a name typed and confirmed with Return, the high scores
// shown, then back to the main menu and exit.
std::string PlayAGameAndLeave(const std::string& name) {
  int f = 0;
  std::string s = PlayToTheNameEntry(&f);
  s += "at " + std::to_string(f) + "\ndump entry\ntext \"" + name + "\"\nwait 2\nkey return\n";
  s += "at " + std::to_string(f + 60) + "\ntap " + kHighScores + "\nat " + std::to_string(f + 160) +
       "\ndump scores\ntap 240 506\nat " + std::to_string(f + 220) + "\ntap " + kExit + "\n";
  return s;
}

// The name entry's keyboard; the high-score list's first two rows.
const plat::Rect kKeyboard = plat::Rect::XYWH(40, 300, 400, 140);
const plat::Rect kFirstRow = plat::Rect::XYWH(64, 128, 352, 32);
const plat::Rect kSecondRow = plat::Rect::XYWH(64, 194, 352, 32);

struct TesselHome : zeph_test::ProgramHome {
  explicit TesselHome(const zeph_test::ProgramRunner& runner) : ProgramHome(runner, "tessel") {}
};

const auto Reports = &zeph_test::PlugInReports;

TEST(TesselProgram, FromTheMenuThroughAGameToTheHighScoreEntryAndBack) {
  zeph_test::ProgramRunner runner;
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("tessel"), PlayAGameAndLeave("Ann"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(zeph_test::CheckFrame(r, "tessel_name_entry", "entry"), "");
  EXPECT_EQ(zeph_test::CheckFrame(r, "tessel_high_scores", "scores"), "");
  // The keyboard is up for the name; the list then shows one name, in its
  // first row.
  EXPECT_GT(zeph_test::LightPixels(r, "entry", kKeyboard), 10000);
  EXPECT_GT(zeph_test::LightPixels(r, "scores", kFirstRow), 100);
  EXPECT_LT(zeph_test::LightPixels(r, "scores", kSecondRow), 20);
  EXPECT_NE(r.audio.find("speaker: playMusic"), std::string::npos) << r.audio;

  TesselHome home(runner);
  // The score list in the settings file, and the exported file with its digest.
  const std::string settings = home.String(kTesselKey, u"UserSettings");
  EXPECT_EQ(settings, home.Folder() + "Settings.ino");
  CInoFile file;
  file.SetScramble(1);
  ASSERT_GE(file.LoadFile(plat::Utf8ToUtf16(settings).c_str()), 0);
  const CInoSection* scores = file.FindSection("high_scores");
  ASSERT_NE(scores, nullptr);
  EXPECT_EQ(scores->GetInt("count", 0), 1);
  EXPECT_STREQ(scores->FindValue("1_name"), "Ann");
  const int score = scores->GetInt("1_score", 0);
  EXPECT_GT(score, 0);
  const std::string sco = ReadText(home.Folder() + "HighScores.sco");
  EXPECT_EQ(sco.rfind("1004|10|Vrn Tessel II\nAnn|" + std::to_string(score) + "|", 0), 0u) << sco;

  // The points went into one report, for the island to credit as wood.
  const std::string report = home.String(kIslandKey, u"PlugInData");
  EXPECT_EQ(report, home.Folder() + "PlugInData.ino");
  EXPECT_EQ(Reports(report), "Tessel II:wood:" + std::to_string(score) + ";");
}

TEST(TesselProgram, EscapeGoesBackFromAMenuAndEndsTheGameFromTheMainMenu) {
  // The options menu, left with Escape as its back button does; then Escape
  // on the main menu, which has no way back, is the close key.
  zeph_test::ProgramRunner runner;
  const std::string script = std::string("at 10\ntap 240 320\nat 110\ndump menu\ntap ") + kOptions +
                             "\nat 210\ndump options\nkey escape\nat 310\ndump back\nkey escape\nat 400\ndump late\n";
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("tessel"), script);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(r.frames.count("menu") && r.frames.count("options") && r.frames.count("back")) << r.output;
  EXPECT_NE(r.frames.at("menu"), r.frames.at("options"));
  EXPECT_EQ(r.frames.at("menu"), r.frames.at("back"));
  EXPECT_EQ(r.frames.count("late"), 0u);
}

TEST(TesselProgram, StartUpChecks) {
  struct Case {
    const char* args;
    const char* freeMemory;
    int status;
    bool box;
  } cases[] = {
      {"/NoCloseFS", "7999999", plat::kExitStatusNoMemory, false},
      {"", "7999999", plat::kExitStatusNoMemory, true},
      {"/nocloseFS", "7999999", plat::kExitStatusNoMemory, true},    // not the switch: case counts
      {"'/NoCloseFS x'", "7999999", plat::kExitStatusNoMemory, true},  // nor with more after it
      {"", "8000000", 0, false},                                      // exactly enough
  };
  for (const Case& c : cases) {
    zeph_test::ProgramRunner runner;
    zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n", c.args,
                                         std::string("ZEPH_FREE_MEMORY=") + c.freeMemory);
    EXPECT_EQ(r.status, c.status) << c.args << " " << c.freeMemory << "\n" << r.output;
    EXPECT_EQ(r.output.find("To run the game you need at least 7.6 MB of free program memory. Now free 7.6 MB.") !=
                  std::string::npos,
              c.box)
        << c.args << "\n" << r.output;
  }
}

TEST(TesselProgram, ASecondCopyEndsAtOnceWithZero) {
  zeph_test::ProgramRunner runner;
  const std::string log = runner.Root() + "/first.log";
  // The first runs headless on the real clock until it is stopped.
  const std::string cmd = "exec env -u ZEPH_SCRIPT ZEPHYRHOLMS_HOME='" + runner.Home() + "' XDG_RUNTIME_DIR='" +
                          runner.Runtime() + "' ZEPH_DATA_DIR='" + zeph_test::DataDir() +
                          "' ZEPH_VIDEO=null ZEPH_AUDIO=null '" + zeph_test::BuiltProgram("tessel") + "' > '" + log +
                          "' 2>&1";
  std::unique_ptr<plat::ChildProcess> first = plat::ChildProcess::Start("/bin/sh", {"-c", cmd});
  ASSERT_TRUE(first);
  const std::string settings = runner.Home() + "/tessel/Settings.ino";
  for (int i = 0; i < 600 && !std::filesystem::exists(settings); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(settings)) << ReadText(log);
  // The second gives way before it checks the memory or opens anything.
  zeph_test::ProgramRun second =
      runner.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n", "", "ZEPH_FREE_MEMORY=1");
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(second.output.find("script:"), std::string::npos) << second.output;
  EXPECT_EQ(second.output.find("To run the game"), std::string::npos) << second.output;
  kill(first->pid(), SIGTERM);
  first->Wait();
}

TEST(TesselProgram, ADamagedSettingsFileIsReplacedAndPackagesOfAnotherFilterDoNotLoad) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n").status, 0);
  {
    TesselHome home(runner);
    std::ofstream(home.Folder() + "Settings.ino") << "scribbled over";
  }
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n");
  ASSERT_EQ(r.status, 0) << r.output;
  {
    TesselHome home(runner);
    CInoFile file;
    file.SetScramble(1);
    ASSERT_GE(file.LoadFile(plat::Utf8ToUtf16(home.Folder() + "Settings.ino").c_str()), 0);
    EXPECT_NE(file.FindSection("main"), nullptr);
    EXPECT_EQ(home.String(kTesselKey, u"UserSettings"), home.Folder() + "Settings.ino");
    // The damaged one is kept beside it, as it was.
    EXPECT_EQ(ReadText(home.Folder() + "Settings.ino.broken"), "scribbled over");
    // Every package says filter 1.0: with another filter none loads.
    home.SetString(kTesselKey, u"ResFilter", "2.0");
  }
  zeph_test::ProgramRun none = runner.Run(zeph_test::BuiltProgram("tessel"), "at 5\nquit\n");
  EXPECT_NE(none.status, 0);
  EXPECT_NE(none.output.find("Not all resource files found."), std::string::npos) << none.output;
}

TEST(TesselProgram, StartedByTheIslandItsPointsArriveAsWoodOnce) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
  const std::string script = runner.Root() + "/tessel-script.txt";
  int f = 0;
  std::ofstream(script) << PlayToTheNameEntry(&f) << "at " << f << "\nkey return\nat " << f + 60 << "\ntap "
                        << kExit << "\n";
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 350\nquit\n", "",
                                       "ZEPH_MINIGAME_REQUEST=tessel ZEPH_SCRIPT_tessel='" + script + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("island: mini-game exit 0,"), std::string::npos) << r.output;

  TesselHome home(runner);
  // Started with the switch: the report went where the island's key says.
  const std::string report = home.String(kIslandKey, u"PlugInData");
  ASSERT_FALSE(report.empty());
  CInoFile scores;
  scores.SetScramble(1);
  ASSERT_GE(scores.LoadFile(plat::Utf8ToUtf16(home.Folder() + "Settings.ino").c_str()), 0);
  ASSERT_NE(scores.FindSection("high_scores"), nullptr);
  EXPECT_STREQ(scores.FindSection("high_scores")->FindValue("1_name"), "<unknown>");
  const int points = scores.FindSection("high_scores")->GetInt("1_score", 0);
  ASSERT_GT(points, 0);
  EXPECT_EQ(Reports(report), "Tessel II:wood:" + std::to_string(points) + ";");

  // The island's goods and the catalogue entry, from the island's packages.
  zeph_test::ExpectCreditedOnce("tessel", "wood", points);
}

// A directory where the report the registry names should be: the points
// cannot go into it; it is kept aside with what it holds, as a damaged
// report is, the window says so, and the island's next run pays the points
// from a fresh report.
TEST(TesselProgram, PointsThatCannotGoIntoTheReportArePaidAtTheIslandsNextRun) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
  const int wood = zeph_test::ReadSavedIsland(runner.Home()).stock[kWoodId];
  const std::string folder = runner.Home() + "/tessel/";
  const std::string report = folder + "PlugInData.ino";
  std::filesystem::create_directories(report + "/inside");
  {
    TesselHome home(runner);
    home.SetString(kIslandKey, u"PlugInData", report);
  }
  int f = 0;
  std::string script = PlayToTheNameEntry(&f);
  script += "at " + std::to_string(f) + "\nkey return\nat " + std::to_string(f + 60) + "\ndump notice\nquit\n";
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("tessel"), script);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("tessel: box notice: The island's earnings report PlugInData.ino in the folder tessel "
                          "was damaged. It is kept as PlugInData.ino.broken."),
            std::string::npos)
      << r.output;
  zeph_test::KeepFrame(r, "notice", "tessel_report_kept_aside");
  CInoFile scores;
  scores.SetScramble(1);
  ASSERT_GE(scores.LoadFile(plat::Utf8ToUtf16(folder + "Settings.ino").c_str()), 0);
  ASSERT_NE(scores.FindSection("high_scores"), nullptr);
  const int points = scores.FindSection("high_scores")->GetInt("1_score", 0);
  ASSERT_GT(points, 0);

  r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 150\nquit\n");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(zeph_test::ReadSavedIsland(runner.Home()).stock[kWoodId], wood + points);
  EXPECT_TRUE(std::filesystem::is_directory(report + ".broken/inside"));
  // Paid once: the fresh report is gone.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().rfind("PlugInData.", 0) == 0, entry.path() == report + ".broken")
        << entry.path();
}

}  // namespace
