// A new high score on its way to the disk, in each mini-game played to its
// name entry: a game folder the game may not write keeps nothing, and the
// player is told so once, in the game's box, while the high-score page
// shows only what is kept; a high-score table another program keeps from
// being opened at that moment gets the score once it is let go, or the box
// says that the score is not in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/core/ino_file.h"
#include "platform/system/kept_from_opening.h"
#include "platform/system/text.h"
#include "support/file_rights.h"
#include "support/wait.h"
#include "name_entry_scripts.h"
#include "program_home.h"
#include "run_program.h"

namespace {

using name_entry::At;

struct Game {
  const char* program;
  std::string (*toEntry)(int* frame);  // name_entry's script
  // The boxes over the name entry in a folder the game may not write: its
  // earnings are lost, and the territory game has told at its first
  // autosave that it cannot save.
  int boxesAtEntry;
  // The game's box: its text and its OK button.
  plat::Rect text, ok;
  const char* highScores;  // the main menu's button
  plat::Rect keyboard;     // the name entry's keyboard
  // The high-score page's first two rows.
  plat::Rect firstRow, secondRow;
  // The file that keeps the game's scores: the settings file (section
  // "high_scores") or a score list.
  const char* list;
};

const Game kCaromix = {"caromix",
                       name_entry::Caromix,
                       1,
                       {76, 228, 404, 350},
                       {180, 351, 300, 395},
                       "240 352",
                       plat::Rect::XYWH(40, 300, 400, 140),
                       plat::Rect::XYWH(60, 184, 356, 36),
                       plat::Rect::XYWH(60, 238, 356, 36),
                       "hscores_classic.ino"};
const Game kTessel = {"tessel",
                      name_entry::Tessel,
                      2,
                      {64, 218, 416, 372},
                      {180, 373, 300, 413},
                      "240 326",
                      plat::Rect::XYWH(40, 300, 400, 140),
                      plat::Rect::XYWH(64, 128, 352, 32),
                      plat::Rect::XYWH(64, 194, 352, 32),
                      "Settings.ino"};
const Game kOrbello = {"orbello",
                       name_entry::Orbello,
                       1,
                       {76, 229, 404, 351},
                       {190, 352, 290, 392},
                       "240 338",
                       plat::Rect::XYWH(50, 300, 380, 140),
                       plat::Rect::XYWH(80, 160, 320, 44),
                       plat::Rect::XYWH(80, 214, 320, 44),
                       "hscores_classic.ino"};

std::string Centre(const plat::Rect& r) {
  return std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Folder(const zeph_test::ProgramRunner& runner, const Game& g) {
  return runner.Home() + "/" + g.program + "/";
}

// The names the game's file keeps, sorted.
std::vector<std::string> KeptNames(const zeph_test::ProgramRunner& runner, const Game& g) {
  std::vector<std::string> names;
  const bool inSettings = std::string(g.list) == "Settings.ino";
  CInoFile file;
  file.SetScramble(1);
  if (file.LoadFile(plat::Utf8ToUtf16(Folder(runner, g) + g.list).c_str()) < 0) return names;
  if (inSettings) {
    if (const CInoSection* s = file.FindSection("high_scores"))
      for (int i = 1; i <= s->GetInt("count", 0); ++i)
        if (const char* name = s->FindValue((std::to_string(i) + "_name").c_str())) names.push_back(name);
  } else {
    for (int i = 0; const CInoSection* s = file.FindSection(std::to_string(i).c_str()); ++i)
      if (const char* name = s->FindValue("player_name")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A first game whose score the player keeps under `name`.
void KeepAScore(zeph_test::ProgramRunner& runner, const Game& g, const std::string& name) {
  int f = 0;
  std::string script = g.toEntry(&f);
  script += At(f) + "text \"" + name + "\"\nwait 2\nkey return\n" + At(f + 60) + "quit\n";
  const zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram(g.program), script);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(KeptNames(runner, g), std::vector<std::string>{name}) << r.output;
}

// A folder nobody but the superuser may write while this lives (mode 555).
class ShutFolder {
 public:
  explicit ShutFolder(std::string folder) : folder_(std::move(folder)) {
    EXPECT_EQ(::chmod(folder_.c_str(), 0555), 0) << folder_;
  }
  ~ShutFolder() { ::chmod(folder_.c_str(), 0755); }
  ShutFolder(const ShutFolder&) = delete;
  ShutFolder& operator=(const ShutFolder&) = delete;

 private:
  std::string folder_;
};

std::string GameName(const ::testing::TestParamInfo<Game>& info) { return info.param.program; }

// A new high score in a game folder the game may not write (mode 555, the
// game without the superuser's file rights), after a first game kept one:
// once the boxes the game's end shows are closed and a name is given, the
// box says that the score could not be saved, naming the folder, and is
// gone at its OK; the high-score page shows the first game's score alone,
// and nothing in the folder changed, so the next start has the list as it
// was.
class ScoreNotSaved : public ::testing::TestWithParam<Game> {};

TEST_P(ScoreNotSaved, IsSaidOnceAndNotShownAsKept) {
  const Game& g = GetParam();
  zeph_test::ProgramRunner runner;
  ASSERT_NO_FATAL_FAILURE(KeepAScore(runner, g, "Ann"));
  const std::string folder = Folder(runner, g);
  const auto before = zeph_test::FilesUnder(folder);
  const ShutFolder shut(folder);
  const std::string prefix = testutil::OnlyItsUsersFileRights();
  ASSERT_TRUE(testutil::RefusedToWriteIn(folder, prefix));

  int f = 0;
  std::string script = g.toEntry(&f);
  script += At(f) + "dump boxes\n";
  for (int i = 0; i < g.boxesAtEntry; ++i) script += At(f + 5 + 10 * i) + "tap " + Centre(g.ok) + "\n";
  f += 30;
  script += At(f) + "dump entry\ntext \"Bob\"\nwait 2\nkey return\n" + At(f + 20) + "dump box\ntap " + Centre(g.ok) +
            "\n" + At(f + 30) + "dump after\n" + At(f + 50) + "tap " + g.highScores + "\n" + At(f + 150) +
            "dump scores\nquit\n";
  zeph_test::ProgramRun r = runner.Run(zeph_test::BuiltProgram(g.program), script, "", "", prefix);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_GT(zeph_test::LightPixels(r, "entry", g.keyboard), 10000) << "the name entry was not clear";

  // A box (its OK where the earnings' box had one) with other words, which
  // its OK takes away.
  EXPECT_EQ(zeph_test::RegionCrc(r, "boxes", g.ok), zeph_test::RegionCrc(r, "box", g.ok)) << "no box";
  EXPECT_TRUE(zeph_test::RegionDiffers(r, "boxes", "box", g.text)) << "the earnings' words";
  EXPECT_EQ(zeph_test::CheckRegion(r, std::string("score_not_saved_") + g.program, "box", g.text), "");
  EXPECT_TRUE(zeph_test::RegionDiffers(r, "box", "after", g.ok)) << "a box after the OK";
  // The page lists the first game's score alone.
  EXPECT_GT(zeph_test::LightPixels(r, "scores", g.firstRow), 100);
  EXPECT_LT(zeph_test::LightPixels(r, "scores", g.secondRow), 20) << "the unsaved score is listed";
  EXPECT_TRUE(zeph_test::FilesUnder(folder) == before) << "the folder changed";
}

INSTANTIATE_TEST_SUITE_P(EachGame, ScoreNotSaved, ::testing::Values(kCaromix, kTessel, kOrbello), GameName);

// The high-score table another program keeps from being opened (a lease,
// as a file server or a program that synchronises folders takes one) when
// the game writes a new score into it, after a first game kept one. The
// game waits for the table on a thread of its own: it draws on while the
// holder keeps the table. A holder that lets go well after it is asked to
// (past the half second a file that cannot be read now is read again) gets
// the score into the table while the game runs; one that keeps it longer
// than the game waits leaves the table as it was, and the box says that the
// score is kept but not in the table. Either way the game's own list keeps
// it.
struct HeldCase {
  const Game* game;
  bool letsGo;
};

class HeldScoreTable : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldScoreTable, TheGameDrawsOnAndTheTableGetsTheScoreOnceFreeOrTheBoxSaysItIsNotInIt) {
  const Game& g = *GetParam().game;
  zeph_test::ProgramRunner runner;
  ASSERT_NO_FATAL_FAILURE(KeepAScore(runner, g, "Ann"));
  const std::string table = Folder(runner, g) + "HighScores.sco";
  const std::string kept = ReadBytes(table);
  ASSERT_NE(kept.find("\nAnn|"), std::string::npos) << kept;

  // After the name, a frame while the table is held, then a look every 15
  // frames for the box; the test ends the game.
  constexpr int kLooks = 4000;
  int f = 0;
  std::string script = At(5) + "dump shown\n";
  script += g.toEntry(&f);
  script += At(f) + "text \"Bob\"\nwait 2\nkey return\n" + At(f + 10) + "dump held\n";
  for (int k = 1; k <= kLooks; ++k) script += At(f + 10 + 15 * k) + "dump look" + std::to_string(k) + "\n";
  script += "at 10000000\nquit\n";
  const auto game = runner.Start(zeph_test::BuiltProgram(g.program), script);
  // Past the start, which reads the table, and a whole game before the name.
  ASSERT_TRUE(game->Shows("shown", 60000)) << game->Output();
  std::optional<testutil::KeptFromOpening> lease;
  lease.emplace(table);
  ASSERT_TRUE(lease->Held());
  ASSERT_EQ(KeptNames(runner, g), std::vector<std::string>{"Ann"}) << "the score went in before the table was held";
  ASSERT_TRUE(testutil::WaitUntil(120000, [&] { return lease->AskedToLetGo() || game->EndsWithin(0); }));
  ASSERT_TRUE(lease->AskedToLetGo()) << "the game never asked for the table\n" << game->Output();
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(game->Shows("held", 60000)) << "no frame while the table was held\n" << game->Output();

  std::string box;  // the look that shows the box
  if (GetParam().letsGo) {
    std::this_thread::sleep_until(asked + std::chrono::milliseconds(1500));
    lease.reset();
    EXPECT_TRUE(testutil::WaitUntil(60000, [&] { return ReadBytes(table).find("\nBob|") != std::string::npos; }))
        << "the score is not in the table\n" << ReadBytes(table) << game->Output();
  } else {
    // The look whose words are the box's (its golden region).
    const std::string key = std::string("score_not_in_table_") + g.program;
    const std::string boxCrc = zeph_test::ReadExpectedFrames()[key];
    for (int k = 1; k <= kLooks && box.empty(); ++k) {
      const std::string look = "look" + std::to_string(k);
      ASSERT_TRUE(game->Shows(look, 60000)) << game->Output();
      if (zeph_test::RegionCrc(game->Collect(), look, g.text) == boxCrc) box = look;
    }
    EXPECT_NE(box, "") << "no box in " << kLooks << " looks";
  }
  ASSERT_TRUE(game->Signal(SIGTERM));
  ASSERT_EQ(game->EndsWithin(120000), std::optional<uint32_t>(0)) << game->Output();
  lease.reset();
  zeph_test::ProgramRun r = game->Collect();

  EXPECT_EQ(KeptNames(runner, g), (std::vector<std::string>{"Ann", "Bob"})) << r.output;
  const std::string now = ReadBytes(table);
  if (GetParam().letsGo) {
    EXPECT_NE(now.find("\nBob|"), std::string::npos) << now;
  } else {
    EXPECT_TRUE(now == kept) << now;
    if (!box.empty()) {
      EXPECT_EQ(zeph_test::CheckRegion(r, std::string("score_not_in_table_") + g.program, box, g.text), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TwoWritersOfTheTable, HeldScoreTable,
                         ::testing::Values(HeldCase{&kCaromix, true}, HeldCase{&kCaromix, false},
                                           HeldCase{&kTessel, true}, HeldCase{&kTessel, false}),
                         [](const ::testing::TestParamInfo<HeldCase>& info) {
                           return std::string(info.param.game->program) + (info.param.letsGo ? "LetsGo" : "KeepsIt");
                         });

}  // namespace
