// The local score lists of the paddle and bubble games: who qualifies, the
// order and trim, the record each score leaves in HighScores.sco, and the
// list file as a reader meets it.
#include "minigames/shell/local_score_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/ino_file.h"
#include "framework/core/stores.h"
#include "suite/game_services.h"
#include "minigames/shell/high_score_table.h"
#include "minigames/shell/kept_score.h"
#include "tests/framework/ui/control_fixture.h"
#include "tests/platform/system/temp_home.h"

namespace {

// Fixture that clears every store and points the program folder at a fresh home for each test;
// FinishKeptScores on teardown writes any kept score while that folder still exists.
class LocalScoreListTest : public ::testing::Test {
 protected:
  LocalScoreListTest() {
    ResetAllStores();
    SetProgramFolder(CWideString::FromUtf8(home.path() + "/"));
  }
  ~LocalScoreListTest() override {
    FinishKeptScores();  // as the game's end does
    SetProgramFolder(CWideString());
    ResetAllStores();
  }
  // A list of the given maximum ("maxhighscores" of the paddle game's
  // section; -1: the section has no such key).
  void GiveMaximum(int maximum) {
    // A section with only "x=1" stands for the paddle game's section without a "maxhighscores"
    // key.
    gui = std::make_unique<uitest::SectionStore>(
        maximum < 0 ? "[hs_classic_wnd]\nx=1\n" : "[hs_classic_wnd]\nmaxhighscores=" + std::to_string(maximum) + "\n",
        &GuiStore());
  }
  static std::vector<int> Scores(const CLocalScoreList& list) {
    std::vector<int> s;
    for (const CScoreEntry& e : list.GetEntries()) s.push_back(e.score);
    return s;
  }
  // The list file takes the name given to Init, here "hscores_classic", plus ".ino" in the program
  // folder.
  std::string ListFile() const { return home.path() + "/hscores_classic.ino"; }

