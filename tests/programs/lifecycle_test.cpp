// Starting and stopping the island game's program as a user does: --help,
// a start without a display, twenty starts at once, and the signals that
// ask it to end. It runs headless (ZEPH_VIDEO=null) without a script, so it
// runs on real time until something ends it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/temp_home.h"
#include "run_program.h"

extern char** environ;

namespace {

// The program started with its output going to a file, in an environment of
// the test's own: the caller's, less the variables named in `unset`, plus
// `set` ("NAME=value").
class Started {
 public:
  Started(const std::string& home, const std::string& outFile, const std::vector<std::string>& args,
          const std::vector<std::string>& set, const std::vector<std::string>& unset)
      : out_(outFile) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool drop = name == "ZEPHYRHOLMS_HOME" || name == "XDG_RUNTIME_DIR" || name == "ZEPH_SCRIPT" ||
                  name == "ZEPH_AUDIO";
      for (const std::string& u : unset) drop = drop || name == u;
      if (!drop) env.push_back(entry);
    }
    env.push_back("ZEPHYRHOLMS_HOME=" + home);
    // The runner's private runtime folder, beside the home.
    env.push_back("XDG_RUNTIME_DIR=" + (std::filesystem::path(home).parent_path() / "run").string());
    env.push_back("ZEPH_AUDIO=null");
    env.insert(env.end(), set.begin(), set.end());
    std::vector<std::string> argv{zeph_test::BuiltProgram("zephyrholms")};
    argv.insert(argv.end(), args.begin(), args.end());

