// The game window with the shipped data: starting classic games and puzzle
// levels, the shot counter, aiming and firing by keys and stylus, the loss
// countdown and fade, the saved game and the points reported as water.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bubble_fixture.h"
#include "framework/gfx/image_surface.h"
#include "suite/game_services.h"
#include "framework/ui/message_box.h"
#include "minigames/bubble/windows/game_wnd.h"
#include "platform/system/files.h"
#include "platform/system/random.h"
#include "platform/system/temp_home.h"

using namespace bubbletest;

namespace {

// A parent that records the notifications of its game window.
class RecordingParent : public CBaseWnd {
 public:
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    if (type >= 10000) notes.push_back({type, p});
    return CBaseWnd::OnMessage(type, p, a);
  }
  struct Note {
    uint32_t type;
    intptr_t p;
  };
  std::vector<Note> notes;
};

class GameWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadGameTexts();
    g_pWndPackList = &g_ResPackList;
    SetProgramFolder(CWideString::FromUtf8(home_.path() + "/"));
    parent_.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    plat::SRand(77);
  }
  void TearDown() override {
    CBaseWnd::SetRootWnd(nullptr);
    SetProgramFolder(CWideString());
    GuiStore().RemoveAll();
    SoundStore().RemoveAll();
  }
  std::unique_ptr<CBubbleGameWnd> Start(int request, const char* difficulty = "easy_lvl") {
    auto w = std::make_unique<CBubbleGameWnd>();
    w->SetGameState(request);
    if (difficulty) w->SetDifficulty(difficulty);
    EXPECT_EQ(w->Create(10001, plat::Rect{0, 0, 480, 640}, &parent_, 0), Z_OK);
    return w;
  }
  std::unique_ptr<CBubbleGameWnd> StartPuzzle(const std::string& set, int level) {
    auto w = std::make_unique<CBubbleGameWnd>();
    w->SetGameState(CBubbleGameWnd::kStartPuzzle);
    w->SetGameType(CBubbleGameWnd::kPuzzle);
    w->SetPuzzleSet(set);
    w->SetPuzzleLevel(level);
    EXPECT_EQ(w->Create(10001, plat::Rect{0, 0, 480, 640}, &parent_, 0), Z_OK);
    return w;
  }
  // Ticks until the gun is ready to fire (at most a second).
  static void WaitReady(CBubbleGameWnd& w) {
    for (int i = 0; i < 30 && (w.Gun().GetState() != CBubbleGun::kReady || w.IsShotFlying()); ++i) w.Tick(0);
  }
  // Fires by key and ticks until the shot is placed; false when it never is.
  static bool FireAndPlace(CBubbleGameWnd& w) {
    WaitReady(w);
    w.KeyDown(kWndKeyStart, 0);
    if (!w.IsShotFlying()) return false;
    for (int i = 0; i < 300 && w.IsShotFlying(); ++i) w.Tick(0);
    return !w.IsShotFlying();
  }
  std::string SavePath() const { return home_.path() + "/gamestate.ino"; }

  testutil::TempHome home_;
  RecordingParent parent_;
};

TEST_F(GameWndTest, NewClassicGameFollowsItsDifficulty) {
  auto w = Start(CBubbleGameWnd::kStartClassic, "hard_lvl");
  EXPECT_EQ(w->GetGameState(), CBubbleGameWnd::kPlaying);
  EXPECT_EQ(w->GetDifficultyName(), "hard_lvl");
  EXPECT_EQ(w->Field().GetCols(), 10);
  EXPECT_EQ(w->Field().m_nTotalBubbleCount, 5 * 10);
  EXPECT_FALSE(w->Field().IsPuzzle());
  EXPECT_EQ(w->Gun().Queue().size(), 3u);
  EXPECT_EQ(w->GetShootCounter(), 1);
  EXPECT_EQ(CBaseWnd::GetFocusWnd(), w.get());
}

