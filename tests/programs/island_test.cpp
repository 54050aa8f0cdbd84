// The island game's program, run headless: the first start and the second,
// a second instance, too little memory, a damaged settings file, the
// screen-saver mode, the service's power-on message and running a
// mini-game (the stand-in mini-game of tests/programs/stub_minigame).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "framework/app/process_helpers.h"
#include "framework/core/ino_file.h"
#include "framework/core/registry_key.h"
#include "platform/system/process.h"
#include "platform/system/text.h"
#include "run_program.h"

namespace {

const WCHAR kMainKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Reads the suite home's registry and files from this process.
class IslandHome {
 public:
  explicit IslandHome(const zeph_test::ProgramRunner& runner) : home_(runner.Home()) {
    setenv("ZEPHYRHOLMS_HOME", home_.c_str(), 1);
  }
  ~IslandHome() { unsetenv("ZEPHYRHOLMS_HOME"); }

  std::string Settings() const { return home_ + "/zephyrholms/Settings.ino"; }
  std::string String(const WCHAR* key, const WCHAR* name) const {
    CRegistryKey k(RegRoot::kLocalMachine, key, true);
    CWideString v;
    k.GetString(v, name, nullptr);
    return v.ToUtf8();
  }
  uint32_t Dword(const WCHAR* name) const {
    CRegistryKey k(RegRoot::kLocalMachine, kMainKey, true);
    return k.GetDWord(name, REG_DWORD_NO_DEFAULT);
  }
  // The saved game time, 0 when there is none.
  uint32_t SavedClock() const {
    CInoFile f;
    f.SetScramble(1);
    if (f.LoadFile(plat::Utf8ToUtf16(Settings()).c_str()) < 0) return 0;
    const CInoSection* physics = f.FindSection("game_physics");
    return physics ? physics->GetUInt("cur_time_sec", 0) : 0;
  }

