// The save at a game's end that cannot be written (the game's folder made
// read-only for it: mode 555, the game without the superuser's power over
// file modes) is said in a box in the game's window before it closes,
// naming the file and why; the save before it stays as it was. The player
// quits as players do (Escape with no dialog open) and answers the box
// with its OK, Return or Escape: the game ends then, and nothing of it
// waits for the next window. Where nobody answers (the script played to
// its end, the session ending with SIGTERM while the box waits or before
// it), the game ends without waiting and the notice waits for the next
// window.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "run_program.h"
#include "support/file_rights.h"
#include "desktop_program.h"  // last: the X headers

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Centre(const plat::Rect& r) {
  return std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
}

struct Game {
  const char* program;
  const char* prefix;    // the program's name on its output lines
  const char* firstRun;  // makes the saved file
  const char* folder;    // the game's own folder, below the home, where its Settings.ino is
  const char* shown;     // script up to a frame where the game shows
  // The notice box on the screen (notice_box_test): its text rectangle and
  // its OK button.
  plat::Rect text;
  plat::Rect ok;
};

const Game kIsland{"zephyrholms", "island", SKIP_INTRO "at 300\nquit\n", "zephyrholms", "at 150\n",
                   {64, 218, 416, 350}, {180, 351, 300, 391}};
const Game kTessel{"tessel", "tessel", "at 5\nquit\n", "tessel", "at 10\ntap 240 320\nat 150\n", {64, 218, 416, 372},
                   {180, 373, 300, 413}};

// What the box says, on the program's output line.
std::string Said(const Game& g) {
  return std::string(g.prefix) + ": box notice: The game cannot be saved as it ends (Settings.ino): its folder " +
         g.folder + " may not be written. The save before is kept as it was; what was played since is lost.";
}
constexpr char kKeptWords[] = "The game cannot be saved\nas it ends (Settings.ino)";

// A home whose game saved once, then its folder made read-only for the
// game while this lives (the prefix runs it so); the save as it was.
class ShutGame {
 public:
  ShutGame(zeph_test::ProgramRunner& runner, const Game& g) : runner_(runner), folder_(runner.Home() + "/" + g.folder) {
    const zeph_test::ProgramRun first = runner_.Run(zeph_test::BuiltProgram(g.program), g.firstRun);
    EXPECT_EQ(first.status, 0) << first.output;
    saved_ = ReadBytes(Settings());
    EXPECT_FALSE(saved_.empty()) << Settings();
    EXPECT_EQ(::stat(Settings().c_str(), &before_), 0);
    EXPECT_EQ(::chmod(folder_.c_str(), 0555), 0) << folder_;
  }
  ~ShutGame() { ::chmod(folder_.c_str(), 0755); }
  ShutGame(const ShutGame&) = delete;
  ShutGame& operator=(const ShutGame&) = delete;

  const std::string& folder() const { return folder_; }
  std::string Settings() const { return folder_ + "/Settings.ino"; }
  std::string Kept() const { return ReadBytes(runner_.Home() + "/notices.unshown"); }
  // "" when the save before is there as it was: the very file, byte for byte.
  std::string SaveBeforeChanged() const {
    struct stat now;
    if (::stat(Settings().c_str(), &now) != 0) return "the save is gone";
    if (now.st_ino != before_.st_ino) return "another file in its place";
    return ReadBytes(Settings()) == saved_ ? "" : "the save changed";
  }

 private:
  zeph_test::ProgramRunner& runner_;
  std::string folder_, saved_;
  struct stat before_ {};
};

enum class Answer { kOk, kReturn, kEscape, kNone };

struct AnswerCase {
  const Game* game;
  Answer answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  static const char* const kNames[] = {"OK", "Return", "Escape", "no answer"};
  *os << c.game->program << ", " << kNames[static_cast<int>(c.answer)];
}