// The counter pushes the field down every "m_nShootsToFieldDown" shots and
// adds a row every "m_nShootsToNewRow", each moving the counter on by one.
TEST_F(GameWndTest, ShotCounterPushesDownAndAddsRows) {
  struct Case {
    int down, row, shots;
    std::vector<int> counters;  // after each placed shot
  };
  const Case cases[] = {
      {10, 15, 20, {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19, 21, 22, 23, 24}},
      // 20 and 40: each multiple of 40 is reached by the push-down first.
      {20, 40, 45, {}},
  };
  for (const Case& c : cases) {
    auto w = Start(CBubbleGameWnd::kStartClassic);
    w->SetShotIntervals(c.down, c.row);
    w->Field().SetRopeTop(100000);  // no loss however far the field comes down
    std::vector<int> seen;
    int previous = w->GetShootCounter();
    for (int i = 0; i < c.shots && w->GetGameState() == CBubbleGameWnd::kPlaying; ++i) {
      ASSERT_TRUE(FireAndPlace(*w)) << i;
      const int now = w->GetShootCounter();
      seen.push_back(now);
      // One for the shot, one more for a push-down, never one for a new row.
      if (c.counters.empty()) {
        EXPECT_TRUE(now == previous + 1 || (now == previous + 2 && (previous + 1) % c.down == 0)) << now;
      }
      previous = now;
    }
    if (!c.counters.empty()) {
      EXPECT_EQ(seen, c.counters);
    }
  }
}

TEST_F(GameWndTest, KeysTurnTheGunWithTurboAndFireOnlyWhenReady) {
  auto w = Start(CBubbleGameWnd::kStartClassic);
  WaitReady(*w);
  w->KeyDown(kWndKeyRight, 0);
  std::vector<int> angles;
  for (int i = 0; i < 14; ++i) {
    w->Tick(0);
    angles.push_back(w->Gun().GetAngle());
  }
  w->KeyUp(kWndKeyRight, 0);
  // 100 on each of the first 11 ticks, then 200, 300, 400 (clamped at 8000).
  const std::vector<int> expected = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1300, 1600, 2000};
  EXPECT_EQ(angles, expected);
  w->Tick(0);
  EXPECT_EQ(w->Gun().GetAngle(), 2000);
  // Firing by key: once, and not again while the shot flies.
  w->KeyDown(kWndKeyA, 0);
  ASSERT_TRUE(w->IsShotFlying());
  const double y = w->Shot().GetY();
  w->KeyDown(kWndKeyA, 0);
  EXPECT_EQ(w->Shot().GetY(), y);
  EXPECT_EQ(w->Gun().GetState(), CBubbleGun::kFiring);
}

TEST_F(GameWndTest, StylusFiresAfterADragFromTheCrossbowButNotFromTheInfoBox) {
  auto w = Start(CBubbleGameWnd::kStartClassic);
  WaitReady(*w);
  const plat::Rect& bow = w->Gun().Config().crossbowRect;
  const plat::Rect& info = w->InfoRect();
  ASSERT_FALSE(info.IsEmpty());
  const ZPoint inInfo{info.left + 2, info.top + 2};
  w->PenDown(inInfo.x, inInfo.y, &inInfo);
  w->PenUp(inInfo.x, inInfo.y, &inInfo);
  EXPECT_FALSE(w->IsShotFlying());
  // A press beside the crossbow, then a release: nothing.
  const ZPoint beside{bow.left - 5, bow.top + 5};
  w->PenDown(beside.x, beside.y, &beside);
  w->PenUp(beside.x, beside.y, &beside);
  EXPECT_FALSE(w->IsShotFlying());
  // On the crossbow, a drag of 10 pixels to the left, a release.
  const ZPoint on{bow.left + bow.Width() / 2, bow.top + 10};
  const ZPoint moved{on.x - 10, on.y};
  w->PenDown(on.x, on.y, &on);
  w->PenMove(moved.x, moved.y, &moved);
  EXPECT_EQ(w->Gun().GetAngle(), -1000);
  w->PenUp(moved.x, moved.y, &moved);
  EXPECT_TRUE(w->IsShotFlying());
  EXPECT_LT(w->Shot().GetDX(), 0);
}

// The about box comes only on a tap in the info rectangle; the game waits
// while it is open, and its OK closes it without a word to the parent (whose
// OK on such a box would end the program).
TEST_F(GameWndTest, TheInfoBoxOpensTheAboutBoxWhoseOkOnlyCloses) {
  CBaseWnd::SetRootWnd(&parent_);
  auto w = Start(CBubbleGameWnd::kStartClassic);
  WaitReady(*w);
  EXPECT_EQ(w->AboutBox(), nullptr) << "not before it is asked for";
  const plat::Rect& info = w->InfoRect();
  const ZPoint inInfo{info.left + 2, info.top + 2};
  w->PenDown(inInfo.x, inInfo.y, &inInfo);
  w->PenUp(inInfo.x, inInfo.y, &inInfo);
  CBaseWnd* box = w->AboutBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->m_nId, CBubbleGameWnd::kAboutBoxId);
  EXPECT_EQ(CBaseWnd::GetModalWnd(), box);
  EXPECT_EQ(static_cast<CMessageBox*>(box)->Text().GetLines().size(), 3u);
  // A second tap opens no second box.
  w->PenDown(inInfo.x, inInfo.y, &inInfo);
  EXPECT_EQ(w->AboutBox(), box);
  // Fired by key, the shot waits in the crossbow's place while the box is up.
  w->KeyDown(kWndKeyStart, 0);
  ASSERT_TRUE(w->IsShotFlying());
  const double y = w->Shot().GetY();
  for (int i = 0; i < 10; ++i) w->Tick(0);
  EXPECT_EQ(w->Shot().GetY(), y);
  parent_.notes.clear();
  box->OnMessage(kWndMsgClick, 0, kMsgBoxOkId);
  CBaseWnd::FlushDeferredDeletes();
  EXPECT_EQ(w->AboutBox(), nullptr);
  EXPECT_TRUE(parent_.notes.empty());
  w->Tick(0);
  EXPECT_NE(w->Shot().GetY(), y) << "the game goes on";
}

