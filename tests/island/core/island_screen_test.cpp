// The island screen on the shipped data: its cadences (clock, autosave),
// fast play, the released flag, the screen-saver clock and the to-game
// button.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "framework/core/data_seed.h"
#include "framework/core/package_loader.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "island/core/island_screen.h"
#include "island/core/island_world.h"
#include "island/windows/earn_wnd.h"
#include "temp_home.h"

namespace {

// A fake system clock in whole seconds. TickOnce adds one second each tick, so the screen's
// cadences depend only on the number of ticks.
uint32_t g_nSystemSeconds = 1000;
uint32_t FakeSystemSeconds() { return g_nSystemSeconds; }

// A screen that records the rates it asks the application for.
class RatesScreen : public CIslandScreen {
 public:
  // Each SetRates call, in order, as a (frame rate, tick rate) pair.
  std::vector<std::pair<uint32_t, uint32_t>> rates;
  // The value MeasureTickRate returns; tests change it to steer fast play.
  float measured = 30.0f;

 protected:
  void SetRates(uint32_t frameRate, uint32_t tickRate) override { rates.emplace_back(frameRate, tickRate); }
  float MeasureTickRate() override { return measured; }
  bool OnExternalPower() override { return false; }
};

// A child that counts the surface messages it gets.
class CountingChild : public CBaseWnd {
 public:
  // Counts release and restore messages and then passes every message on to the base handler.
  intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
    if (type == kWndMsgReleaseSurfaces) ++released;
    if (type == kWndMsgRestoreSurfaces) ++restored;
    return CBaseWnd::OnMessage(type, p, a);
  }
  int released = 0, restored = 0;
};

class IslandScreen : public ::testing::Test {
 protected:
  // The window pack list is pointed at the loaded packages so the screen's windows can find their
  // resources. The user document gets a game_physics section and an empty world_save section. The
  // fake seconds source is installed before the clock loads from game_physics.
  void SetUp() override {
    setenv("ZEPH_DATA_DIR", ZEPH_BINARY_DIR "/data", 1);
    ASSERT_EQ(SeedDataRegistry().result, Z_OK);
    LoadRegisteredPackages(kIslandMainKey);
    g_pWndPackList = &g_ResPackList;
    UserStore().SetScramble(1);
    ASSERT_GE(UserStore().NewDocument(1), 0);
    UserStore().AddSection(0, "game_physics", 256);
    // A new game's file has its world_save (empty).
    UserStore().AddSection(0, "world_save", 256);
    g_nSystemSeconds = 1000;
    CGameClock::SetSystemSecondsSource(FakeSystemSeconds);
    g_GameClock.Load(UserStore().FindSection("game_physics"));
  }
  // The screen is destroyed and deferred window deletes are flushed before the stores are reset.
  // Fast play and saver mode are globals, so they are put back here.
  void TearDown() override {
    screen_.reset();
    CBaseWnd::FlushDeferredDeletes();
    CGameClock::SetSystemSecondsSource(nullptr);
    g_GameClock.SetFastPlay(false);
    g_nScreenSaverMode = 0;
    ResetAllStores();
    g_ResPackList.RemoveAll();
    g_pWndPackList = nullptr;
    unsetenv("ZEPH_DATA_DIR");
  }
  // The global saver mode is set before Create; tests pass 0 for play and 1 or 2 for the two saver
  // modes.
  void Make(int saverMode = 0) {
    g_nScreenSaverMode = saverMode;
    screen_ = std::make_unique<RatesScreen>();
    ASSERT_EQ(screen_->Create(kIslandScreenId, plat::Rect{0, 0, 480, 640}, nullptr, 0), 0);
  }
  void TickOnce() {
    ++g_nSystemSeconds;
    screen_->Tick(0);
  }

  island_test::TempHome home_;
  std::unique_ptr<RatesScreen> screen_;
};