 private:
  std::string home_;
};

// A first start plays the intro (skipped, see SKIP_INTRO).
const char kFirstStart[] = SKIP_INTRO "at 350\ndump island\nquit\n";
const char kShowIsland[] = "at 150\ndump island\nquit\n";

TEST(IslandProgram, AFirstStartPlaysTheIntroAndItsSkipButtonGoesOn) {
  zeph_test::ProgramRunner runner;
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"),
                                       "at 60\ndump logo\nat 199\ndump story\ntap 390 604\nat 350\nquit\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const size_t intro = r.output.find("island: state intro");
  ASSERT_NE(intro, std::string::npos) << r.output;
  EXPECT_LT(intro, r.output.find("island: state game")) << r.output;
  EXPECT_LT(r.output.find("dump story"), r.output.find("island: state game")) << r.output;
  // The logo music, then the story's.
  EXPECT_GE(Count(r.audio, "speaker: playMusic"), 2u) << r.audio;
  for (const char* frame : {"logo", "story"}) {
    const std::string diff = zeph_test::CheckFrame(r, std::string("intro_") + frame, frame);
    EXPECT_TRUE(diff.empty()) << diff;
  }
  // The logo: a bright sun in the middle of a dark screen; then the story's
  // panel over it.
  EXPECT_GT(zeph_test::MeanBrightness(r, "logo", plat::Rect::XYWH(200, 200, 80, 80)), 150);
  EXPECT_LT(zeph_test::MeanBrightness(r, "logo", plat::Rect::XYWH(0, 0, 100, 100)), 50);
  EXPECT_GT(zeph_test::ChangedShare(r, "logo", "story", plat::Rect::XYWH(60, 100, 360, 360)), 0.9);
  // Once the island has been saved, a start goes straight to it.
  zeph_test::ProgramRun again = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 30\nquit\n");
  EXPECT_EQ(again.output.find("island: state intro"), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("island: state game"), std::string::npos) << again.output;
}

TEST(IslandProgram, FirstStartMakesANewGameAndTheSecondLoadsIt) {
  zeph_test::ProgramRunner runner;
  zeph_test::ProgramRun first = runner.Run(zeph_test::BuiltProgram("zephyrholms"), kFirstStart);
  ASSERT_EQ(first.status, 0) << first.output;
  for (const char* line : {"island: new game 1", "island: state loading", "island: state game", "island: exit"})
    EXPECT_NE(first.output.find(line), std::string::npos) << line << "\n" << first.output;
  // The island showed before the frame a person would look at.
  EXPECT_LT(first.output.find("island: state game"), first.output.find("dump island")) << first.output;
  // The island lives under a moving sky from its first tick, and the loader
  // thread takes real time: the frame is kept, not compared.
  EXPECT_EQ(first.frames.count("island"), 1u);

  IslandHome home(runner);
  // The settings file with its sections, the Data folder, the registry.
  CInoFile settings;
  settings.SetScramble(1);
  ASSERT_GE(settings.LoadFile(plat::Utf8ToUtf16(home.Settings()).c_str()), 0);
  // The new game's thirteen, the world's goods, its island and its tower,
  // and the boss's state and the player's mailbox.
  std::string names;
  for (int i = 0; i < settings.GetSectionCount(); ++i) names += std::string(settings.GetSection(i)->GetName()) + " ";
  EXPECT_EQ(settings.GetSectionCount(), 18) << names;
  for (const char* section :
       {"main", "menu", "options", "game_physics", "world_save", "options_keyb_wnd", "boss_ai", "messages"})
    EXPECT_NE(settings.FindSection(section), nullptr) << section;
  EXPECT_TRUE(std::filesystem::is_directory(runner.Home() + "/zephyrholms/Data"));
  EXPECT_EQ(home.String(kMainKey, u"UserSettings"), home.Settings());
  EXPECT_EQ(home.Dword(u"game_num"), 1u);
  EXPECT_EQ(home.String(kMainKey, u"guid"), settings.FindSection("main")->FindValue("island_id"));
  EXPECT_EQ(home.String(kMainKey, u"ResFilter"), "1.0");
  // The volumes of a first start, written back for the next.
  EXPECT_EQ(home.Dword(u"sound_vol"), 50u);
  EXPECT_EQ(home.Dword(u"music_vol"), 50u);
  EXPECT_NE(home.String(u"SOFTWARE\\Varnholt\\Zephyrholms VGA\\Res", u"gui").find("zephyrholms_gui.pak"),
            std::string::npos);
  EXPECT_EQ(home.String(u"SOFTWARE\\Varnholt\\Zephyrholms VGA\\tessel", u"exe"),
            std::string(ZEPH_BINARY_DIR) + "/programs/tessel");
  EXPECT_EQ(home.String(u"SOFTWARE\\Varnholt\\ZephyrholmsService\\Product", u"propNameAppPath"),
            zeph_test::BuiltProgram("zephyrholms"));
  // Day 1, 10:03, and a step of 120 game seconds every 31 ticks of play.
  const uint32_t saved = home.SavedClock();
  EXPECT_GT(saved, 122580u);
  EXPECT_EQ((saved - 122580u) % 120, 0u);

  zeph_test::ProgramRun second = runner.Run(zeph_test::BuiltProgram("zephyrholms"), kShowIsland);
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("island: settings loaded"), std::string::npos) << second.output;
  EXPECT_EQ(second.output.find("island: new game"), std::string::npos) << second.output;
  EXPECT_EQ(home.Dword(u"game_num"), 1u);
  // Loading steps the clock once, play every 31 ticks.
  EXPECT_GE(home.SavedClock(), saved + 120);
  EXPECT_EQ((home.SavedClock() - saved) % 120, 0u);
}

TEST(IslandProgram, ADamagedSettingsFileIsKeptAsideNotOverwritten) {
  zeph_test::ProgramRunner runner;
  const zeph_test::ProgramRun first = runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n");
  ASSERT_EQ(first.status, 0) << first.output;
  IslandHome home(runner);
  { std::ofstream(home.Settings(), std::ios::trunc) << "scribbled over"; }
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 5\nquit\n");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("kept as"), std::string::npos) << r.output;
  EXPECT_EQ(ReadText(home.Settings() + ".broken"), "scribbled over");
  EXPECT_EQ(home.Dword(u"game_num"), 2u);
  EXPECT_NE(ReadText(home.Settings()), "scribbled over");
}

TEST(IslandProgram, TooLittleMemoryEndsWithItsCode) {
  zeph_test::ProgramRunner runner;
  // Started by a parent with the switch: no box, and the parent reads the code.
  setenv("ZEPHYRHOLMS_HOME", runner.Home().c_str(), 1);
  setenv("ZEPH_FREE_MEMORY", "10000000", 1);
  setenv("ZEPH_VIDEO", "null", 1);
  const std::u16string program = plat::Utf8ToUtf16(zeph_test::BuiltProgram("zephyrholms"));
  EXPECT_EQ(static_cast<uint32_t>(RunProcess(program.c_str(), u"/NoCloseFS", false, false, true, false, nullptr)),
            0xA23123u);
  unsetenv("ZEPH_FREE_MEMORY");
  unsetenv("ZEPHYRHOLMS_HOME");
  // Without a switch it says why (on stderr, and in a box on a desktop).
  zeph_test::ProgramRun r =
      runner.Run(zeph_test::BuiltProgram("zephyrholms"), "quit\n", "", "ZEPH_FREE_MEMORY=10000000");
  EXPECT_EQ(plat::ExitCodeFromStatus(r.status), 0xA23123u);
  EXPECT_NE(r.output.find("To run the game you need at least 14.3 MB of free program memory. Now free 9.5 MB."),
            std::string::npos)
      << r.output;
  zeph_test::ProgramRun quiet =
      runner.Run(zeph_test::BuiltProgram("zephyrholms"), "quit\n", "/NoCloseFS", "ZEPH_FREE_MEMORY=10000000");
  EXPECT_EQ(quiet.status, plat::kExitStatusNoMemory);
  EXPECT_EQ(quiet.output.find("To run the game"), std::string::npos) << quiet.output;
}