// The lowest bubbles on the rope: the loss is told 40 ticks later, while the
// screen darkens 17 at a time up to 150.
TEST_F(GameWndTest, LossCountsDownAndFades) {
  auto w = Start(CBubbleGameWnd::kStartClassic);
  w->Field().SetRopeTop(0);
  CImageSurface frame(480, 640);
  std::vector<uint32_t> opacity;
  int notifiedAt = -1;
  for (int t = 1; t <= 45 && notifiedAt < 0; ++t) {
    w->Tick(0);
    opacity.push_back(w->GetFadeOpacity());
    w->DrawOverlay(frame, 0, 0, 0);
    if (!parent_.notes.empty()) notifiedAt = t;
  }
  EXPECT_EQ(w->GetGameState(), CBubbleGameWnd::kLost);
  EXPECT_EQ(notifiedAt, 40);
  ASSERT_GE(opacity.size(), 11u);
  const std::vector<uint32_t> first(opacity.begin(), opacity.begin() + 11);
  EXPECT_EQ(first, (std::vector<uint32_t>{0, 17, 34, 51, 68, 85, 102, 119, 136, 150, 150}));
  EXPECT_EQ(parent_.notes[0].type, CBubbleGameWnd::kNotifyLost);
  // Lost: the stylus does nothing.
  const ZPoint p{240, 540};
  EXPECT_EQ(w->PenDown(240, 540, &p), 0);
  w->PenUp(240, 540, &p);
  EXPECT_FALSE(w->IsShotFlying());
}

TEST_F(GameWndTest, ClearedFieldsTellTheirKind) {
  auto classic = Start(CBubbleGameWnd::kStartClassic);
  classic->Field().m_nTotalBubbleCount = 0;
  classic->Tick(0);
  EXPECT_EQ(classic->GetGameState(), CBubbleGameWnd::kCleared);
  ASSERT_EQ(parent_.notes.size(), 1u);
  EXPECT_EQ(parent_.notes[0].type, CBubbleGameWnd::kNotifyClassicCleared);
  parent_.notes.clear();
  auto puzzle = StartPuzzle("easy_puzzle", 0);
  puzzle->Field().m_nTotalBubbleCount = 0;
  puzzle->Tick(0);
  ASSERT_EQ(parent_.notes.size(), 1u);
  EXPECT_EQ(parent_.notes[0].type, CBubbleGameWnd::kNotifyPuzzleCleared);
}

TEST_F(GameWndTest, PuzzleLevelStartsWithItsAmmoAndNoNewRows) {
  auto w = StartPuzzle("medium_puzzle", 2);
  EXPECT_EQ(w->GetGameType(), CBubbleGameWnd::kPuzzle);
  EXPECT_TRUE(w->Field().IsPuzzle());
  EXPECT_EQ(w->Settings().m_nShootsToNewRow, 30000);
  EXPECT_EQ(w->Settings().m_nMaxAmmoBomb, 0);
  EXPECT_GT(w->Field().m_nTotalBubbleCount, 0);
}

// A start that cannot load falls back to a classic game of the fallback
// difficulty, with nothing left of the failed start.
TEST_F(GameWndTest, FailedStartsFallBackToAClassicGame) {
  auto noSave = Start(CBubbleGameWnd::kStartContinue, nullptr);
  EXPECT_EQ(noSave->GetGameType(), CBubbleGameWnd::kClassic);
  EXPECT_EQ(noSave->GetDifficultyName(), "easy_lvl");
  EXPECT_EQ(noSave->Field().m_nTotalBubbleCount, 3 * 10);
  auto noLevel = StartPuzzle("easy_puzzle", 999);
  EXPECT_EQ(noLevel->GetGameType(), CBubbleGameWnd::kClassic);
  EXPECT_FALSE(noLevel->Field().IsPuzzle());
  EXPECT_EQ(noLevel->Settings().m_nShootsToNewRow, 40);
  // A damaged save.
  noLevel.reset();
  std::ofstream(SavePath()) << "garbage";
  auto damaged = Start(CBubbleGameWnd::kStartContinue);
  EXPECT_EQ(damaged->Field().m_nTotalBubbleCount, 3 * 10);
}

