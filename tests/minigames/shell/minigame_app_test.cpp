// The mini-game application without its message loop, on the territory
// game's packages of the build: the root window's result codes (a code
// nobody handles stays, a settings reset rebuilds the root and clears the
// code on the new one, a save writes the file, quit ends the run) and the
// order at exit.
#include "minigames/shell/minigame_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "suite/game_services.h"
#include "tests/framework/app/null_app_drivers.h"
#include "tests/island/core/temp_home.h"

namespace {

const CMiniGameInfo kInfo = {
    u"Mini Test",  u"MiniTest", "tessel", u"SOFTWARE\\Varnholt\\Tessel VGA", u"Mini Error", 240, 320, 480, 640,
    {DescStoreId::kGui, DescStoreId::kGame, DescStoreId::kSound}, {DescStoreId::kGui, DescStoreId::kGame},
    MiniGameSettings::kScrambled, true, true, true, 10001};

// A root window that leaves the code it is given after each tick, counts
// its instances and writes into the settings document when it goes.
class CodeWnd : public CBaseWnd {
 public:
  explicit CodeWnd(int* alive) : m_pAlive(alive) { ++*m_pAlive; }
  ~CodeWnd() override {
    --*m_pAlive;
    if (CInoSection* main = UserStore().FindSection("main")) main->SetValue("root_gone", "1");
  }
  ZRESULT Tick(uint32_t) override {
    m_nPendingCommand = next;
    return 0;
  }
  int32_t next = 16;

 private:
  int* m_pAlive;
};

class TestApp : public CMiniGameApp {
 public:
  TestApp(const CAppConfig& config, const CSoundConfig& sound) : CMiniGameApp(kInfo, config, sound) {}
  int made = 0;
  int alive = 0;
  CodeWnd* Root() const { return static_cast<CodeWnd*>(GetRootWindow()); }

 protected:
  CBaseWnd* NewRootWindow(const plat::Rect& screen) override {
    ++made;
    auto* root = new CodeWnd(&alive);
    root->Create(kInfo.rootWindowId, screen, nullptr, 0);
    return root;
  }
};

class MiniGameApp : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZEPH_DATA_DIR", ZEPH_BINARY_DIR "/data", 1);
    InstallNullAppDrivers();
    CAppConfig config;
    CSoundConfig sound;
    FillMiniGameConfig(kInfo, false, config, sound);
    app_ = std::make_unique<TestApp>(config, sound);
    ASSERT_EQ(app_->OnPreInit(), 0);
    ASSERT_EQ(app_->OpenDisplay(), 0);
    ASSERT_EQ(app_->OnInit(), 0);
    ASSERT_EQ(app_->CreateSurfaces(app_->GetDisplay(), 1), 0);
  }
  void TearDown() override {
    app_.reset();
    CBaseWnd::FlushDeferredDeletes();
    SetAppDrivers(CAppDrivers{});
    ResetAllStores();
    g_ResPackList.RemoveAll();
    unsetenv("ZEPH_DATA_DIR");
  }
  // One tick of the root leaving `code`, offered as the game thread does.
  void Leave(int32_t code) {
    app_->Root()->next = code;
    app_->OnTick(0);
  }

  island_test::TempHome home_;
  std::unique_ptr<TestApp> app_;
};

TEST_F(MiniGameApp, StartsOnItsRootWindowAtTheSecondDisplaySize) {
  EXPECT_EQ(app_->GetState(), kMiniGameStateRoot);
  EXPECT_EQ(app_->GetCurrentWindow(), app_->GetRootWindow());
  EXPECT_EQ(app_->made, 1);
  EXPECT_EQ(app_->ScreenRect().right, 480);
  EXPECT_EQ(app_->ScreenRect().bottom, 640);
  EXPECT_GT(GuiStore().GetSectionCount(), 0);
  EXPECT_GT(GameStore().GetSectionCount(), 0);
  EXPECT_GT(SoundStore().GetSectionCount(), 0);
  EXPECT_EQ(app_->GetSettingsPath().ToUtf8(), home_.path() + "/tessel/Settings.ino");
}

