// The island application without its message loop: the settings file of a
// new game, the screen states and their commands, the loader thread, the
// screen-saver mode's keys and saves, and the mini-game command's paths.
// The stores come from the data packages of the build.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/registry_key.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/ui/message_box.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "island/core/island_app.h"
#include "island/windows/game_over_wnd.h"
#include "platform/null/null_drivers.h"
#include "platform/null/null_speaker.h"
#include "platform/system/notices.h"
#include "platform/system/text.h"
#include "support/wait.h"
#include "temp_home.h"
#include "tests/framework/app/null_app_drivers.h"

namespace {

// A screen that records the keys it gets.
class RecordingScreen : public CBaseWnd {
 public:
  int32_t KeyDown(int32_t code, uint32_t raw) override {
    keys.push_back(raw);
    return CBaseWnd::KeyDown(code, raw);
  }
  std::vector<uint32_t> keys;
};

// An intro that asks to play at its first tick (from the game thread).
class PlayingIntro : public CBaseWnd {
 public:
  ZRESULT Tick(uint32_t) override {
    if (!asked) m_nPendingCommand = kCmdPlay;
    asked = true;
    return 0;
  }
  bool asked = false;
};

// An island screen that counts its ticks (the count outlives the screen).
class CountingIsland : public CIslandScreen {
 public:
  explicit CountingIsland(std::atomic<int>* ticks) : m_pTicks(ticks) {}
  ZRESULT Tick(uint32_t flags) override {
    ++*m_pTicks;
    return CIslandScreen::Tick(flags);
  }

 private:
  std::atomic<int>* m_pTicks;
};

class TestIslandApp : public CIslandApp {
 public:
  using CIslandApp::CIslandApp;
  using CIslandApp::AutosaveSettings;
  bool withIntro = true;
  bool introPlays = false;
  int introsMade = 0;
  int islandScreensMade = 0;
  int holdWhileBuilding = -1;
  std::atomic<int> islandTicks{0};
  int32_t childCode = 0;
  std::vector<std::string> launched;

 protected:
  CBaseWnd* NewIntroScreen() override {
    if (!withIntro) return nullptr;
    ++introsMade;
    if (introPlays) return new PlayingIntro;
    return new RecordingScreen;
  }
  CIslandScreen* NewIslandScreen() override {
    ++islandScreensMade;
    holdWhileBuilding = GetSuspendCount();
    return new CountingIsland(&islandTicks);
  }
  int32_t RunMiniGameProcess(const CWideString& path) override {
    launched.push_back(path.ToUtf8());
    return childCode;
  }
};

class IslandApp : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZEPH_DATA_DIR", ZEPH_BINARY_DIR "/data", 1);
    InstallNullAppDrivers(&speaker_);
  }
  void TearDown() override {
    app_.reset();
    CBaseWnd::FlushDeferredDeletes();
    SetAppDrivers(CAppDrivers{});
    ResetAllStores();
    // The game music keeps the package of its piece: point it at an id no
    // package holds before the packages go.
    g_GameMusic.UnloadMusic(true);
    g_GameMusic.LoadMusic(0xFFFFFFF0u, true);
    g_ResPackList.RemoveAll();
    g_nScreenSaverMode = 0;
    unsetenv("ZEPH_DATA_DIR");
  }

  CAppConfig Config() {
    CAppConfig c;
    c.instance = 1;
    c.title = u"Island Test";
    c.className = u"IslandTestClass";
    return c;
  }

  // Pre-initialises (packages, settings), opens the display and the speaker
  // and makes the surfaces: the state machine starts.
  void Start(bool withIntro = true, plat::SafeSaveHooks saveHooks = plat::SafeSaveHooks()) {
    app_ = std::make_unique<TestIslandApp>(Config(), CSoundConfig{}, std::move(saveHooks));
    app_->withIntro = withIntro;
    ASSERT_EQ(app_->OnPreInit(), 0);
    ASSERT_EQ(app_->OpenDisplay(), 0);
    ASSERT_EQ(app_->OnInit(), 0);
    ASSERT_EQ(app_->CreateSurfaces(app_->GetDisplay(), 1), 0);
  }

  // Draws frames until the loader has installed the island screen (a minute
  // at most: a bound for a broken run, not a measure of speed).
  void WaitForGame() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (app_->GetState() != kStateGame && std::chrono::steady_clock::now() < until) {
      app_->RenderFrame(app_->GetBackBuffer(), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(app_->GetState(), kStateGame);
    app_->JoinLoader();
  }

  island_test::TempHome home_;
  plat::NullSpeaker* speaker_ = nullptr;
  std::unique_ptr<TestIslandApp> app_;
};