TEST(IslandProgram, ASecondInstanceRaisesTheFirstAndEnds) {
  zeph_test::ProgramRunner runner;
  const std::string log = runner.Root() + "/first.log";
  // The first runs headless on the real clock until it is stopped.
  const std::string cmd = "exec env -u ZEPH_SCRIPT ZEPHYRHOLMS_HOME='" + runner.Home() + "' XDG_RUNTIME_DIR='" +
                          runner.Runtime() + "' ZEPH_DATA_DIR='" +
                          zeph_test::DataDir() + "' ZEPH_VIDEO=null ZEPH_AUDIO=null '" +
                          zeph_test::BuiltProgram("zephyrholms") + "' > '" + log + "' 2>&1";
  std::unique_ptr<plat::ChildProcess> first = plat::ChildProcess::Start("/bin/sh", {"-c", cmd});
  ASSERT_TRUE(first);
  auto waitFor = [&](const std::string& line) {
    for (int i = 0; i < 600 && ReadText(log).find(line) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ReadText(log).find(line) != std::string::npos;
  };
  EXPECT_TRUE(waitFor("island: state intro")) << ReadText(log);

  zeph_test::ProgramRun second = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "quit\n");
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(second.output.find("island: packages"), std::string::npos) << second.output;
  EXPECT_TRUE(waitFor("island: raised")) << ReadText(log);

  kill(first->pid(), SIGTERM);
  first->Wait();
}

TEST(IslandProgram, ScreenSaverModeOneShowsTheIslandAndQuitsAtAKey) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
  IslandHome home(runner);
  {
    CRegistryKey key(RegRoot::kLocalMachine, kMainKey, true);
    key.SetString(u"SS_UserSettings", u"/nonexistent/SS_Settings.ino");
  }
  const std::string before = ReadText(home.Settings());
  zeph_test::ProgramRun r =
      runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 120\nkey a\nwait 200\ndump late\n", "-ScreenSaver");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("island: settings loaded"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("island: state intro"), std::string::npos);
  EXPECT_NE(r.output.find("island: exit"), std::string::npos) << r.output;
  EXPECT_EQ(r.frames.count("late"), 0u) << "the key did not end the game";
  EXPECT_EQ(ReadText(home.Settings()), before);  // mode 1 writes nothing
}

TEST(IslandProgram, EscapeClosesTheOpenDialogFirstAndWithNoneOpenEndsTheGame) {
  // The building window (its exit), then the mail window; each Escape
  // closes one and the game goes on. With nothing open Escape is the close
  // key: the game saves and ends, and the script's later dump never comes.
  const std::string script = SKIP_INTRO
      "at 300\ntap 118 590\nat 310\ndump esc_building\nkey escape\nat 320\ndump esc_building_closed\n"
      "tap 462 534\nat 330\ndump esc_mail\nkey escape\nat 340\ndump esc_mail_closed\n"
      "key escape\nat 400\ndump esc_too_late\n";
  zeph_test::ProgramRunner runner;
  const zeph_test::ProgramRun run = runner.Run(zeph_test::BuiltProgram("zephyrholms"), script);
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* dump : {"esc_building", "esc_building_closed", "esc_mail", "esc_mail_closed"}) {
    ASSERT_TRUE(run.frames.count(dump)) << dump;
    zeph_test::KeepFrame(run, dump, dump);
  }
  EXPECT_EQ(run.frames.count("esc_too_late"), 0u);
  // Each dialog's part of the screen shows the island again once it is
  // closed (the sky moves on: only the difference is checked).
  const plat::Rect building{30, 60, 450, 230}, mail{40, 110, 400, 280};
  EXPECT_NE(zeph_test::RegionCrc(run, "esc_building", building), zeph_test::RegionCrc(run, "esc_building_closed", building));
  EXPECT_NE(zeph_test::RegionCrc(run, "esc_mail", mail), zeph_test::RegionCrc(run, "esc_mail_closed", mail));
  EXPECT_TRUE(std::filesystem::exists(runner.Home() + "/zephyrholms/Settings.ino"));
}