  testutil::TempHome home;
  std::unique_ptr<uitest::SectionStore> gui;
};

TEST_F(LocalScoreListTest, QualifyingScores) {
  const struct {
    const char* what;
    int maximum;
    std::vector<int> held;
    int score;
    bool qualifies;
  } cases[] = {
      {"equal to the last of a full list", 5, {50, 40, 30, 20, 10}, 10, false},
      {"above the last of a full list", 5, {50, 40, 30, 20, 10}, 11, true},
      {"zero into an empty list", 5, {}, 0, false},
      {"negative", 5, {}, -3, false},
      {"room left", 5, {50}, 1, true},
      {"an empty list that keeps nothing", 0, {}, 7, true},
  };
  // Equal to the last of a full list does not enter, zero and negatives never do, and a list with
  // a maximum of 0 still lets 7 qualify.
  for (const auto& c : cases) {
    GiveMaximum(c.maximum);
    CLocalScoreList list;
    list.Init("hscores_classic");
    for (int s : c.held) list.AddScore(u"a", s);
    EXPECT_EQ(list.Qualifies(c.score), c.qualifies) << c.what;
    // Drops the section again so the next case's GiveMaximum starts from clean stores.
    ResetAllStores();
  }
}

TEST_F(LocalScoreListTest, TheMaximumComesFromTheGamesSection) {
  const struct {
    int given;
    int maximum;
  } cases[] = {{8, 8}, {-1, 0}};
  for (const auto& c : cases) {
    GiveMaximum(c.given);
    CLocalScoreList list;
    list.Init("hscores_classic");
    EXPECT_EQ(list.GetMaximum(), c.maximum) << c.given;
    ResetAllStores();
  }
  CLocalScoreList none;
  none.Init("hscores_classic");
  EXPECT_EQ(none.GetMaximum(), 5) << "without the section";
}

TEST_F(LocalScoreListTest, AScoreIsSortedInTrimmedAndSignedIntoHighScores) {
  GiveMaximum(5);
  {
    CLocalScoreList list;
    list.Init("hscores_classic");
    for (int s : {30, 50, 10, 40, 20}) list.AddScore(u"bob", s);
    // Six scores with a maximum of 5: 11 goes in at the end of the sorted list and pushes out 10.
    list.AddScore(u"ann", 11);
    EXPECT_EQ(Scores(list), (std::vector<int>{50, 40, 30, 20, 11}));
    EXPECT_EQ(list.GetEntries()[4].name, CWideString(u"ann"));
  }
  // FinishKeptScores writes the kept records into HighScores.sco, which is read with the local
  // lists' capacity and salt; its game id is 1003 and its version 1.
  FinishKeptScores();
  CHighScoreTable table(kLocalScoreFileCapacity, kLocalScoreSalt);
  ASSERT_EQ(table.ReadFile(CWideString::FromUtf8(home.path() + "/")), CHighScoreTable::kOk);
  EXPECT_TRUE(table.IsDigestValid()) << "signed with the shared salt";
  EXPECT_EQ(table.GetGameId(), 1003u);
  EXPECT_EQ(table.GetVersion(), 1u);
  EXPECT_EQ(table.GetTitle(), CWideString(u"Vrn Pingrove II"));
  ASSERT_EQ(table.GetCount(), 5);
  EXPECT_EQ(table.GetRecord(0).score, 50);
  EXPECT_EQ(table.GetRecord(4).score, 11);

  // The list file was written at once and reads back in the same order.
  CLocalScoreList again;
  again.Init("hscores_classic");
  // The list file was written when each score was added, so Load reads it back in sorted order.
  again.Load();
  EXPECT_EQ(Scores(again), (std::vector<int>{50, 40, 30, 20, 11}));
}

TEST_F(LocalScoreListTest, AListThatKeepsNothingStillSignsTheRecord) {
  // With a maximum of 0 the list keeps no entry, yet the score's record still goes into
  // HighScores.sco.
  GiveMaximum(0);
  CLocalScoreList list;
  list.Init("hscores_classic");
  list.AddScore(u"ann", 7);
  EXPECT_TRUE(list.GetEntries().empty());
  FinishKeptScores();
  CHighScoreTable table(kLocalScoreFileCapacity, kLocalScoreSalt);
  ASSERT_EQ(table.ReadFile(CWideString::FromUtf8(home.path() + "/")), CHighScoreTable::kOk);
  ASSERT_EQ(table.GetCount(), 1);
  EXPECT_EQ(table.GetRecord(0).score, 7);
}

TEST_F(LocalScoreListTest, TheFileLoadsAsItStandsAndADamagedOneGivesAnEmptyList) {
  // Writes a list file by hand: a "highscores" section with "total_scores", then one section per
  // entry named "0", "1" and so on.
  const auto write = [&](int total, std::vector<std::pair<const char*, int>> entries) {
    CInoFile doc;
    doc.SetScramble(1);
    const int d = doc.NewDocument(1);
    doc.GetSection(doc.AddSection(d, "highscores", 64))->SetInt("total_scores", total);
    for (size_t i = 0; i < entries.size(); ++i) {
      CInoSection* s = doc.GetSection(doc.AddSection(d, std::to_string(i).c_str(), 64));
      s->SetString("player_name", CWideString::FromUtf8(entries[i].first));
      s->SetInt("player_score", entries[i].second);
    }
    ASSERT_EQ(doc.SaveDocument(d, CWideString::FromUtf8(ListFile()).c_str()), 1);
  };
  CLocalScoreList list;
  list.Init("hscores_classic");

  write(3, {{"c", 5}, {"a", 90}, {"b", 40}});
  list.Load();
  EXPECT_EQ(Scores(list), (std::vector<int>{5, 90, 40})) << "file order, not sorted";
  EXPECT_EQ(list.GetEntries()[1].name, CWideString(u"a"));

  // A count of 1000000 over one entry loads at most two entries, as the file holds no more.
  write(1000000, {{"c", 5}});
  list.Load();
  EXPECT_LE(list.GetEntries().size(), 2u) << "a count is not believed beyond the file";

  // A file that does not parse leaves the list empty instead of keeping the earlier entries.
  std::ofstream(ListFile(), std::ios::binary | std::ios::trunc) << "not a data file";
  list.Load();
  EXPECT_TRUE(list.GetEntries().empty());
}

TEST_F(LocalScoreListTest, DestroyingTheListSavesItUnderItsName) {
  GiveMaximum(5);
  {
    CLocalScoreList list;
    list.Init("hscores_classic");
    list.AddScore(u"ann", 12);
    // The file is removed while the list still lives, so it exists afterwards only because
    // destroying the list saved it.
    std::filesystem::remove(ListFile());
  }
  EXPECT_TRUE(std::filesystem::exists(ListFile()));
}

}  // namespace