std::unique_ptr<CInoFile> LoadSettings(const CWideString& path) {
  auto f = std::make_unique<CInoFile>();
  f->SetScramble(1);
  f->LoadFile(path.c_str());
  return f;
}

TEST_F(IslandApp, FirstStartWritesANewGameAndShowsTheIntro) {
  Start();
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  EXPECT_EQ(key.GetDWord(u"game_num", REG_DWORD_NO_DEFAULT), 1u);
  CWideString path, guid;
  key.GetString(path, u"UserSettings", nullptr);
  EXPECT_TRUE(path == app_->GetSettingsPath());
  key.GetString(guid, u"guid", nullptr);
  EXPECT_EQ(guid.GetLength(), 38);

  CInoFile settings;
  settings.SetScramble(1);
  ASSERT_GE(settings.LoadFile(path.c_str()), 0);
  ASSERT_EQ(settings.GetSectionCount(), 13);
  EXPECT_STREQ(settings.GetSection(0)->GetName(), "main");
  for (int i = 0; i < 12; ++i) EXPECT_STREQ(settings.GetSection(i + 1)->GetName(), kSettingsSections[i]);
  CInoSection* main = settings.GetSection(0);
  EXPECT_STREQ(main->FindValue("island_name"), "Island");
  EXPECT_EQ(std::string(main->FindValue("island_id")), guid.ToUtf8());
  EXPECT_EQ(std::string(main->FindValue("start_time")).size(), 19u);  // dd.MM.yyyy HH:mm:ss
  EXPECT_TRUE(std::filesystem::is_directory(home_.path() + "/zephyrholms/Data"));

  // No saved time: the intro, with the sounds paused.
  EXPECT_EQ(app_->GetState(), kStateIntro);
  EXPECT_EQ(app_->introsMade, 1);
  EXPECT_EQ(speaker_->count("pauseSounds"), 1u);
}

TEST_F(IslandApp, TheIslandIdFollowsACompletedIsland) {
  struct Case {
    uint32_t completed;  // game_num2, or the no-default marker for none
    bool newId;
  } cases[] = {{3, true}, {2, false}, {REG_DWORD_NO_DEFAULT, false}};
  for (const Case& c : cases) {
    island_test::TempHome home;
    {
      CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
      key.SetDWord(u"game_num", 3);
      if (c.completed != REG_DWORD_NO_DEFAULT) key.SetDWord(u"game_num2", c.completed);
      key.SetString(u"guid", u"{old}");
    }
    Start(false);
    CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
    CWideString guid;
    key.GetString(guid, u"guid", nullptr);
    EXPECT_EQ(!(guid == u"{old}"), c.newId) << c.completed;
    EXPECT_EQ(key.GetDWord(u"game_num", 0), 4u);
    EXPECT_EQ(key.GetDWord(u"game_num2", REG_DWORD_NO_DEFAULT), REG_DWORD_NO_DEFAULT);
    EXPECT_EQ(std::string(LoadSettings(app_->GetSettingsPath())->FindSection("main")->FindValue("island_id")),
              guid.ToUtf8());
    WaitForGame();
    app_.reset();
    ResetAllStores();
    g_ResPackList.RemoveAll();
  }
}

// Frames that follow each other without a pause (a scripted run) while the
// loader builds the island: a frame waits for the loader's next step with
// the application lock free, so the loader can install the island screen.
TEST_F(IslandApp, TheStartUpWindowWaitsForTheLoaderWithoutTheLock) {
  Start();
  ASSERT_EQ(app_->GetState(), kStateIntro);
  int naps = 0, napsUnderLock = 0;
  // The frame naps on its own thread: it must not hold the lock then (the
  // loader may hold it for a moment of its own meanwhile).
  app_->GetStartupWnd()->SetSleepFunction([&](uint32_t ms) {
    ++naps;
    if (app_->Lock().HeldByThisThread()) ++napsUnderLock;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms / 10));
  });
  app_->GetCurrentScreen()->m_nPendingCommand = kCmdPlay;
  for (int i = 0; i < 20000 && app_->GetState() != kStateGame; ++i) app_->RenderFrame(app_->GetBackBuffer(), 0);
  ASSERT_EQ(app_->GetState(), kStateGame);
  app_->JoinLoader();
  EXPECT_EQ(napsUnderLock, 0) << "of " << naps << " naps";
  // The loader is done: frames no longer wait.
  naps = 0;
  for (int i = 0; i < 5; ++i) app_->RenderFrame(app_->GetBackBuffer(), 0);
  EXPECT_EQ(naps, 0);
}