// The clock does not move in the first 30 ticks and moves by 120 on the 31st. After 601 ticks it
// has made 19 steps (19 × 31 = 589 ≤ 601 < 620), so it stands at start + 19 × 120 = start + 2280.
TEST_F(IslandScreen, TheClockStepsEvery31TicksAndTheAutosaveComesAtTick601) {
  Make();
  ASSERT_EQ(CBaseWnd::GetRootWnd(), screen_.get());
  EXPECT_EQ(CBaseWnd::GetFocusWnd(), &screen_->GetWorld());
  const uint32_t start = g_GameClock.GetGameTime();
  for (int i = 0; i < 30; ++i) TickOnce();
  EXPECT_EQ(g_GameClock.GetGameTime(), start);
  TickOnce();
  EXPECT_EQ(g_GameClock.GetGameTime(), start + 120);
  for (int i = 31; i < 600; ++i) TickOnce();
  EXPECT_NE(screen_->m_nPendingCommand, kCmdSaveSettings);
  // Until the autosave, world_save is still the empty section from SetUp.
  EXPECT_EQ(UserStore().FindSection("world_save")->FindValue("item_count"), nullptr);
  TickOnce();  // the 601st
  EXPECT_EQ(screen_->m_nPendingCommand, kCmdSaveSettings);
  ASSERT_NE(UserStore().FindSection("world_save"), nullptr);
  EXPECT_NE(UserStore().FindSection("world_save")->FindValue("item_count"), nullptr);
  EXPECT_EQ(g_GameClock.GetGameTime(), start + 19 * 120);
}

// A store without its world_save is not an island: the empty world made
// from it must never be saved over the player's file.
TEST_F(IslandScreen, AWorldThatDidNotLoadIsNeverSaved) {
  UserStore().DeleteSection(UserStore().FindSectionIndex("world_save"));
  Make();
  for (int i = 0; i < 601; ++i) TickOnce();
  // A nonzero SaveWorld result means it refused; the deleted world_save section must stay absent
  // after 601 ticks and the explicit save.
  EXPECT_NE(screen_->SaveWorld(), 0);
  EXPECT_EQ(UserStore().FindSection("world_save"), nullptr);
}

// In saver mode 1 the autosave command is still issued, but no world is written into world_save,
// and the world takes no input.
TEST_F(IslandScreen, InTheFirstSaverModeTheAutosaveWritesNoWorld) {
  Make(1);
  for (int i = 0; i < 601; ++i) TickOnce();
  EXPECT_EQ(screen_->m_nPendingCommand, kCmdSaveSettings);
  const CInoSection* save = UserStore().FindSection("world_save");
  EXPECT_TRUE(save == nullptr || save->FindValue("item_count") == nullptr);
  EXPECT_EQ(screen_->GetWorld().m_bInputEnabled, 0);
}

// Over five ticks only two rate changes are recorded: (2, 210) when fast play starts and (30, 30)
// when it stops. In between, the speed percent follows the measured tick rate: 200 at 60, and 400
// at 0.
TEST_F(IslandScreen, FastPlaySwitchesTheRatesAndRestoresThem) {
  Make();
  g_GameClock.SetFastPlay(true);
  TickOnce();
  screen_->measured = 60.0f;
  TickOnce();
  EXPECT_EQ(g_GameClock.GetSpeedPercent(), 200);
  screen_->measured = 0.0f;
  TickOnce();
  EXPECT_EQ(g_GameClock.GetSpeedPercent(), 400);
  g_GameClock.SetFastPlay(false);
  TickOnce();
  TickOnce();
  ASSERT_EQ(screen_->rates.size(), 2u);
  EXPECT_EQ(screen_->rates[0], std::make_pair(2u, 210u));
  EXPECT_EQ(screen_->rates[1], std::make_pair(30u, 30u));
  EXPECT_EQ(g_GameClock.GetSpeedPercent(), 100);
  EXPECT_FALSE(screen_->IsFastPlay());
}

// The first broadcast reaches the child. The direct second release returns kWndSkipChildren, and
// the third broadcast does not reach the child, so it counts 1. Restore likewise reaches it once
// over two broadcasts.
TEST_F(IslandScreen, ASecondReleaseStopsAtTheScreen) {
  Make();
  CountingChild child;
  child.Create(77, plat::Rect{0, 0, 10, 10}, screen_.get(), 0);
  CBaseWnd::BroadcastAll(kWndMsgReleaseSurfaces, 0, 0);
  EXPECT_EQ(screen_->OnMessage(kWndMsgReleaseSurfaces, 0, 0), kWndSkipChildren);
  CBaseWnd::BroadcastAll(kWndMsgReleaseSurfaces, 0, 0);
  EXPECT_EQ(child.released, 1);
  CBaseWnd::BroadcastAll(kWndMsgRestoreSurfaces, 0, 0);
  CBaseWnd::BroadcastAll(kWndMsgRestoreSurfaces, 0, 0);
  EXPECT_EQ(child.restored, 1);
}