class ExitSaveBox : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ExitSaveBox, SaysItBeforeTheWindowClosesAndKeepsTheSaveBefore) {
  const Game& g = *GetParam().game;
  const Answer answer = GetParam().answer;
  zeph_test::ProgramRunner runner;
  ShutGame home(runner, g);
  const std::string prefix = testutil::OnlyItsUsersFileRights();
  ASSERT_TRUE(testutil::RefusedToWriteIn(home.folder(), prefix));

  std::string script = std::string(g.shown) + "dump shown\nkey escape\nwait 40\ndump box\n";
  switch (answer) {
    case Answer::kOk:
      script += "tap " + Centre(g.ok) + "\n";
      break;
    case Answer::kReturn:
      script += "key return\n";
      break;
    case Answer::kEscape:
      script += "key escape\n";
      break;
    case Answer::kNone:
      break;
  }
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram(g.program), script, "", "", prefix);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(r.frames.count("box"), 1u) << "the game ended without its box\n" << r.output;
  // The box over the game's last frame, with what it says.
  EXPECT_TRUE(zeph_test::RegionDiffers(r, "shown", "box", g.ok)) << "no box";
  EXPECT_EQ(zeph_test::CheckRegion(r, std::string("exit_save_") + g.program, "box", g.text), "");
  EXPECT_NE(r.output.find(Said(g)), std::string::npos) << r.output;
  EXPECT_EQ(home.SaveBeforeChanged(), "");
  if (answer == Answer::kNone) {
    EXPECT_NE(home.Kept().find(kKeptWords), std::string::npos) << "the unanswered box's words are lost";
  } else {
    EXPECT_EQ(home.Kept().find(kKeptWords), std::string::npos) << "the answered box is kept to be shown again";
  }
  if (answer == Answer::kOk) zeph_test::KeepFrame(r, "box", std::string("exit_save_") + g.program);
}

const AnswerCase kAnswerCases[] = {
    {&kIsland, Answer::kOk}, {&kIsland, Answer::kReturn}, {&kIsland, Answer::kEscape}, {&kIsland, Answer::kNone},
    {&kTessel, Answer::kOk}, {&kTessel, Answer::kReturn}, {&kTessel, Answer::kEscape}, {&kTessel, Answer::kNone},
};

std::string CaseName(const ::testing::TestParamInfo<AnswerCase>& info) {
  static const char* const kNames[] = {"Ok", "Return", "Escape", "Unanswered"};
  return std::string(info.param.game->program) + kNames[static_cast<int>(info.param.answer)];
}

INSTANTIATE_TEST_SUITE_P(EachAnswer, ExitSaveBox, ::testing::ValuesIn(kAnswerCases), CaseName);

// The session ends (SIGTERM, as at a logout) while the box waits for the
// player, or before the player quits: the game ends at once, its script's
// next key far ahead, and the notice waits for the next window.
class ExitSaveAtSigterm : public ::testing::TestWithParam<bool> {};

TEST_P(ExitSaveAtSigterm, EndsWithoutWaitingForAnAnswer) {
  const bool boxUp = GetParam();
  zeph_test::ProgramRunner runner;
  ShutGame home(runner, kIsland);
  const std::string prefix = testutil::OnlyItsUsersFileRights();
  ASSERT_TRUE(testutil::RefusedToWriteIn(home.folder(), prefix));
  const std::string script = std::string(kIsland.shown) + (boxUp ? "key escape\nwait 40\ndump box\n" : "dump shown\n") +
                             "at 9000000\nkey return\n";
  const auto game = runner.Start(zeph_test::BuiltProgram(kIsland.program), script, "", "", prefix);
  ASSERT_TRUE(game->Shows(boxUp ? "box" : "shown", 120000)) << game->Output();
  ASSERT_TRUE(game->Signal(SIGTERM));
  EXPECT_EQ(game->EndsWithin(30000), std::optional<uint32_t>(0)) << "still waiting\n" << game->Output();
  EXPECT_NE(home.Kept().find(kKeptWords), std::string::npos) << game->Output();
  EXPECT_EQ(home.SaveBeforeChanged(), "");
}