// The bar ends as the island is installed, under the lock: a frame let go
// by the bar's end while the loader still waited for the lock took it
// again and again (frames follow each other without a pause in a scripted
// run) and drew an empty bar for as long as the loader lost that race.
TEST_F(IslandApp, TheBarEndsOnlyWithTheIslandInstalled) {
  Start();
  app_->GetStartupWnd()->SetSleepFunction([](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
  app_->GetCurrentScreen()->m_nPendingCommand = kCmdPlay;
  CProgressWnd* bar = app_->GetStartupWnd();
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // Frames, each with the lock held as a frame, a tick or the pen holds it,
  // until the loader's last but one step; then the lock stays held, before
  // the loader can come to the install.
  std::optional<plat::ScopedLock> held;
  for (;;) {
    held.emplace(app_->Lock());
    app_->RenderFrame(app_->GetBackBuffer(), 0);
    if (bar->m_nPos.load() >= bar->m_nMax.load() - 1 || app_->GetState() != kStateLoading ||
        std::chrono::steady_clock::now() > until)
      break;
    held.reset();
  }
  ASSERT_EQ(app_->GetState(), kStateLoading);
  // The loader's last step, which needs no lock; then a moment for what
  // follows it. Nothing of the loader's may end the bar meanwhile.
  EXPECT_TRUE(testutil::WaitUntil(60000, [&] {
    return bar->m_nPos.load() == bar->m_nMax.load() || !bar->m_bStepping.load();
  })) << "the loader did not come to its last step";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(bar->m_bStepping.load()) << "the bar ended before the island was installed";
  EXPECT_EQ(app_->GetState(), kStateLoading);
  held.reset();
  WaitForGame();
  EXPECT_FALSE(bar->m_bStepping.load());
  EXPECT_EQ(app_->GetCurrentScreen(), app_->GetIslandScreen());
}

TEST_F(IslandApp, PlayBuildsTheIslandOnceAndTheIntroReturnsToIt) {
  Start();
  ASSERT_EQ(app_->GetState(), kStateIntro);
  app_->GetCurrentScreen()->m_nPendingCommand = kCmdPlay;
  app_->RenderFrame(app_->GetBackBuffer(), 0);
  EXPECT_EQ(app_->GetCurrentScreen(), app_->GetStartupWnd());
  WaitForGame();
  CIslandScreen* island = app_->GetIslandScreen();
  ASSERT_NE(island, nullptr);
  EXPECT_EQ(app_->GetCurrentScreen(), island);
  EXPECT_EQ(CBaseWnd::GetRootWnd(), island);
  // The loader brings back the sounds the intro paused, and the clock.
  EXPECT_EQ(speaker_->count("unpauseSounds"), 1u);
  EXPECT_EQ(g_GameClock.GetGameTime(), 122580u);

  // The intro from the game, then back: no second island screen.
  island->m_nPendingCommand = kCmdIntro;
  app_->RenderFrame(app_->GetBackBuffer(), 0);
  ASSERT_EQ(app_->GetState(), kStateIntro);
  island->m_nPendingCommand = 77;  // must survive the way back
  app_->GetCurrentScreen()->m_nPendingCommand = kCmdBack;
  app_->RenderFrame(app_->GetBackBuffer(), 0);
  EXPECT_EQ(app_->GetState(), kStateGame);
  EXPECT_EQ(app_->GetIslandScreen(), island);
  EXPECT_EQ(app_->islandScreensMade, 1);
  // The command was handled while the screen changed: the new current
  // screen's pending command is the one cleared.
  EXPECT_EQ(island->m_nPendingCommand, 0);
}

TEST_F(IslandApp, GameOverShowsItsTwoPicturesAndYesStartsANewIsland) {
  Start(false);
  WaitForGame();
  app_->RunCommand(kCmdGameOver);
  ASSERT_EQ(app_->GetState(), kStateGameOver);
  auto* over = dynamic_cast<CGameOverWnd*>(app_->GetCurrentScreen());
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->GetStage(), 1);
  app_->OnStylusDown(10, 10);
  app_->OnStylusUp(10, 10);
  EXPECT_EQ(over->GetStage(), 2);
  // Yes, on the shipped picture's button.
  const CInoSection* yes = GuiStore().FindSection("gameover_yes_btn");
  ASSERT_NE(yes, nullptr);
  plat::Rect r;
  yes->GetRect("rect", r);
  app_->OnStylusDown(r.left + r.Width() / 2, r.top + r.Height() / 2);
  app_->OnStylusUp(r.left + r.Width() / 2, r.top + r.Height() / 2);
  WaitForGame();
  EXPECT_EQ(app_->GetState(), kStateGame);
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  EXPECT_EQ(key.GetDWord(u"game_num", 0), 2u);
}

TEST_F(IslandApp, AnUnknownCommandStaysPendingAndDoesNothing) {
  Start(false);
  WaitForGame();
  CBaseWnd* screen = app_->GetCurrentScreen();
  for (int32_t command : {0, 16, 2, 5000}) {
    screen->m_nPendingCommand = command;
    app_->RenderFrame(app_->GetBackBuffer(), 0);
    app_->OnTick(0);
    EXPECT_EQ(screen->m_nPendingCommand, command);
    EXPECT_EQ(app_->GetState(), kStateGame);
    EXPECT_FALSE(app_->IsQuitting());
  }
}

TEST_F(IslandApp, PowerOnQuitsEvenUnderAModalBox) {
  Start(false);
  WaitForGame();
  auto* box = new CMessageBox;
  box->SetDeleteOnClose(true);
  ASSERT_EQ(box->CreateFromSection(kMsgBoxId, u"hello", 0x30000, 150, GuiStore().FindSection("message_box_info")),
            0);
  ASSERT_EQ(CBaseWnd::GetModalWnd(), box);
  app_->WindowProc(app_->GetWindow(), WM_SAVER_POWER_ON, 0, 0);
  EXPECT_EQ(app_->GetState(), kStateQuit);
  EXPECT_TRUE(app_->IsQuitting());
}

TEST_F(IslandApp, ScreenSaverKeysQuitFirstAndTheFirstModeSavesNothing) {
  // A saved game so that the screen saver goes straight to the island.
  g_nScreenSaverMode = 1;
  Start();
  EXPECT_EQ(app_->introsMade, 0);  // never an intro in screen-saver mode
  WaitForGame();
  const std::string settings = app_->GetSettingsPath().ToUtf8();
  std::filesystem::remove(settings);
  app_->RunCommand(kCmdSave);
  app_->WaitForSettingsSave();
  EXPECT_FALSE(std::filesystem::exists(settings));  // mode 1 writes nothing

  // A key quits before the windows see it.
  auto* screen = new RecordingScreen;
  screen->Create(5, plat::Rect{0, 0, 10, 10}, app_->GetIslandScreen(), 0);
  CBaseWnd::SetFocus(screen);
  app_->OnKeyDown(0x26, app_->GetInput()->GetKeyList());
  EXPECT_EQ(app_->GetState(), kStateQuit);

  g_nScreenSaverMode = 2;
  app_->RunCommand(kCmdSave);
  app_->WaitForSettingsSave();  // the autosave's file is written in the background
  EXPECT_TRUE(std::filesystem::exists(settings));
  screen->DeleteLater();
}

TEST_F(IslandApp, AMiniGameRunIsToldOnceWithTheClockFourMinutesOn) {
  Start(false);
  WaitForGame();
  const std::string stub = home_.path() + "/stub";
  { std::ofstream(stub) << "x"; }
  CRegistryKey(RegRoot::kLocalMachine, u"SOFTWARE\\Varnholt\\Zephyrholms VGA\\stub", true)
      .SetString(u"exe", plat::Utf8ToUtf16(stub).c_str());

  struct Requester : CBaseWnd {
    int told = 0;
    intptr_t OnMessage(uint32_t type, intptr_t p, intptr_t a) override {
      if (type == WM_PLUGIN_RETURNED) ++told;
      return CBaseWnd::OnMessage(type, p, a);
    }
  };
  struct Case {
    const char* name;
    int32_t code;
    bool launched;
    const char* box;  // a line of the error box, or none
  } cases[] = {
      {"stub", 0, true, nullptr},
      {"stub", static_cast<int32_t>(kExitNoMemory), true, "Not enough memory"},
      {"stub", -1, true, nullptr},  // did not start: a beep, still told
      {"nosuch", 0, false, " Error. Plugin not found!"},
  };
  for (const Case& c : cases) {
    CIslandScreen* island = app_->GetIslandScreen();
    Requester requester;
    requester.Create(9, plat::Rect{}, island, 0);
    CBaseWnd::PushModal(&requester);
    app_->launched.clear();
    app_->childCode = c.code;
    speaker_->clearCalls();
    const uint32_t before = g_GameClock.GetGameTime();
    island->m_pRequestText = new CWideString(plat::Utf8ToUtf16(c.name).c_str());
    island->m_bRequestValid = 1;
    island->m_nPendingCommand = kCmdRunMiniGame;
    app_->RenderFrame(app_->GetBackBuffer(), 0);  // the command, then the launch
    app_->RenderFrame(app_->GetBackBuffer(), 0);
    EXPECT_EQ(island->m_pRequestText, nullptr);
    EXPECT_EQ(app_->launched.size(), c.launched ? 1u : 0u) << c.name;
    EXPECT_FALSE(app_->IsLaunchPending());
    if (c.launched) {
      EXPECT_EQ(app_->launched[0], stub);
      EXPECT_EQ(requester.told, 1);
      EXPECT_EQ(g_GameClock.GetGameTime(), before + 2 * kGameClockStep);
      EXPECT_EQ(speaker_->count("playMusic"), 1u);  // the game music again
    } else {
      EXPECT_EQ(requester.told, 0);
      EXPECT_EQ(g_GameClock.GetGameTime(), before);
    }
    // An error box over the island, or none.
    CBaseWnd* box = CBaseWnd::FindChildById(island, kMsgBoxId);
    EXPECT_EQ(box != nullptr, c.box != nullptr) << c.name << " " << c.code;
    if (box) {
      // The text breaks into lines where the description says so.
      bool found = false;
      for (const CWideString& line : static_cast<CMessageBox*>(box)->Text().GetLines())
        found = found || line.ToUtf8() == c.box;
      EXPECT_TRUE(found) << c.box;
      box->DeleteLater();
    }
    CBaseWnd::PopModal(&requester);
    CBaseWnd::FlushDeferredDeletes();
  }
  // What the desktop queued while the mini-game had the screen (the hidden
  // window's lost focus) is not the user leaving; afterwards it is.
  app_->WindowProc(app_->GetWindow(), plat::kMsgActivate, plat::PackActivate(plat::kActivateInactive, true), 0);
  EXPECT_FALSE(app_->IsQuitting());
  app_->WindowProc(app_->GetWindow(), plat::kMsgActivate, plat::PackActivate(plat::kActivateActive), 0);
  app_->WindowProc(app_->GetWindow(), plat::kMsgActivate, plat::PackActivate(plat::kActivateInactive, true), 0);
  EXPECT_TRUE(app_->IsQuitting());

  // The missing mini-game's subkey was made with an empty exe.
  CRegistryKey nosuch(RegRoot::kLocalMachine, u"SOFTWARE\\Varnholt\\Zephyrholms VGA\\nosuch", false);
  ASSERT_TRUE(nosuch.IsOpen());
  CWideString exe(u"unset");
  nosuch.GetString(exe, u"exe", nullptr);
  EXPECT_TRUE(exe.IsEmpty());
}

TEST_F(IslandApp, ACorruptSettingsFileIsKeptAside) {
  Start(false);
  WaitForGame();
  const std::string settings = app_->GetSettingsPath().ToUtf8();
  app_.reset();
  ResetAllStores();
  g_ResPackList.RemoveAll();
  { std::ofstream(settings, std::ios::trunc) << "not a settings file"; }
  Start(false);
  EXPECT_TRUE(app_->GetSettingsPath().ToUtf8() == settings);
  std::ifstream aside(settings + ".broken");
  std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "not a settings file");
  EXPECT_GE(LoadSettings(app_->GetSettingsPath())->GetSectionCount(), 13);
  WaitForGame();
}