TEST_F(MiniGameApp, ACodeNobodyHandlesStaysAndIsOfferedAgain) {
  Leave(16);
  EXPECT_EQ(app_->Root()->m_nPendingCommand, 16);
  app_->Root()->next = 0;  // the window asks nothing new; the draw offers 16 again
  app_->Root()->m_nPendingCommand = 16;
  app_->RenderFrame(app_->GetBackBuffer(), 0);
  EXPECT_EQ(app_->Root()->m_nPendingCommand, 16);
  EXPECT_EQ(app_->GetState(), kMiniGameStateRoot);
}

TEST_F(MiniGameApp, ASettingsResetRebuildsTheRootOnAFreshFile) {
  CodeWnd* first = app_->Root();
  UserStore().FindSection("main")->SetValue("kept", "1");
  ASSERT_EQ(UserStore().SaveDocument(app_->GetSettingsDocument(), app_->GetSettingsPath().c_str()), 1);
  Leave(kMiniGameResetSettings);
  // The window that asked is gone; its successor holds no code.
  EXPECT_EQ(app_->made, 2);
  EXPECT_EQ(app_->alive, 1);
  ASSERT_NE(app_->Root(), nullptr);
  EXPECT_NE(app_->Root(), first);
  EXPECT_EQ(app_->GetCurrentWindow(), app_->Root());
  EXPECT_EQ(app_->Root()->m_nPendingCommand, 0);
  CInoFile file;
  file.SetScramble(1);
  ASSERT_GE(file.LoadFile(app_->GetSettingsPath().c_str()), 0);
  ASSERT_NE(file.FindSection("main"), nullptr);
  EXPECT_EQ(file.FindSection("main")->FindValue("kept"), nullptr);
}

TEST_F(MiniGameApp, SaveWritesTheFileAndQuitEndsTheRunAfterTheWindowsGo) {
  UserStore().FindSection("main")->SetValue("saved", "1");
  Leave(kMiniGameSave);
  EXPECT_EQ(app_->Root()->m_nPendingCommand, 0);
  app_->WaitForSettingsSave();  // written off the tick
  {
    CInoFile file;
    file.SetScramble(1);
    ASSERT_GE(file.LoadFile(app_->GetSettingsPath().c_str()), 0);
    EXPECT_STREQ(file.FindSection("main")->FindValue("saved"), "1");
  }
  Leave(kMiniGameExit);
  EXPECT_EQ(app_->GetState(), kMiniGameStateExit);
  EXPECT_TRUE(app_->IsQuitting());
  // At exit the root goes first, then the file is written: what its
  // destructor wrote is in the file.
  ASSERT_EQ(app_->OnExit(), 0);
  EXPECT_EQ(app_->alive, 0);
  CInoFile file;
  file.SetScramble(1);
  ASSERT_GE(file.LoadFile(app_->GetSettingsPath().c_str()), 0);
  EXPECT_STREQ(file.FindSection("main")->FindValue("root_gone"), "1");
}

TEST(MiniGameCommandLine, OnlyTheWholeSwitchCounts) {
  struct Case {
    std::vector<const char*> args;
    bool noCloseFs;
  } cases[] = {
      {{"tessel", "/NoCloseFS"}, true},
      {{"tessel", "--video=null", "/NoCloseFS", "--script=x"}, true},
      {{"tessel"}, false},
      {{"tessel", "/nocloseFS"}, false},
      {{"tessel", "/NoCloseFS", "x"}, false},
      {{"tessel", "/NoCloseFS x"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNoCloseFsCommandLine(static_cast<int>(c.args.size()), c.args.data()), c.noCloseFs)
        << c.args.size();
    CAppConfig config;
    CSoundConfig sound;
    FillMiniGameConfig(kInfo, c.noCloseFs, config, sound);
    EXPECT_EQ(config.modeWord, c.noCloseFs ? 0x101u : 1u);
  }
}

}  // namespace