// Two FormatClockText calls in a row give texts of the same length, and exactly one of them has a
// colon. In saver mode 1 a tap sets the quit command. DrawOverlay paints the clock plate near the
// bottom centre at (240, 630) and leaves the top-left corner at (10, 10) unpainted.
TEST_F(IslandScreen, TheSaverClockBlinksAndATapQuits) {
  Make(1);
  ASSERT_NE(screen_->GetClockFont(), nullptr) << "time_clock_skin";
  screen_->FormatClockText();
  const std::u16string a(screen_->GetClockText().c_str());
  screen_->FormatClockText();
  const std::u16string b(screen_->GetClockText().c_str());
  EXPECT_NE(a.find(u':') == std::u16string::npos, b.find(u':') == std::u16string::npos) << "one of two has the colon";
  EXPECT_EQ(a.size(), b.size());
  screen_->PenDown(10, 10, nullptr);
  EXPECT_EQ(screen_->m_nPendingCommand, kCmdQuitGame);
  plat::Surface frame(480, 640);
  frame.Fill(0);
  screen_->DrawOverlay(frame, 0, 0, 0);
  EXPECT_NE(frame.GetPixel(240, 630), 0) << "the clock plate at the bottom centre";
  EXPECT_EQ(frame.GetPixel(10, 10), 0);
}

// In saver mode 2 the to-game button shows after one tick, while the world ignores input and both
// bars are hidden. A click sets saver mode 0, turns on input, shows the bars, hides the button
// within three ticks and stops a tap from quitting.
TEST_F(IslandScreen, TheToGameButtonTurnsTheLivingSaverIntoPlayOnce) {
  Make(2);
  CImageButton& toGame = screen_->GetToGameButton();
  ASSERT_EQ(toGame.m_pParent, screen_.get());
  TickOnce();
  EXPECT_EQ(toGame.m_bVisible, 1);
  EXPECT_EQ(screen_->GetWorld().m_bInputEnabled, 0);
  EXPECT_EQ(screen_->GetClockMenu().m_bVisible, 0);
  EXPECT_EQ(screen_->GetResourcesMenu().m_bVisible, 0);
  screen_->OnMessage(kWndMsgClick, reinterpret_cast<intptr_t>(&toGame), kToGameButtonId);
  EXPECT_EQ(g_nScreenSaverMode, 0);
  EXPECT_EQ(screen_->GetWorld().m_bInputEnabled, 1);
  EXPECT_EQ(screen_->GetClockMenu().m_bVisible, 1);
  EXPECT_EQ(screen_->GetResourcesMenu().m_bVisible, 1);
  for (int i = 0; i < 3; ++i) TickOnce();
  EXPECT_EQ(toGame.m_bVisible, 0);
  screen_->PenDown(10, 10, nullptr);
  EXPECT_NE(screen_->m_nPendingCommand, kCmdQuitGame) << "a tap no longer quits";
}

// The main menu is found by its id under the screen. It is hidden in saver mode 2 and shown after
// the to-game click. WM_EARN_RESOURCE carries the resource pointer in p and opens the games page
// with an earn window for that resource.
TEST_F(IslandScreen, TheMainMenuIsInItsSlotAndHiddenOnlyWhileTheSaverRuns) {
  Make(2);
  CMenuMain& menu = screen_->GetMainMenu();
  EXPECT_EQ(CBaseWnd::FindChildById(screen_.get(), kMainMenuId), &menu);
  EXPECT_EQ(menu.m_bVisible, 0);
  // The games page lists the world's goods that the games earn.
  EXPECT_EQ(menu.GamesPage().GetEntries().size(), 3u);
  screen_->OnMessage(kWndMsgClick, reinterpret_cast<intptr_t>(&screen_->GetToGameButton()), kToGameButtonId);
  EXPECT_EQ(menu.m_bVisible, 1);
  // An earn request of another window reaches the menu through the screen.
  CResource* wood = screen_->GetWorld().GetResources().FindByName("wood");
  screen_->OnMessage(WM_EARN_RESOURCE, reinterpret_cast<intptr_t>(wood), 0);
  EXPECT_EQ(menu.GamesPage().m_bVisible, 1);
  ASSERT_NE(menu.GamesPage().GetEarnWnd(), nullptr);
  EXPECT_EQ(menu.GamesPage().GetEarnWnd()->GetResource(), wood);
}