TEST(IslandProgram, PowerOnMessageEndsTheGame) {
  zeph_test::ProgramRunner runner;
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"),
                                       "at 120\nmessage 0x1E850\nwait 200\ndump late\n");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("island: exit"), std::string::npos) << r.output;
  EXPECT_EQ(r.frames.count("late"), 0u);
}

TEST(IslandProgram, AMiniGameRunsOnceAndTheGameTakesTheDeviceBack) {
  zeph_test::ProgramRunner runner;
  ASSERT_EQ(runner.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n").status, 0);
  const std::string stub = zeph_test::TestProgram("zeph_stub_minigame");
  const std::string stubLog = runner.Root() + "/stub.log";
  uint32_t saved = 0;
  {
    IslandHome home(runner);
    CRegistryKey(RegRoot::kLocalMachine, u"SOFTWARE\\Varnholt\\Zephyrholms VGA\\tessel", true)
        .SetString(u"exe", plat::Utf8ToUtf16(stub).c_str());
    saved = home.SavedClock();
  }
  struct Case {
    const char* exitCode;
    const char* expectExit;
    bool memoryBox;
  } cases[] = {{"0", "mini-game exit 0,", false}, {"0xA23123", "mini-game exit 10629411,", true}};
  for (const Case& c : cases) {
    std::filesystem::remove(stubLog);
    zeph_test::ProgramRun r =
        runner.Run(zeph_test::BuiltProgram("zephyrholms"), "at 150\ndump back\nquit\n", "",
                   std::string("ZEPH_MINIGAME_REQUEST=tessel ZEPH_STUB_EARN=15 ZEPH_STUB_LOG='") + stubLog +
                       "' ZEPH_STUB_EXIT=" + c.exitCode);
    ASSERT_EQ(r.status, 0) << r.output;
    // Started once, with the switch; the requester told once.
    EXPECT_EQ(ReadText(stubLog), "started /NoCloseFS\n");
    EXPECT_EQ(Count(r.output, "island: requester told"), 1u) << r.output;
    EXPECT_NE(r.output.find(c.expectExit), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("box global_err_mem_plugin") != std::string::npos, c.memoryBox) << r.output;
    // The game music plays again after the run: at the island and after it.
    EXPECT_GE(Count(r.audio, "speaker: playMusic"), 2u) << r.audio;
    EXPECT_NE(r.audio.find("speaker: suspend"), std::string::npos) << r.audio;

    IslandHome home(runner);
    // Loading steps the clock once, the mini-game twice more, play every
    // 31 ticks.
    const uint32_t now = home.SavedClock();
    EXPECT_GE(now, saved + 120 + 240);
    EXPECT_EQ((now - saved) % 120, 0u);
    saved = now;
    // The report the mini-game left for the island (credited by the world).
    const std::string report = home.String(kMainKey, u"PlugInData");
    CInoFile f;
    f.SetScramble(1);
    ASSERT_GE(f.LoadFile(plat::Utf8ToUtf16(report).c_str()), 0) << report;
    // This run's report: the one before was credited when the world loaded.
    int sections = 0;
    for (int i = 0; i < f.GetSectionCount(); ++i)
      sections += std::string(f.GetSection(i)->GetName()) == "ZephPlugInInfo";
    EXPECT_EQ(sections, 1);
    const CInoSection* info = f.FindSection("ZephPlugInInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->FindValue("1_res_name"), "wood");
    EXPECT_EQ(info->GetInt("1_res_add", 0), 15);
  }
}

TEST(IslandProgram, AMiniGameWithoutAProgramShowsTheErrorBox) {
  zeph_test::ProgramRunner runner;
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"),
                                       SKIP_INTRO "at 350\ndump no_plugin\nquit\n", "",
                                       "ZEPH_MINIGAME_REQUEST=nosuch");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("island: box global_err_no_plugin"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("requester told"), std::string::npos);
  IslandHome home(runner);
  CRegistryKey key(RegRoot::kLocalMachine, u"SOFTWARE\\Varnholt\\Zephyrholms VGA\\nosuch", false);
  ASSERT_TRUE(key.IsOpen());
  EXPECT_EQ(home.String(u"SOFTWARE\\Varnholt\\Zephyrholms VGA\\nosuch", u"exe"), "");
  EXPECT_EQ(r.frames.count("no_plugin"), 1u);  // over the living island: kept, not compared
}

TEST(IslandProgram, ARunThatEndsWithAnErrorFailsAndSaysWhy) {
  zeph_test::ProgramRunner runner;
  // A bad script line stops the drivers: the run ends with an error text.
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram("zephyrholms"), "tap 1\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("zephyrholms: "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(":1:"), std::string::npos) << r.output;
}

}  // namespace
