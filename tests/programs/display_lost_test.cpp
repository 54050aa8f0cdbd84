// The X server going away under a running program (a logout that ends the
// server first): each program takes it as its exit path. A game makes its
// exit save without the display and ends with status 0, where Xlib's own
// answer ended it with status 1 and nothing saved; the options program ends
// as at a Cancel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/core/ino_file.h"
#include "platform/system/text.h"
#include "desktop_program.h"  // last: the X headers

namespace {

constexpr uint32_t kEndMs = 60000;

// A scrambled file the suite wrote.
struct SavedFile {
  explicit SavedFile(const std::string& path) {
    file.SetScramble(1);
    loaded = file.LoadFile(plat::Utf8ToUtf16(path).c_str()) >= 0;
  }
  const CInoSection* Section(const char* name) const { return loaded ? file.FindSection(name) : nullptr; }
  CInoFile file;
  bool loaded = false;
};

class DisplayLost : public zeph_test::DesktopTest {
 protected:
  // The island's game time in its settings file; -1 without one.
  long long SavedGameTime() const {
    const SavedFile f(runner_.Home() + "/zephyrholms/Settings.ino");
    const CInoSection* clock = f.Section("game_physics");
    return clock ? static_cast<long long>(clock->GetUInt("cur_time_sec", 0)) : -1;
  }
  // An island saved by a headless run, then the island on the display
  // (with the extra environment `env`); its saved game time before.
  long long StartTheSavedIsland(const std::string& env) {
    const zeph_test::ProgramRun r =
        runner_.Run(zeph_test::BuiltProgram("zephyrholms"), SKIP_INTRO "at 300\nquit\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const long long before = SavedGameTime();
    EXPECT_GT(before, 0);
    program_ = std::make_unique<zeph_test::DesktopProgram>(runner_, x_->display(),
                                                           zeph_test::BuiltProgram("zephyrholms"), env);
    EXPECT_TRUE(program_->Started());
    return before;
  }
  // The server goes; the program ends by itself, with status 0.
  void EndTheServerAndExpectACleanEnd(zeph_test::DesktopProgram& program) {
    x_->Stop();
    const std::optional<uint32_t> status = program.WaitForEnd(kEndMs);
    ASSERT_TRUE(status.has_value()) << "still running " << kEndMs << " ms after the display went away\n"
                                    << program.Output();
    EXPECT_EQ(*status, 0u) << program.Output();
  }

  std::unique_ptr<zeph_test::DesktopProgram> program_;
};

TEST_F(DisplayLost, TheIslandKeepsWhatWasPlayed) {
  const long long before = StartTheSavedIsland("");
  zeph_test::DesktopProgram& island = *program_;
  ASSERT_TRUE(testutil::WaitUntil(kStartMs, [&] {
    return island.Output().find("island: first island frame") != std::string::npos;
  })) << island.Output();
  EndTheServerAndExpectACleanEnd(island);
  EXPECT_NE(island.Output().find("island: exit"), std::string::npos) << island.Output();
  // Loading the island stepped its clock: only the exit save writes that.
  EXPECT_GT(SavedGameTime(), before);
}

// The island waits for a mini-game with its lock held and its window out
// of sight; the server goes: the mini-game leaves first, then the island,
// whose game thread waits for that lock (it must not wait for it in turn).
TEST_F(DisplayLost, TheIslandWaitingForAMiniGameAndTheMiniGameBothLeave) {
  const long long before = StartTheSavedIsland("ZEPH_MINIGAME_REQUEST=caromix");
  zeph_test::DesktopProgram& island = *program_;
  unsigned long miniGame = 0;
  {
    zeph_test::XClient client(x_->display());
    ASSERT_TRUE(client.Connected());
    // The mini-game's window is up (the only other program on this display).
    ASSERT_TRUE(testutil::WaitUntil(kStartMs, [&] {
      for (const auto& [window, pid] : client.ProgramWindows())
        if (pid != static_cast<unsigned long>(island.pid())) miniGame = pid;
      return miniGame != 0;
    })) << island.Output();
  }
  EndTheServerAndExpectACleanEnd(island);
  EXPECT_TRUE(testutil::WaitUntil(kEndMs, [&] { return !plat::ProcessAlive(static_cast<uint32_t>(miniGame)); }))
      << "the mini-game outlived its display";
  // It left by its exit path, not by the last resort (which ends it with
  // status 1 and saves nothing).
  const std::string output = island.Output();
  EXPECT_NE(output.find("caromix: the display went away; leaving as at a close"), std::string::npos) << output;
  EXPECT_EQ(output.find("caromix: the display went away\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("caromix: the display went away again"), std::string::npos) << output;
  EXPECT_NE(output.find("island: exit"), std::string::npos) << output;
  EXPECT_GT(SavedGameTime(), before);
}

// A mini-game with a game in play keeps it, as at a close: the game is
// there to continue at the next start.
TEST_F(DisplayLost, AMiniGameKeepsTheGameInPlay) {
  struct Case {
    const char* program;
    int x, y;             // new game (and start) on its menus
    const char* file;     // in its folder
    const char* section;  // of the game kept there
  } cases[] = {
      {"caromix", 240, 216, "savedstate.ino", "gamestate"},
      {"orbello", 240, 222, "gamestate.ino", "maingame"},
      {"tessel", 240, 166, "Settings.ino", "game_save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    if (&c != cases) NewSession();  // the case before ended its display
    if (HasFatalFailure()) return;
    zeph_test::DesktopProgram game(runner_, x_->display(), zeph_test::BuiltProgram(c.program));
    ASSERT_TRUE(game.Started());
    {
      zeph_test::XClient client(x_->display());
      ASSERT_TRUE(client.Connected());
      ASSERT_TRUE(testutil::WaitUntil(kStartMs, [&] { return client.WindowOf(game.pid()) != None; }))
          << game.Output();
      // Taps where the menus have New game (and Start) until the game's
      // own music follows the menus'.
      ASSERT_TRUE(testutil::WaitUntil(kStartMs, [&] {
        client.Tap(client.WindowOf(game.pid()), c.x, c.y);
        return testutil::WaitUntil(1000, [&] { return game.MusicClips().size() >= 2; });
      })) << game.Output();
    }
    const std::string path = runner_.Home() + "/" + c.program + "/" + c.file;
    ASSERT_EQ(SavedFile(path).Section(c.section), nullptr) << "saved before the end";
    EndTheServerAndExpectACleanEnd(game);
    EXPECT_NE(game.Output().find(std::string(c.program) + ": the display went away"), std::string::npos)
        << game.Output();
    EXPECT_NE(SavedFile(path).Section(c.section), nullptr) << path;
  }
}

TEST_F(DisplayLost, TheOptionsProgramEndsAsAtACancel) {
  zeph_test::DesktopProgram options(runner_, x_->display(), zeph_test::BuiltProgram("VrnZephyrholmsConfig"));
  ASSERT_TRUE(options.Started());
  {
    zeph_test::XClient client(x_->display());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(testutil::WaitUntil(kStartMs, [&] { return client.WindowOf(options.pid()) != None; }))
        << options.Output();
  }
  EndTheServerAndExpectACleanEnd(options);
  EXPECT_NE(options.Output().find("VrnZephyrholmsConfig: the display went away"), std::string::npos)
      << options.Output();
}

}  // namespace