// The registry lost its UserSettings (a damaged registry replaced, the
// value deleted): the saved island is found at its place and named again,
// never replaced by a new game.
TEST_F(IslandApp, ALostRegistryValueFindsTheIslandAtItsPlace) {
  Start(false);
  WaitForGame();
  const std::string settings = app_->GetSettingsPath().ToUtf8();
  app_.reset();
  ResetAllStores();
  g_ResPackList.RemoveAll();
  {
    CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
    key.GetHandle()->DeleteValue(u"UserSettings");
  }
  plat::TakeNotices();
  Start(false);
  EXPECT_EQ(app_->GetSettingsPath().ToUtf8(), settings);
  EXPECT_FALSE(std::filesystem::exists(settings + ".broken"));
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  CWideString named;
  key.GetString(named, u"UserSettings", nullptr);
  EXPECT_EQ(named.ToUtf8(), settings);
  EXPECT_EQ(key.GetDWord(u"game_num", 0), 1u);  // no new game
  EXPECT_TRUE(plat::TakeNotices().empty());
  WaitForGame();
}

// A new game while the registry names another home's island (a copied
// home's registry, changed under a running game): this home's island goes,
// the other is left as it was and does not come back as the new game.
TEST_F(IslandApp, ANewGameNeverTouchesNorBringsBackAnotherHomesIsland) {
  island_test::TempHome other;
  testutil::EnvVar here("ZEPHYRHOLMS_HOME", home_.path().c_str());
  Start(false);
  WaitForGame();
  const std::string own = app_->GetSettingsPath().ToUtf8();
  const std::string theirs = other.path() + "/Settings.ino";
  ASSERT_TRUE(std::filesystem::copy_file(own, theirs));
  {
    // Their island, as their game saved it.
    CInoFile loaded, f;
    loaded.SetScramble(1);
    ASSERT_GE(loaded.LoadFile(plat::Utf8ToUtf16(theirs).c_str()), 0);
    const int doc = f.CopyFrom(loaded);
    ASSERT_GE(doc, 0);
    CInoSection* main = f.FindSection("main");
    main->DeleteKey("island_name");
    main->SetValue("island_name", "Their island");
    ASSERT_EQ(f.SaveDocument(doc, plat::Utf8ToUtf16(theirs).c_str()), 1);
  }
  std::ifstream in(theirs, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CRegistryKey(RegRoot::kLocalMachine, kIslandMainKey, true).SetString(u"UserSettings",
                                                                       plat::Utf8ToUtf16(theirs).c_str());

  app_->ResetGame(true);
  app_->WaitForSettingsSave();
  std::ifstream after(theirs, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), before);
  EXPECT_EQ(app_->GetSettingsPath().ToUtf8(), own);
  EXPECT_STREQ(LoadSettings(app_->GetSettingsPath())->FindSection("main")->FindValue("island_name"), "Island");
  CWideString named;
  CRegistryKey(RegRoot::kLocalMachine, kIslandMainKey, true).GetString(named, u"UserSettings", nullptr);
  EXPECT_EQ(named.ToUtf8(), own);
  WaitForGame();
}