    std::vector<char*> cargv, cenv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (std::string& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Started() {
    if (pid_ > 0 && !Ended()) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }

  pid_t pid() const { return pid_; }
  // True once the program has ended (its status is then kept).
  bool Ended() {
    if (ended_) return true;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) != pid_) return false;
    Keep(st);
    return true;
  }
  // Waits up to 60 s; the exit status, or -1 when it did not exit.
  int Wait() {
    for (int i = 0; i < 6000 && !Ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return status_;
  }
  std::string Output() const {
    std::ifstream in(out_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Waits up to 60 s for a text in the output.
  bool AwaitOutput(const std::string& text) {
    for (int i = 0; i < 6000; ++i) {
      if (Output().find(text) != std::string::npos) return true;
      if (Ended()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  void Keep(int st) {
    ended_ = true;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string out_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

class Lifecycle : public ::testing::Test {
 protected:
  std::string Out(const std::string& name) { return runner_.Root() + "/" + name + ".out"; }
  const std::string& Home() { return runner_.Home(); }
  zeph_test::ProgramRunner runner_;
};

TEST_F(Lifecycle, HelpListsTheSwitchesAndTheEnvironment) {
  Started p(Home(), Out("help"), {"--help"}, {}, {});
  ASSERT_GT(p.pid(), 0);
  EXPECT_EQ(p.Wait(), 0);
  const std::string out = p.Output();
  for (const char* text : {"usage: zephyrholms", "/NoCloseFS", "-ScreenSaver", "--fullscreen", "--windowed",
                           "--video=sdl|null", "ZEPHYRHOLMS_HOME", "ZEPH_VIDEO=null", "ZEPH_AUDIO=null",
                           "ZEPH_SCRIPT=FILE", "ZEPH_DATA_DIR"})
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
  EXPECT_EQ(out.find("island:"), std::string::npos) << "the game must not start\n" << out;
}

TEST_F(Lifecycle, WithoutADisplayItSaysHowToRunHeadlessAndFails) {
  Started p(Home(), Out("nodisplay"), {}, {}, {"DISPLAY", "WAYLAND_DISPLAY", "ZEPH_VIDEO"});
  ASSERT_GT(p.pid(), 0);
  EXPECT_EQ(p.Wait(), 1);
  const std::string out = p.Output();
  for (const char* text : {"DISPLAY", "WAYLAND_DISPLAY", "ZEPH_VIDEO=null"})
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
}

// Twenty starts at the same moment: one runs, the others end at once with
// 0. The one that runs then ends on SIGTERM through its normal exit path.
TEST_F(Lifecycle, OfTwentySimultaneousStartsOneRuns) {
  std::vector<std::unique_ptr<Started>> starts;
  for (int i = 0; i < 20; ++i)
    starts.push_back(std::make_unique<Started>(Home(), Out("start" + std::to_string(i)),
                                               std::vector<std::string>{},
                                               std::vector<std::string>{"ZEPH_VIDEO=null"},
                                               std::vector<std::string>{}));
  // Wait (up to 30 s) until all but one have ended.
  Started* running = nullptr;
  for (int tries = 0; tries < 3000; ++tries) {
    int alive = 0;
    for (auto& s : starts)
      if (!s->Ended()) {
        ++alive;
        running = s.get();
      }
    if (alive <= 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int started = 0;
  for (auto& s : starts) {
    if (s.get() == running) continue;
    if (!s->Ended()) {
      ADD_FAILURE() << "a second copy is running:\n" << s->Output();
      continue;
    }
    EXPECT_EQ(s->Wait(), 0) << s->Output();
    started += s->Output().find("island: packages") != std::string::npos;
  }
  EXPECT_EQ(started, 0);
  ASSERT_NE(running, nullptr);
  ASSERT_FALSE(running->Ended()) << "every start ended:\n" << running->Output();
  ASSERT_TRUE(running->AwaitOutput("island: packages")) << running->Output();
  ASSERT_EQ(::kill(running->pid(), SIGTERM), 0);
  EXPECT_EQ(running->Wait(), 0) << running->Output();
  EXPECT_NE(running->Output().find("island: exit"), std::string::npos) << running->Output();
}

// A game starts while another game of the home ends: the start has made
// the home's runtime folder and not yet its lock file (held there by a test
// hook) as the other game, at its end, finds the folder holding nothing and
// takes it away. The start makes it again, goes on and runs. Once both have
// ended, the folder is gone.
TEST_F(Lifecycle, AGameStartsWhileAnotherGameOfTheHomeEnds) {
  const char kScript[] = "at 10\ntap 240 320\nat 150\ndump shown\nat 10000000\nquit\n";
  const auto ending = runner_.Start(zeph_test::BuiltProgram("tessel"), kScript);
  ASSERT_TRUE(ending->Shows("shown", 60000)) << "never showed its window\n" << ending->Output();
  const std::string hold = runner_.Root() + "/hold";
  const auto starting = runner_.Start(zeph_test::BuiltProgram("caromix"), kScript, "", "ZEPH_HOLD_START='" + hold + "'");
  // Let go also when the test stops early: the start ends with the test.
  struct Go {
    std::string file;
    ~Go() { std::ofstream{file}; }
  } go{hold + ".go"};
  ASSERT_TRUE(testutil::WaitUntil(60000, [&] { return std::filesystem::exists(hold + ".held") || starting->EndsWithin(0); }))
      << starting->Output();
  ASSERT_TRUE(std::filesystem::exists(hold + ".held")) << "the start was not held\n" << starting->Output();

  ASSERT_TRUE(ending->Signal(SIGTERM));
  EXPECT_EQ(ending->EndsWithin(30000), std::optional<uint32_t>(0)) << ending->Output();
  EXPECT_EQ(testutil::FolderEntries(runner_.Runtime() + "/zephyrholms"), std::vector<std::string>{})
      << "the ending game left the runtime folder";
  std::ofstream{go.file};
  EXPECT_TRUE(starting->Shows("shown", 60000)) << "the start did not go on\n" << starting->Output();
  ASSERT_TRUE(starting->Signal(SIGTERM)) << starting->Output();
  EXPECT_EQ(starting->EndsWithin(30000), std::optional<uint32_t>(0)) << starting->Output();
  EXPECT_EQ(starting->Output().find("single-instance lock"), std::string::npos) << starting->Output();
  EXPECT_EQ(testutil::FolderEntries(runner_.Runtime() + "/zephyrholms"), std::vector<std::string>{})
      << "a runtime folder was left";
}

// Each signal that asks a program to end goes through the same exit path as
// a close: the exit hook runs and the status is 0.
TEST_F(Lifecycle, QuitSignalsEndTheHeadlessProgramThroughItsExitPath) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    Started p(Home(), Out("signal" + std::to_string(sig)), {}, {"ZEPH_VIDEO=null"}, {});
    ASSERT_GT(p.pid(), 0);
    // A first start: the intro.
    ASSERT_TRUE(p.AwaitOutput("island: state intro")) << sig << "\n" << p.Output();
    ASSERT_EQ(::kill(p.pid(), sig), 0);
    EXPECT_EQ(p.Wait(), 0) << sig << "\n" << p.Output();
    EXPECT_NE(p.Output().find("island: exit"), std::string::npos) << sig << "\n" << p.Output();
  }
}

}  // namespace