// A game left and continued keeps its field, gun queue and score, and only
// the points scored after continuing are reported.
TEST_F(GameWndTest, SavedGameResumesAndReportsOnlyNewPoints) {
  int score = 0;
  std::vector<int> queue;
  int gunBubble = 0, total = 0, counter = 0;
  {
    auto w = Start(CBubbleGameWnd::kStartClassic, "medium_lvl");
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(FireAndPlace(*w));
    WaitReady(*w);
    for (int i = 0; i < 200; ++i) w->Tick(0);  // let the wheel and the effects settle
    score = w->GetScore();
    gunBubble = w->Gun().GunBubble().GetIndex();
    for (const CBubble& b : w->Gun().Queue()) queue.push_back(b.GetIndex());
    total = w->Field().m_nTotalBubbleCount;
    counter = w->GetShootCounter();
  }
  CInoFile report;
  report.SetScramble(1);
  const std::string reportPath = home_.path() + "/PlugInData.ino";
  if (score > 0) {
    ASSERT_GE(report.LoadFile(plat::Utf8ToUtf16(reportPath).c_str()), 0);
    const CInoSection* s = report.FindSection("ZephPlugInInfo");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->FindValue("plugin_name"), "Orbello");
    EXPECT_STREQ(s->FindValue("1_res_name"), "water");
    EXPECT_EQ(s->GetInt("1_res_add", 0), score);
    ASSERT_TRUE(plat::DeleteFile(reportPath));
  }
  ASSERT_TRUE(plat::FileExists(SavePath()));
  {
    auto w = Start(CBubbleGameWnd::kStartContinue, nullptr);
    EXPECT_EQ(w->GetDifficultyName(), "medium_lvl");
    EXPECT_EQ(w->GetScore(), score);
    EXPECT_EQ(w->GetStartScore(), score);
    EXPECT_EQ(w->Field().m_nTotalBubbleCount, total);
    EXPECT_EQ(w->GetShootCounter(), counter);
    EXPECT_EQ(w->Settings().m_nShootsToFieldDown, 14);
    // The crossbow's bubble and the queue come back in order (the loaded
    // bubble rolls into the crossbow as the game resumes).
    EXPECT_EQ(w->Gun().GunBubble().GetIndex(), gunBubble);
    ASSERT_GE(w->Gun().Queue().size(), queue.size());
    for (size_t i = 0; i < queue.size(); ++i) EXPECT_EQ(w->Gun().Queue()[i].GetIndex(), queue[i]) << i;
    // Nothing new scored: no report.
  }
  EXPECT_FALSE(plat::FileExists(reportPath));
  // A game that is over leaves no saved game.
  {
    auto w = Start(CBubbleGameWnd::kStartContinue, nullptr);
    w->SetGameOver();
  }
  EXPECT_FALSE(plat::FileExists(SavePath()));
}

TEST_F(GameWndTest, MenuButtonAsksForTheMenu) {
  auto w = Start(CBubbleGameWnd::kStartClassic);
  w->OnMessage(kWndMsgPressed, 0, CBubbleGameWnd::kMenuButtonId);
  ASSERT_EQ(parent_.notes.size(), 1u);
  EXPECT_EQ(parent_.notes[0].type, CBubbleGameWnd::kNotifyMenu);
  // The button itself is there, from its section.
  EXPECT_NE(CBaseWnd::FindChildById(w.get(), CBubbleGameWnd::kMenuButtonId), nullptr);
}

TEST_F(GameWndTest, AFrameDraws) {
  auto w = Start(CBubbleGameWnd::kStartClassic);
  CImageSurface frame(480, 640);
  for (int i = 0; i < 5; ++i) {
    w->Tick(0);
    EXPECT_EQ(w->Draw(frame, 0, 0, 0), Z_OK);
  }
  // The crossbow stands at the gun centre.
  EXPECT_NE(frame.GetPixel(w->Gun().Config().gunCenterX, w->Gun().Config().gunCenterY - 20), 0);
}

}  // namespace