// Saving that starts to fail is told once, and once more when it works
// again; the player is not told at every autosave.
TEST_F(IslandApp, SavingThatFailsIsToldOnceAndAgainWhenItWorks) {
  Start(false);
  WaitForGame();
  plat::TakeNotices();
  const std::string folder = home_.path() + "/zephyrholms";
  EXPECT_TRUE(app_->WriteSettingsFile());
  std::filesystem::rename(folder, folder + ".away");
  EXPECT_FALSE(app_->WriteSettingsFile());
  EXPECT_FALSE(app_->WriteSettingsFile());
  std::vector<std::string> told = plat::TakeNotices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("cannot be saved"), std::string::npos) << told[0];
  std::filesystem::rename(folder + ".away", folder);
  EXPECT_TRUE(app_->WriteSettingsFile());
  EXPECT_TRUE(app_->WriteSettingsFile());
  told = plat::TakeNotices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("saved again"), std::string::npos) << told[0];
}

// A new game, and "delete and quit", drop an autosave of the old island that
// is queued behind a write under way: the old island never comes back.
TEST_F(IslandApp, ANewGameDropsTheQueuedAutosaveOfTheOldIsland) {
  for (const bool newGame : {true, false}) {
    SCOPED_TRACE(newGame ? "new game" : "delete and quit");
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false, held = false;
    plat::SafeSaveHooks hooks;
    hooks.write = [&](int fd, const void* data, size_t size) -> long {
      std::unique_lock<std::mutex> lock(mutex);
      held = hold;
      changed.notify_all();
      changed.wait(lock, [&] { return !hold; });
      held = false;
      return ::write(fd, data, size);
    };
    Start(false, hooks);
    WaitForGame();
    const std::string path = app_->GetSettingsPath().ToUtf8();
    ASSERT_TRUE(std::filesystem::exists(path));
    {
      std::unique_lock<std::mutex> lock(mutex);
      hold = true;
    }
    app_->AutosaveSettings();  // under way, held in its write
    {
      std::unique_lock<std::mutex> lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(1), [&] { return held; }));
    }
    {
      plat::ScopedLock lock(app_->Lock());
      UserStore().FindSection("main")->SetValue("island_name", "The old island");
    }
    app_->AutosaveSettings();  // queued behind it
    // The write under way is let go once the reset has returned, or while
    // the reset waits for it (at the latest after two seconds).
    std::atomic<bool> reset{false};
    std::thread releaser([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (!reset && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::lock_guard<std::mutex> lock(mutex);
      hold = false;
      changed.notify_all();
    });
    app_->ResetGame(newGame);
    reset = true;
    releaser.join();
    app_->WaitForSettingsSave();
    if (newGame) {
      ASSERT_TRUE(std::filesystem::exists(path));
      EXPECT_STREQ(LoadSettings(CWideString(plat::Utf8ToUtf16(path).c_str()))->FindSection("main")->FindValue(
                       "island_name"),
                   "Island")
          << "a queued autosave brought the old island back";
    } else {
      EXPECT_FALSE(std::filesystem::exists(path)) << "a queued autosave brought the deleted island back";
    }
    app_.reset();
    CBaseWnd::FlushDeferredDeletes();
    ResetAllStores();
  }
}

