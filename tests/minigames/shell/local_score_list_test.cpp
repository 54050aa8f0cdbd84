// The local score lists: qualifying, order and cut, the list file, and the
// records every list adds to the one HighScores.sco of the program folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "island/core/game_services.h"
#include "island/core/temp_home.h"
#include "minigames/shell/high_score_table.h"
#include "minigames/shell/local_score_list.h"
#include "platform/system/text.h"

namespace {

class LocalScoreListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(CWideString::FromUtf8(home_.path() + "/"));
    GuiStore().RemoveAll();
  }
  void TearDown() override {
    GuiStore().RemoveAll();
    SetProgramFolder(CWideString());
  }
  // "main_wnd" with the key, or without it (max < 0).
  void MainWnd(int max) {
    const int d = GuiStore().NewDocument(0);
    CInoSection* s = GuiStore().GetSection(GuiStore().AddSection(d, "main_wnd", 64));
    if (max >= 0) s->SetInt("maxhighscores", max);
  }
  static std::vector<int> Scores(const CLocalScoreList& l) {
    std::vector<int> out;
    for (const auto& e : l.GetEntries()) out.push_back(e.score);
    return out;
  }
  island_test::TempHome home_;
};

TEST_F(LocalScoreListTest, QualifiesAndKeepsTheBest) {
  MainWnd(5);
  CLocalScoreList l;
  l.Init("hscores_classic", kOrbelloScoreList);
  EXPECT_FALSE(l.Qualifies(0));  // never, even empty
  EXPECT_TRUE(l.Qualifies(1));
  for (int s : {30, 10, 50, 20, 40}) l.AddScore(u"ann", s);
  EXPECT_EQ(Scores(l), (std::vector<int>{50, 40, 30, 20, 10}));
  EXPECT_FALSE(l.Qualifies(10));
  EXPECT_TRUE(l.Qualifies(11));
  l.AddScore(u"bob", 11);
  EXPECT_EQ(Scores(l), (std::vector<int>{50, 40, 30, 20, 11}));
}

// Without the key no entry stays, but every positive score qualifies and its
// record still reaches HighScores.sco; a missing section keeps five.
TEST_F(LocalScoreListTest, MaximumFromTheGuiSection) {
  MainWnd(-1);
  {
    CLocalScoreList l;
    l.Init("hscores_classic", kOrbelloScoreList);
    EXPECT_EQ(l.GetMaximum(), 0);
    EXPECT_TRUE(l.Qualifies(7));
    l.AddScore(u"ann", 7);
    EXPECT_TRUE(l.GetEntries().empty());
  }
  CHighScoreTable table(kScoreListFileCapacity, kScoreListSalt);
  ASSERT_EQ(table.ReadFile(GetProgramFolder()), CHighScoreTable::kOk);
  ASSERT_EQ(table.GetCount(), 1);
  EXPECT_EQ(table.GetRecord(0).score, 7);
  GuiStore().RemoveAll();
  CLocalScoreList five;
  five.Init("x", kOrbelloScoreList);
  EXPECT_EQ(five.GetMaximum(), 5);
}

// Both lists of the bubble game write into the one file, which keeps the
// five best of all with the game's header and a digest its readers accept.
TEST_F(LocalScoreListTest, BothListsShareHighScoresSco) {
  MainWnd(5);
  {
    CLocalScoreList classic, puzzle;
    classic.Init("hscores_classic", kOrbelloScoreList);
    puzzle.Init("hscores_puzzle", kOrbelloScoreList);
    for (int s : {100, 300, 500}) classic.AddScore(u"cla", s);
    for (int s : {200, 400, 600}) puzzle.AddScore(u"puz", s);
  }
  CHighScoreTable table(kScoreListFileCapacity, kScoreListSalt);
  ASSERT_EQ(table.ReadFile(GetProgramFolder()), CHighScoreTable::kOk);
  EXPECT_TRUE(table.IsDigestValid());
  EXPECT_EQ(table.GetGameId(), 1002u);
  EXPECT_EQ(table.GetVersion(), 1u);
  EXPECT_TRUE(table.GetTitle() == u"Vrn Orbello");
  ASSERT_EQ(table.GetCount(), 5);
  EXPECT_EQ(table.GetRecord(0).score, 600);
  EXPECT_EQ(table.GetRecord(4).score, 200);
  // Each list file holds its own entries, loaded back in file order.
  CLocalScoreList again;
  again.Init("hscores_puzzle", kOrbelloScoreList);
  again.Load();
  EXPECT_EQ(Scores(again), (std::vector<int>{600, 400, 200}));
  EXPECT_TRUE(again.GetEntries()[0].name == u"puz");
}

TEST_F(LocalScoreListTest, DamagedOrShortFilesLoadWhatTheyHold) {
  MainWnd(5);
  std::ofstream(home_.path() + "/hscores_classic.ino") << "not a data file";
  CLocalScoreList l;
  l.Init("hscores_classic", kOrbelloScoreList);
  l.Load();
  EXPECT_TRUE(l.GetEntries().empty());
  // A count beyond the sections the file has.
  CInoFile f;
  const int d = f.NewDocument(1);
  f.GetSection(f.AddSection(d, "highscores", 64))->SetInt("total_scores", 1000000);
  CInoSection* e = f.GetSection(f.AddSection(d, "0", 64));
  e->SetValue("player_name", "ann");
  e->SetInt("player_score", 5);
  ASSERT_EQ(f.SaveDocument(d, plat::Utf8ToUtf16(home_.path() + "/hscores_classic.ino").c_str()), 1);
  l.Load();
  EXPECT_LE(l.GetEntries().size(), 2u);
  EXPECT_EQ(l.GetEntries()[0].score, 5);
}

}  // namespace