// In play mode the to-game button has no parent. An exit click with a zero window pointer and the
// exit button's id sets the quit command.
TEST_F(IslandScreen, TheExitButtonQuitsAndThereIsNoToGameButtonInPlay) {
  Make();
  // The bars are there in play, the counters laid out over the world's goods.
  ASSERT_EQ(screen_->GetClockMenu().m_pParent, screen_.get());
  EXPECT_EQ(screen_->GetClockMenu().m_nId, kClockMenuId);
  EXPECT_EQ(screen_->GetResourcesMenu().m_nId, kResourcesMenuId);
  ASSERT_GT(screen_->GetWorld().GetResources().GetCount(), 0);
  EXPECT_FALSE(screen_->GetWorld().GetResources().GetAt(0)->layout.press.IsEmpty());
  EXPECT_EQ(screen_->GetToGameButton().m_pParent, nullptr);
  ASSERT_EQ(screen_->GetExitButton().m_pParent, screen_.get());
  screen_->OnMessage(kWndMsgClick, 0, kExitButtonId);
  EXPECT_EQ(screen_->m_nPendingCommand, kCmdQuitGame);
}

}  // namespace

namespace {

// Without a window pack list Create fails with ZE_RESNOTREADY. Destroying the half-built screen
// must leave the saved item_count of 5 unchanged.
TEST_F(IslandScreen, AScreenThatCouldNotBeBuiltLeavesTheSavedIslandAlone) {
  UserStore().AddSection(0, "world_save", 256);
  UserStore().FindSection("world_save")->SetInt("item_count", 5);
  g_pWndPackList = nullptr;
  screen_ = std::make_unique<RatesScreen>();
  EXPECT_EQ(screen_->Create(kIslandScreenId, plat::Rect{0, 0, 480, 640}, nullptr, 0), ZE_RESNOTREADY);
  screen_.reset();
  EXPECT_EQ(UserStore().FindSection("world_save")->GetInt("item_count", 0), 5);
}

// A score font that cannot be made is freed, not left behind (the sanitizer
// build's leak check fails the suite otherwise). A suite of its own: the
// font, once made, lives for the process.
TEST(ScoreFont, OneThatCannotBeMadeIsNotLeaked) {
  // This test has no fixture, so it does its own data setup and teardown.
  island_test::TempHome home;
  setenv("ZEPH_DATA_DIR", ZEPH_BINARY_DIR "/data", 1);
  ASSERT_EQ(SeedDataRegistry().result, Z_OK);
  LoadRegisteredPackages(kIslandMainKey);
  g_pWndPackList = &g_ResPackList;
  // The shipped font's section gives way to one naming no image.
  GuiStore().DeleteSection(GuiStore().FindSectionIndex("add_scores_font"));
  // The replacement section goes into a new document of the GUI store.
  const int doc = GuiStore().NewDocument(0);
  CInoSection* broken = GuiStore().GetSection(GuiStore().AddSection(doc, "add_scores_font", 64));
  ASSERT_NE(broken, nullptr);
  broken->SetUInt("text_font", 0x7FFFFFF0u);
  {
    // The braces destroy the world before deferred deletes are flushed and the stores are reset.
    CIslandWorld world;
    world.Create(1, plat::Rect{0, 0, 480, 640}, nullptr, 0);
    EXPECT_EQ(GetScoreFont(), nullptr);
  }
  CBaseWnd::FlushDeferredDeletes();
  ResetAllStores();
  g_ResPackList.RemoveAll();
  g_pWndPackList = nullptr;
  unsetenv("ZEPH_DATA_DIR");
}

}  // namespace