TEST_F(IslandApp, TheGameThreadIsHeldWhileTheIslandIsBuiltButNeverHoldsItself) {
  // Entered from the window thread (no intro): the game thread waits for
  // the island. Entered from a tick (the intro asks to play): the game
  // thread is not held, it goes on ticking, and the loader's release does
  // not leave a hold behind.
  for (bool fromTick : {false, true}) {
    island_test::TempHome home;
    CAppDrivers d;
    d.openDrivers = [] {
      return plat::OpenNullDriversWithScript("at 120\nquit\n", plat::DriverOptions{});
    };
    d.createSpeaker = [] { return std::make_unique<plat::NullSpeaker>(); };
    SetAppDrivers(d);
    TestIslandApp app(Config(), CSoundConfig{});
    app.withIntro = fromTick;
    app.introPlays = fromTick;
    app.Run();
    EXPECT_EQ(app.islandScreensMade, 1) << fromTick;
    if (fromTick)
      EXPECT_EQ(app.holdWhileBuilding, 0);
    else
      EXPECT_GE(app.holdWhileBuilding, 1);
    EXPECT_GT(app.islandTicks.load(), 0) << fromTick;
    EXPECT_EQ(app.GetSuspendCount(), 0) << fromTick;
    ResetAllStores();
    g_ResPackList.RemoveAll();
  }
}

TEST_F(IslandApp, TheFrameRateOverlayIsWhiteInTheTopRightCorner) {
  Start(false);
  WaitForGame();
  plat::Surface* back = app_->GetBackBuffer();
  auto whitePixels = [back] {
    int n = 0;
    for (int y = 19; y < 40; ++y)
      for (int x = 380; x < 479; ++x) n += back->GetPixel(x, y) == 0xFFFF;
    return n;
  };
  // The resources menu's counters are white too: the overlay adds to them.
  app_->RenderFrame(back, 0);
  const int before = whitePixels();
  g_bShowFrameRate = true;
  app_->RenderFrame(back, 0);
  g_bShowFrameRate = false;
  EXPECT_GT(whitePixels(), before + 20);
}

}  // namespace