INSTANTIATE_TEST_SUITE_P(Island, ExitSaveAtSigterm, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WhileTheBoxWaits" : "BeforeTheQuit");
                         });

// On a desktop (SDL on the test's own X display): the island in a folder
// it may not write, closed by its window's close button, which the desktop
// tells twice (the window's close and the quit of its last window).
class ExitSaveOnTheDesktop : public zeph_test::DesktopTest {
 protected:
  // Starts the island, closes its window and waits until its box is up.
  void CloseIntoTheBox() {
    home_ = std::make_unique<ShutGame>(runner_, kIsland);
    const std::string prefix = testutil::OnlyItsUsersFileRights();
    ASSERT_TRUE(testutil::RefusedToWriteIn(home_->folder(), prefix));
    // The prefix, after the variables, is the command `env` runs.
    island_ = std::make_unique<zeph_test::DesktopProgram>(runner_, x_->display(),
                                                          zeph_test::BuiltProgram(kIsland.program), prefix);
    ASSERT_TRUE(island_->Started());
    ASSERT_TRUE(testutil::WaitUntil(kStartMs, [&] {
      return island_->Output().find("island: first island frame") != std::string::npos;
    })) << island_->Output();
    client_ = std::make_unique<zeph_test::XClient>(x_->display());
    ASSERT_TRUE(client_->Connected());
    window_ = client_->WindowOf(island_->pid());
    ASSERT_NE(window_, None);
    testutil::AskToClose(client_->display(), window_);
    ASSERT_TRUE(testutil::WaitUntil(kStartMs, [&] {
      return island_->Output().find(Said(kIsland)) != std::string::npos || island_->WaitForEnd(0).has_value();
    })) << island_->Output();
    ASSERT_NE(island_->Output().find(Said(kIsland)), std::string::npos) << "no box\n" << island_->Output();
  }

  std::unique_ptr<ShutGame> home_;
  std::unique_ptr<zeph_test::DesktopProgram> island_;
  std::unique_ptr<zeph_test::XClient> client_;
  Window window_ = None;
};

// The box waits for its OK; a tap on it ends the game.
TEST_F(ExitSaveOnTheDesktop, TheBoxAfterTheCloseButtonWaitsForItsOk) {
  ASSERT_NO_FATAL_FAILURE(CloseIntoTheBox());
  // Its OK takes taps once it has appeared.
  std::optional<uint32_t> status;
  ASSERT_TRUE(testutil::WaitUntil(kStartMs, [&] {
    client_->Tap(window_, 240, 371);
    status = island_->WaitForEnd(1000);
    return status.has_value();
  })) << island_->Output();
  EXPECT_EQ(*status, 0u) << island_->Output();
  EXPECT_EQ(home_->Kept().find(kKeptWords), std::string::npos) << "the box went unanswered\n" << island_->Output();
  EXPECT_EQ(home_->SaveBeforeChanged(), "");
}

// The server goes while the box waits (a logout that ends it first): the
// island ends with status 0, and what the box said waits for the next
// window.
TEST_F(ExitSaveOnTheDesktop, TheDisplayGoingAwayWhileTheBoxWaitsKeepsWhatItSaid) {
  ASSERT_NO_FATAL_FAILURE(CloseIntoTheBox());
  ASSERT_FALSE(island_->WaitForEnd(0).has_value()) << "no box waited\n" << island_->Output();
  client_.reset();  // Xlib ends a process whose connection is lost
  x_->Stop();
  const std::optional<uint32_t> status = island_->WaitForEnd(kStartMs);
  ASSERT_TRUE(status.has_value()) << "still running after the display went away\n" << island_->Output();
  EXPECT_EQ(*status, 0u) << island_->Output();
  EXPECT_NE(home_->Kept().find(kKeptWords), std::string::npos) << "what the box said is lost\n" << island_->Output();
  EXPECT_EQ(home_->SaveBeforeChanged(), "");
}

}  // namespace
