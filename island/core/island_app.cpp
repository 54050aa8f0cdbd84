#include "island/core/island_app.h"

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/process_helpers.h"
#include "framework/app/sound_object.h"
#include "framework/core/data_seed.h"
#include "framework/core/home_places.h"
#include "framework/core/ino_file.h"
#include "framework/core/package_loader.h"
#include "framework/core/registry_key.h"
#include "framework/core/settings_file.h"
#include "framework/core/stores.h"
#include "framework/core/system_helpers.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/text_draw.h"
#include "framework/ui/message_box.h"
#include "island/core/game_clock.h"
#include "suite/game_services.h"
#include "suite/service_keys.h"
#include "island/core/world_people.h"
#include "island/windows/boss_windows.h"
#include "island/windows/game_over_wnd.h"
#include "island/windows/intro_wnd.h"
#include "platform/kit/blit.h"
#include "platform/system/files.h"
#include "platform/system/notices.h"
#include "platform/system/random.h"
#include "platform/system/text.h"
#include "platform/system/time.h"
#include "platform/system/window_registry.h"

const char* const kSettingsSections[12] = {
    "menu",           "options",   "building_wnd", "earn_wnd",   "res_exch_wnd",    "build_stat_wnd",
    "game_physics",   "mail_wnd",  "world_save",   "options_wnd", "options_adv_wnd", "options_keyb_wnd"};

std::atomic<bool> g_bShowFrameRate{false};
CIslandApp* g_pIslandApp = nullptr;
plat::Speaker* g_pIslandSpeaker = nullptr;

namespace {

// Start-up is measured from here (the program's static objects).
const std::chrono::steady_clock::time_point g_processStart = std::chrono::steady_clock::now();

constexpr int kLoadingSteps = 7;
constexpr uint32_t kMiniGameMusicVolume = 64;
// How long after a mini-game inactive activations are taken as its leftovers.
constexpr uint32_t kIgnoreInactiveMs = 5000;

// One line of the program's log on stdout (read by the whole-program tests).
void Say(const std::string& line) {
  std::printf("island: %s\n", line.c_str());
  std::fflush(stdout);
}

// The notices a box showed, one line each.
void SayShown(const std::vector<std::string>& notices) {
  for (std::string notice : notices) {
    std::replace(notice.begin(), notice.end(), '\n', ' ');
    Say("box notice: " + notice);
  }
}

CWideString TwoDigits(int n) {
  CWideString s;
  s.Format(u"%02d", n);
  return s;
}

}  // namespace

// ============================================================== construction

CIslandApp::CIslandApp(const CAppConfig& config, const CSoundConfig& soundConfig,
                       plat::SafeSaveHooks saveHooks)
    : CThreadedApp(config, soundConfig), m_settingsSaver("zephyrholms", std::move(saveHooks)) {
  g_pIslandApp = this;
  g_pIslandSpeaker = GetSpeaker();
  SetSettingsWriter([] { return g_pIslandApp != nullptr && g_pIslandApp->WriteSettingsFile(); });
}

bool CIslandApp::WriteSettingsFile() {
  plat::ScopedLock lock(m_lock);
  if (m_nSettingsDoc < 0 || g_nScreenSaverMode == 1) return false;
  if (g_GameClock.GetSection()) g_GameClock.Save();
  return SaveSettingsNow();
}

CIslandApp::~CIslandApp() {
  JoinLoader();
  StopGameThread();
  // A run that ended without the exit hook (a package that could not be
  // read) leaves its screens here.
  {
    plat::ScopedLock lock(m_lock);
    if (m_pCurrentScreen != m_pIslandScreen) DeleteScreen(m_pIslandScreen);
    DeleteScreen(m_pCurrentScreen);
    m_pCurrentScreen = m_pIslandScreen = nullptr;
    CBaseWnd::FlushDeferredDeletes();
  }
  if (g_pIslandApp == this) g_pIslandApp = nullptr;
  if (g_pIslandSpeaker == GetSpeaker()) g_pIslandSpeaker = nullptr;
  // The keeping of notices (the screen saver's, or the exit's) ends with it.
  plat::KeepNoticesFor("");
}

// ============================================================ pre-initialisation

ZRESULT CIslandApp::OnPreInit() {
  // The screen saver shows no notices over the desktop it covers, nor takes
  // those kept for a game (ShowsNotices): what it finds itself (a damaged
  // registry or island) waits with them for the next played game.
  if (g_nScreenSaverMode != 0) {
    plat::KeepNoticesFor(UnshownNoticesFile());
    m_bKeepingNotices = true;
  }
  // The screen saver's window is made covering the screen, without the
  // pointer.
  if (g_nScreenSaverMode != 0 && m_drivers.window) {
    m_drivers.window->SetCoverScreen(true);
    m_bSaverLook = true;
  }
  plat::SRand(plat::TickCount());
  SetProgramFolder(CWideString(plat::Utf8ToUtf16(HomePlaces().ProgramFolder(suite::kIslandFolder) + "/").c_str()));

  // The build's packages go into the registry at the first run (and again
  // after a new data build); a list that cannot be read leaves the registry
  // as it is, and the check below says what is missing.
  DataSeedReport seed = SeedDataRegistry();
  if (ZFailed(seed.result)) std::fprintf(stderr, "zephyrholms: %s\n", seed.message.c_str());

  CPackageLoadReport packages = LoadRegisteredPackages(kIslandMainKey);
  Say("packages " + std::to_string(packages.registered) + ", descriptions " +
      std::to_string(packages.descriptions) + ", removed " + std::to_string(packages.removed));

  for (DescStoreId id : {DescStoreId::kGui, DescStoreId::kLandscape, DescStoreId::kBuildings,
                         DescStoreId::kTerrain, DescStoreId::kHuman}) {
    if (DescStore(id).GetDocumentCount() == 0) return FailStart(u"Not all resource files found.\nReinslall program.");
  }
  // A saved island that cannot be read now, or a damaged one that cannot be
  // moved aside, is never played over: the start says what and where, and
  // ends.
  CWideString error;
  if (ZFailed(LoadSettingsFile(&error))) {
    if (!error.IsEmpty()) return FailStart(error.c_str());
    SetErrorText(u"The settings file cannot be loaded or kept aside.", 0);
    return ZE_FAIL;
  }
  return 0;
}

ZRESULT CIslandApp::LoadSettingsFile(CWideString* error) {
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  CWideString registered;
  key.GetString(registered, u"UserSettings", nullptr);
  if (g_nScreenSaverMode == 1) {
    CWideString saver;
    key.GetString(saver, u"SS_UserSettings", nullptr);
    CWideString ownCopy = GetProgramFolder();
    ownCopy += u"SS_Settings.ino";
    // The screen saver's island outside this home (a copied home's
    // registry) is copied in, never used where it is.
    const CRegisteredFile own = BringIntoHome(saver, ownCopy, true, {"main", "world_save"}, "zephyrholms");
    if (own.outcome == CopyIn::kCopied) key.SetString(u"SS_UserSettings", own.path.c_str());
    // A copy that cannot be written (a full disk) is said here, one that
    // does not load by BringIntoHome; the island of play is shown instead.
    if (own.outcome == CopyIn::kFailed)
      std::fprintf(stderr, "zephyrholms: %s; the screen saver shows the island of play\n", own.error.c_str());
    if (!own.path.IsEmpty() && FileExists(own.path.c_str())) registered = own.path;
  }
  const CWideString fixedPath = FixedSettingsPath();

  // A saved island always has its "main" and its "world_save": without
  // them the file is not one (damaged, or not ours) even when it parses.
  CInoFile loaded;
  const CSettingsFileLoad found =
      ::LoadSettingsFile(registered, fixedPath, true, {"main", "world_save"}, loaded, "zephyrholms");
  if (!found.error.empty()) {
    const CWideString said(plat::Utf8ToUtf16(found.error).c_str());
    if (error)
      *error = said;
    else
      ShowSystemMessageBox(said, u"Zephyrholms Error");
    return ZE_FAIL;
  }
  CWideString path = found.loaded ? found.path : CWideString();
  // The registry lost the value (or names another file, another home's
  // among them): it names the file that loaded again, and always the copy
  // made here of another home's island.
  if (found.loaded && !(registered == found.path) && (g_nScreenSaverMode != 1 || !found.copiedFrom.empty()))
    key.SetString(u"UserSettings", found.path.c_str());

  CWideString dataFolder = GetProgramFolder();
  dataFolder += u"Data";

  if (path.IsEmpty()) {
    uint32_t oldGame = key.GetDWord(u"game_num", REG_DWORD_NO_DEFAULT);
    if (oldGame == REG_DWORD_NO_DEFAULT) oldGame = 0;
    key.SetDWord(u"game_num", oldGame + 1);

    m_sSettingsPath = fixedPath;
    CInoFile& store = UserStore();
    m_nSettingsDoc = store.NewDocument(1);
    CInoSection* main = store.GetSection(store.AddSection(m_nSettingsDoc, "main", CInoFile::kSectionRoom));
    if (!main) return ZE_FAIL;
    main->SetValue("island_name", "Island");

    uint32_t completed = key.GetDWord(u"game_num2", REG_DWORD_NO_DEFAULT);
    if (completed != REG_DWORD_NO_DEFAULT) {
      if (plat::RegistryKey* handle = key.GetHandle()) handle->DeleteValue(u"game_num2");
    } else {
      completed = 0;
    }
    CWideString islandId;
    if (oldGame == completed) {
      ZGuid guid;
      if (CreateTimeGuid(&guid) == Z_OK) {
        islandId = FormatGuid(guid);
      } else {
        islandId.Format(u"{%lu.%d}", static_cast<unsigned long>(plat::TickCount()), plat::Rand());
      }
      key.SetString(u"guid", islandId.c_str());
    } else {
      key.GetString(islandId, u"guid", nullptr);
    }
    main->SetString("island_id", islandId);

    const plat::LocalTime now = plat::GetLocalTime();
    CWideString start;
    start.Format(u"%s.%s.%d %s:%s:%s", TwoDigits(now.day), TwoDigits(now.month), static_cast<int>(now.year),
                 TwoDigits(now.hour), TwoDigits(now.minute), TwoDigits(now.second));
    main->SetString("start_time", start);

    for (const char* name : kSettingsSections) store.AddSection(m_nSettingsDoc, name, CInoFile::kSectionRoom);

    if (SaveSettingsNow()) key.SetString(u"UserSettings", m_sSettingsPath.c_str());

    CreateFolder(dataFolder.c_str());
    CWideString snapshot = dataFolder;
    snapshot += u"/Zephyrholm.0";
    plat::DeleteFile(snapshot.ToUtf8());
    Say("new game " + std::to_string(oldGame + 1));
    return 0;
  }

  m_sSettingsPath = path;
  m_nSettingsDoc = UserStore().CopyFrom(loaded);
  if (m_nSettingsDoc < 0) {
    ShowSystemMessageBox(u"Error create user settins copy.", u"Zephyrholms Error");
    return ZE_FAIL;
  }
  CreateFolder(dataFolder.c_str());
  Say("settings loaded");
  return 0;
}

CWideString CIslandApp::FixedSettingsPath() {
  CWideString path = GetProgramFolder();
  path += u"Settings.ino";
  return path;
}

// ====================================================== start-up and shutdown

ZRESULT CIslandApp::OnInit() {
  // Worlds made from here on have their people, island behaviour and boss.
  InstallWorldPeople();
  // Their boss's jobs open the exchange and the shop.
  InstallBossWindows();
  m_pStartupWnd = std::make_unique<CProgressWnd>();
  m_pStartupWnd->SetScreenSaverMode(g_nScreenSaverMode);
  // Frames wait for the loader's steps before they take the lock, which
  // the loader needs to install the island screen (RenderFrame).
  m_pStartupWnd->SetWaitInDraw(false);
  return CThreadedApp::OnInit();
}

ZRESULT CIslandApp::CreateSurfaces(plat::Display* display, uintptr_t) {
  plat::ScopedLock lock(m_lock);
  m_rcScreen = plat::Rect{0, 0, display ? display->ScreenWidth() : 0, display ? display->ScreenHeight() : 0};
  if (plat::Surface* back = GetBackBuffer()) m_rcScreen = back->Bounds();
  EnsureDefaultFont();
  g_pWndPackList = &g_ResPackList;
  g_pSoundPackList = &g_ResPackList;
  g_pSpeaker = GetSpeaker();
  g_pWndDefaultFont = GetDefaultFont();
  m_nFrameRate = m_config.frameRate;
  if (m_pStartupWnd) m_pStartupWnd->SetTargetSurface(GetBackBuffer());
  // A display mode change comes through here again: the states go on.
  if (m_bSurfacesMade) return 0;
  m_bSurfacesMade = true;
  SetState(kStateStart);
  ResumeGameThread();
  return 0;
}

ZRESULT CIslandApp::OnResume() {
  {
    plat::ScopedLock lock(m_lock);
    g_GameClock.AdvanceFromSystemClock();
  }
  OnTick(0);
  if (GetSpeaker()) GetSpeaker()->resume();
  return 0;
}

bool CIslandApp::JoinLoader() {
  if (!m_loader.joinable()) return true;
  m_bLoaderCancel = true;
  if (LeavingWithLockHeld()) {
    // It installs the island under the lock this thread keeps to the end.
    m_loader.detach();
    return m_bLoaderDone.load();
  }
  m_loader.join();
  return true;
}

void CIslandApp::DeleteScreen(CBaseWnd* screen) {
  if (!screen || screen == m_pStartupWnd.get()) return;
  if (screen == m_pIslandScreen) m_pIslandScreen = nullptr;
  if (screen->IsDeletePending()) return;
  screen->DeleteLater();
}

ZRESULT CIslandApp::OnExit() {
  // The loader ends between its steps; then no thread touches the screens.
  // One still at work (the display lost while the lock was held) uses what
  // the exit would free, and nothing was played yet: the process just ends,
  // keeping what it did not show for the next window.
  if (!JoinLoader()) {
    SayAtExit(nullptr);
    return 0;
  }
  StopGameThread();
  plat::ScopedLock lock(m_lock);
  g_GameClock.Save();
  if (m_pCurrentScreen != m_pIslandScreen) DeleteScreen(m_pIslandScreen);
  DeleteScreen(m_pCurrentScreen);
  m_pCurrentScreen = nullptr;
  m_pIslandScreen = nullptr;
  CBaseWnd::FlushDeferredDeletes();
  m_pStartupWnd.reset();
  // The island as the windows left it; never the screen saver's own.
  bool notSaved = false;
  if (g_GameClock.GetSection() && m_nSettingsDoc >= 0 && g_nScreenSaverMode != 1) {
    g_GameClock.Save();
    notSaved = !m_settingsSaver.SaveAtExit(UserStore(), m_nSettingsDoc, m_sSettingsPath.ToUtf8());
  }
  g_GameMusic.StopMusic();
  // An island that could not be saved is said before the window goes, in
  // the box of the island's notices, with what was not shown yet (taken at
  // the start by a game that ended before its island showed); where nobody
  // can answer it, that waits for the next window.
  SayAtExit(notSaved ? GuiStore().FindSection("message_box_error") : nullptr, SayShown);
  Say("exit");
  return CThreadedApp::OnExit();
}

void CIslandApp::AutosaveSettings() {
  plat::ScopedLock lock(m_lock);
  g_GameClock.Save();
  m_settingsSaver.Queue(UserStore(), m_nSettingsDoc, m_sSettingsPath.ToUtf8());
}

bool CIslandApp::SaveSettingsNow() { return m_settingsSaver.SaveNow(UserStore(), m_nSettingsDoc, m_sSettingsPath.ToUtf8()); }

CBaseWnd* CIslandApp::NewIntroScreen() { return new CIntroWnd; }

CBaseWnd* CIslandApp::NewGameOverScreen() { return new CGameOverWnd; }

void CIslandApp::ResetGame(bool recreate) {
  plat::ScopedLock lock(m_lock);
  bool restart = false;
  if (m_pIslandScreen && m_pCurrentScreen == m_pIslandScreen) {
    m_pCurrentScreen = nullptr;
    restart = true;
  }
  DeleteScreen(m_pIslandScreen);
  m_pIslandScreen = nullptr;
  CBaseWnd::FlushDeferredDeletes();
  g_GameClock.Load(nullptr);
  UserStore().RemoveAll();
  UserStore().SetScramble(1);
  m_nSettingsDoc = -1;
  CRegistryKey key(RegRoot::kLocalMachine, kIslandMainKey, true);
  // Only this home's island goes; another home's is left as it is.
  m_sSettingsPath = ForgetValueOutsideHome(key, u"UserSettings", FixedSettingsPath());
  // An autosave not yet written would bring the old island back.
  m_settingsSaver.Cancel();
  if (!m_sSettingsPath.IsEmpty()) plat::DeleteFile(m_sSettingsPath.ToUtf8());
  if (!recreate) return;
  // The file is gone, so this starts a new game.
  LoadSettingsFile();
  m_bApplySettings = true;
  if (restart) SetState(kStateStart);
}

// ==================================================================== states

void CIslandApp::LeaveCurrentScreen() {
  m_nPrevState = m_nState;
  m_nState = kStateSwitching;
  if (m_pCurrentScreen && m_pCurrentScreen == m_pIslandScreen)
    CBaseWnd::BroadcastAll(kWndMsgReleaseSurfaces, 0, 0);
  else
    DeleteScreen(m_pCurrentScreen);
  m_pCurrentScreen = nullptr;
  while (CBaseWnd* modal = CBaseWnd::GetModalWnd()) CBaseWnd::PopModal(modal);
}

void CIslandApp::SetState(int32_t state) {
  plat::ScopedLock lock(m_lock);
  switch (state) {
    case kStateStart: {
      const bool saved = !CGameClock::HasNoSavedTime(UserStore().FindSection("game_physics"));
      SetState(g_nScreenSaverMode != 0 || saved ? kStateGame : kStateIntro);
      break;
    }
    case kStateIntro: {
      LeaveCurrentScreen();
      CBaseWnd* intro = NewIntroScreen();
      if (intro && !ZFailed(intro->Create(kIntroScreenId, m_rcScreen, nullptr, 0))) {
        m_pCurrentScreen = intro;
        if (Speaker()) Speaker()->pauseSounds();
        m_nState = kStateIntro;
        Say("state intro");
      } else {
        delete intro;
        SetState(kStateGame);
      }
      break;
    }
    case kStateGame: {
      if (m_nState == kStateGame) break;
      // A loader at work is already on its way to the game.
      if (IsLoaderRunning()) break;
      if (m_loader.joinable()) m_loader.join();  // ended: it no longer needs the lock
      m_nPrevState = m_nState;
      m_nState = kStateLoading;
      if (m_pCurrentScreen != m_pIslandScreen) DeleteScreen(m_pCurrentScreen);
      m_pCurrentScreen = nullptr;
      if (m_pIslandScreen) {
        while (CBaseWnd* modal = CBaseWnd::GetModalWnd()) CBaseWnd::PopModal(modal);
        CBaseWnd::SetRootWnd(m_pIslandScreen);
        if (Speaker()) Speaker()->unpauseSounds();
        m_pCurrentScreen = m_pIslandScreen;
        CBaseWnd::BroadcastAll(kWndMsgRestoreSurfaces, 0, 0);
        m_nState = kStateGame;
        Say("state game");
        break;
      }
      if (m_pStartupWnd) {
        m_pStartupWnd->CreateFromSection(kStartupWndId, m_rcScreen, nullptr, 0,
                                         GuiStore().FindSection("start_up_wnd"));
        m_pCurrentScreen = m_pStartupWnd.get();
        m_pStartupWnd->Begin(nullptr, 0, 0, kLoadingSteps, 1);
      }
      Say("state loading");
      SuspendGameThread();
      m_bLoaderDone = false;
      m_bLoaderCancel = false;
      try {
        m_loader = std::thread([this] { LoaderThreadProc(); });
      } catch (...) {
        SetErrorText(u"Could not create game thread.", 0);
        RequestQuit();
      }
      break;
    }
    case kStateQuit:
      // The loader is told to stop; OnExit waits for it without the lock.
      m_bLoaderCancel = true;
      m_nPrevState = m_nState;
      m_nState = kStateQuit;
      RequestQuit();
      break;
    case kStateGameOverRequested:
      SetState(kStateGameOver);
      break;
    case kStateGameOver: {
      LeaveCurrentScreen();
      CBaseWnd* over = NewGameOverScreen();
      if (over && !ZFailed(over->Create(kGameOverScreenId, plat::Rect{}, nullptr, 0))) {
        m_pCurrentScreen = over;
        if (Speaker()) Speaker()->pauseSounds();
        m_nState = kStateGameOver;
        Say("state game over");
      } else {
        delete over;
        SetState(kStateQuit);
      }
      break;
    }
    default:
      break;
  }
}

void CIslandApp::ShowLoadingStep(int32_t position, bool shown) {
  if (!m_pStartupWnd) return;
  m_pStartupWnd->SetPos(position);
  // With `shown`, wait (briefly) until the window thread has taken this
  // position, so that the start-up window is seen at least once.
  for (int i = 0; shown && i < 10 && m_pStartupWnd->m_bChanged.load() != 0 && !m_bLoaderCancel.load(); ++i)
    plat::Sleep(10);
}

void CIslandApp::LoaderThreadProc() {
  // 1. The clock and the volumes of the settings just loaded.
  if (m_bApplySettings) {
    g_GameClock.Load(UserStore().FindSection("game_physics"));
    if (plat::Speaker* speaker = Speaker()) {
      const int sounds = ReadSoundVolume(), musics = ReadMusicVolume();
      // The speaker is called under the application lock only: the window
      // thread plays its sounds meanwhile.
      plat::ScopedLock lock(m_lock);
      speaker->volumeSounds(sounds);
      speaker->volumeMusics(musics);
    }
    m_bApplySettings = false;
  }
  ShowLoadingStep(1, false);

  // 2. The island screen, built without the lock (its slow half).
  CIslandScreen* screen = nullptr;
  if (!m_bLoaderCancel.load()) {
    screen = NewIslandScreen();
    if (!screen) {
      if (m_pStartupWnd) m_pStartupWnd->Reset();
      plat::ScopedLock lock(m_lock);
      m_nState = kStateNoIslandScreen;
      RequestQuit();
      m_bLoaderDone = true;
      return;
    }
    // The bar moves on as each child of the screen is made (steps 2..5).
    int32_t step = 1;
    screen->m_stepIt = [this, &step] { ShowLoadingStep(std::min(++step, kLoadingSteps - 2), false); };
    screen->Build(m_rcScreen);
    screen->m_stepIt = nullptr;
    ShowLoadingStep(kLoadingSteps - 1, true);
    // The island's backdrop brings its game music; the theme stands in
    // for an island without one.
    if (const CInoSection* theme = SoundStore().FindSection("music_theme"); theme && !g_GameMusic.IsMusicLoaded())
      g_GameMusic.LoadMusic(theme->GetUInt("musicRCID", 0), false);
    ShowLoadingStep(kLoadingSteps, false);
  }

  // 3. The island screen becomes the game's screen, and the bar is done.
  // The bar ends under the lock: frames wait for its steps outside the
  // lock, and one let go earlier took the lock again and again (frames
  // follow each other without a pause in a scripted run) while the loader
  // waited for it, drawing an empty bar.
  {
    plat::ScopedLock lock(m_lock);
    if (m_pStartupWnd) m_pStartupWnd->Reset();
    if (m_bLoaderCancel.load() || m_nState != kStateLoading) {
      delete screen;
    } else {
      while (CBaseWnd* modal = CBaseWnd::GetModalWnd()) CBaseWnd::PopModal(modal);
      screen->Create(kIslandScreenId, m_rcScreen, nullptr, 0);
      m_pCurrentScreen = screen;
      m_nState = kStateGame;
      m_pIslandScreen = screen;
      // Sounds paused by an intro come back with the game.
      if (Speaker()) Speaker()->unpauseSounds();
      if (!g_GameMusic.IsMusicPlaying()) g_GameMusic.PlayMusic(-1, static_cast<int>(kMiniGameMusicVolume));
      Say("state game");
    }
    ResumeGameThread();
    m_bLoaderDone = true;
  }
}

// ================================================================== commands

void CIslandApp::RunPendingCommand() {
  if (!m_pCurrentScreen) return;
  if (RunCommand(m_pCurrentScreen->m_nPendingCommand) == 1 && m_pCurrentScreen)
    m_pCurrentScreen->m_nPendingCommand = 0;
}

int CIslandApp::RunCommand(int32_t command) {
  plat::ScopedLock lock(m_lock);
  switch (command) {
    case kCmdQuit:
    case kCmdExit:
      SetState(kStateQuit);
      return 1;
    case kCmdRunMiniGame: {
      if (m_pCurrentScreen) {
        if (CBaseWnd* root = CBaseWnd::GetRootWnd()) root->m_nPendingCommand = 0;
        CWideString* text = m_pCurrentScreen->m_pRequestText;
        if (!text) return 0;
        m_sMiniGamePath = *text;
        delete text;
        m_pCurrentScreen->m_pRequestText = nullptr;
        if (!m_pCurrentScreen->m_bRequestValid) return 0;
      } else if (m_sMiniGamePath.IsEmpty()) {
        return 0;
      }
      const CWideString name = m_sMiniGamePath;
      if (GetPlugInExecutable(m_sMiniGamePath)) {
        m_bLaunchPending = true;
        Say("mini-game " + name.ToUtf8() + " pending");
      } else {
        Say("mini-game " + name.ToUtf8() + " not found");
        ShowErrorBox("global_err_no_plugin", u"\\n \\n Error. Plugin not found!\\nReinstall application.!");
      }
      return 0;
    }
    case kCmdMinimize:
      RequestMinimize();
      return 1;
    case kCmdBack:
      ReturnToPreviousState();
      return 1;
    case kCmdNewGame:
      SetState(kStateGame);
      ResetGame(true);
      return 1;
    case kCmdSave:
      if (m_nSettingsDoc >= 0 && g_nScreenSaverMode != 1) AutosaveSettings();
      return 1;
    case kCmdGameOver:
      SetState(kStateGameOverRequested);
      return 1;
    case kCmdIntro:
      SetState(kStateIntro);
      return 1;
    case kCmdPlay:
      SetState(kStateGame);
      return 1;
    case kCmdDeleteAndQuit:
      ResetGame(false);
      SetState(kStateQuit);
      return 1;
    default:
      return 0;
  }
}

void CIslandApp::ShowErrorBox(const char* key, const WCHAR* fallback) {
  const CInoSection* section = GuiStore().FindSection("message_box_error");
  CWideString text(fallback);
  if (section) section->GetString(key, text);
  if (CMessageBox::Open(kMsgBoxId, text.c_str(), 0x30000, section) == nullptr) return;
  Say(std::string("box ") + key);
}

// ================================================================= mini-games

int32_t CIslandApp::RunMiniGameProcess(const CWideString& path) {
  return RunProcess(path.c_str(), u"/NoCloseFS", false, false, true, false, nullptr);
}

ZRESULT CIslandApp::DrawPluginSplash() {
  const CInoSection* section = GuiStore().FindSection("plugin_load_wnd");
  if (!section) return ZE_FAIL;
  plat::Surface* back = GetBackBuffer();
  if (!back) return ZE_FAIL;
  CSprite picture;
  const uint32_t id = section->GetUInt("img", 0);
  if (CResPack* pack = id ? g_ResPackList.FindPack(id) : nullptr) picture.LoadFromPack(pack, id);
  const plat::Rect all = back->Bounds();
  plat::FillRect(*back, &all, 0, 128);
  plat::Rect place;
  if (!section->GetRect("rect", place)) place = plat::Rect{};
  if (picture.GetFrameCount() > 0) picture.Draw(*back, -1, place.left, place.top, nullptr, plat::kBlitKeySrc);
  if (GetDisplay()) GetDisplay()->Flip();
  picture.Release(true);
  return 0;
}

void CIslandApp::LaunchMiniGame() {
  if (m_bLaunchPending && !m_sMiniGamePath.IsEmpty()) {
    m_bLaunchPending = false;
    plat::MainWindow* window = GetWindow();
    if (GetInput()) GetInput()->Close();
    DrawPluginSplash();
    if (GetDisplay()) GetDisplay()->Suspend();
    if (Speaker()) Speaker()->suspend();
    CBaseWnd::BroadcastAll(kWndMsgReleaseSurfaces, 0, 0);
    // The window thread pumps nothing while the mini-game runs; a desktop
    // would call a visible window hung, so it goes out of sight meanwhile.
    if (window) window->Hide();

    const uint32_t before = g_GameClock.GetGameTime();
    const int32_t code = RunMiniGameProcess(m_sMiniGamePath);
    if (code == -1) Beep();
    // What the mini-game could not say in its window (its report at its
    // end) is said here.
    plat::TakeKeptNotices(UnshownNoticesFile());

    // Take the device back; the steps below restore everything, so the
    // activation that follows must not run the resume path as well.
    m_bActive = 1;
    if (window) {
      window->Show();
      window->Raise();
    }
    m_bIgnoreInactive = true;
    m_nIgnoreInactiveUntil = plat::TickCount() + kIgnoreInactiveMs;
    SetFullScreen(this, true);
    if (GetDisplay()) {
      GetDisplay()->Resume();
      GetDisplay()->Flip();
    }
    if (GetInput()) GetInput()->Open();
    ReopenSpeaker();
    g_pIslandSpeaker = GetSpeaker();
    if (Speaker()) {
      Speaker()->volumeSounds(ReadSoundVolume());
      Speaker()->volumeMusics(ReadMusicVolume());
    }
    // The windows take their images and sounds back; the island's backdrop
    // starts its music again, else the game music restarts here.
    CBaseWnd::BroadcastAll(kWndMsgRestoreSurfaces, 0, 0);
    if (!g_GameMusic.IsMusicPlaying()) g_GameMusic.PlayMusic(-1, static_cast<int>(kMiniGameMusicVolume));

    g_GameClock.AdvanceFromSystemClock();
    g_GameClock.SetDisplayedTime(g_GameClock.GetGameTime());
    g_GameClock.AdvanceFromSystemClock();
    Say("mini-game exit " + std::to_string(static_cast<uint32_t>(code)) + ", clock " + std::to_string(before) +
        " -> " + std::to_string(g_GameClock.GetGameTime()));

    if (CBaseWnd* modal = CBaseWnd::GetModalWnd()) CBaseWnd::SendTo(modal, WM_PLUGIN_RETURNED, 0, 0);
    if (static_cast<uint32_t>(code) == kExitNoMemory)
      ShowErrorBox("global_err_mem_plugin", u"\\n \\nNot enough memory\\nto run this game!");
  }
  m_sMiniGamePath.Empty();
}

// ===================================================== frames, ticks, input

void CIslandApp::DrawFrameRate(plat::Surface& back) {
  if (!g_bShowFrameRate.load() || !GetDefaultFont()) return;
  plat::FrameTimer* timer = EffectiveTickRate() == m_nFrameRate ? GetFrameTimer() : GetTickTimer();
  float rate = timer ? timer->ActualRate() : 0.0f;
  if (rate < 0) rate = 0;
  CWideString text;
  text.Format(u"%.1f fps", static_cast<double>(rate));
  constexpr int kDefaultFontHeight = 18;
  DrawDefaultText(back, back.Width() - 2, kDefaultFontHeight + 1, text.c_str(), 0xFFFFFF, plat::kTextRight);
}

ZRESULT CIslandApp::RenderFrame(plat::Surface* back, uint32_t) {
  // While the loader builds the island, a frame of the start-up window waits
  // for its next step here, outside the lock: a wait under the lock kept the
  // loader from installing the island for as long as frames followed each
  // other without a pause (a scripted run), and cost a second at every start.
  if (m_pStartupWnd) m_pStartupWnd->WaitForStep();
  plat::ScopedLock lock(m_lock);
  if (back && m_pCurrentScreen && m_nState != kStateSwitching) {
    CBaseWnd::DrawTree(m_pCurrentScreen, *back, 0, 0, m_rcScreen, 0);
    if (m_pCurrentScreen == m_pIslandScreen) m_bIslandDrawn = true;
    RunPendingCommand();
    // What the player must know (a damaged file kept aside, saving that
    // fails) shows over the island.
    if (m_pCurrentScreen == m_pIslandScreen && g_nScreenSaverMode == 0)
      SayShown(ShowPostedNotices(GuiStore().FindSection("message_box_error"), kMsgBoxId));
  }
  if (back) DrawFrameRate(*back);
  if (m_bLaunchPending) LaunchMiniGame();
  CBaseWnd::FlushDeferredDeletes();
  return 0;
}

void CIslandApp::OnFrameShown() {
  // Start-up as the player meets it, in ms from the program's static
  // objects: the first frame on the screen (the intro, the start-up window
  // or the island), and the first with the island.
  if (m_bFrameShown && (m_bIslandShown || !m_bIslandDrawn)) return;
  const std::string ms = std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_processStart)
          .count());
  if (!m_bFrameShown) {
    m_bFrameShown = true;
    Say("first frame after " + ms + " ms");
  }
  if (m_bIslandDrawn && !m_bIslandShown) {
    m_bIslandShown = true;
    Say("first island frame after " + ms + " ms");
  }
}

template <class Dispatch>
void CIslandApp::Forward(Dispatch&& dispatch) {
  plat::ScopedLock lock(m_lock);
  if (m_pCurrentScreen && m_nState != kStateSwitching) {
    dispatch(m_pCurrentScreen);
    RunPendingCommand();
  }
  CBaseWnd::FlushDeferredDeletes();
}

ZRESULT CIslandApp::OnTick(uint32_t flags) {
  plat::ScopedLock lock(m_lock);
  // A hold asked for while this thread waited for the lock counts now.
  if (!WaitWhileSuspended()) return 0;
  Forward([flags](CBaseWnd* screen) { CBaseWnd::TickTree(screen, flags); });
  return 0;
}

// On the window thread, without the lock (the mode is atomic): a focus
// loss never waits behind the game thread.
bool CIslandApp::EndsAtFocusLoss() const { return g_nScreenSaverMode != 0; }

bool CIslandApp::ShowsNotices() const { return g_nScreenSaverMode == 0; }

void CIslandApp::EndScreenSaverAtInput() {
  plat::ScopedLock lock(m_lock);
  if (g_nScreenSaverMode != 0) RunCommand(kCmdExit);
}

void CIslandApp::OnDesktopInput(intptr_t kind, intptr_t lParam) {
  if (kind != plat::kDesktopPointer) {
    // Any other key or button ends the screen saver.
    EndScreenSaverAtInput();
    return;
  }
  // The pointer: a window appearing under it, or it being hidden, reports
  // it where it stands. Only a move of more than a few pixels from the
  // first place heard of is the user's.
  const int x = plat::PointX(lParam), y = plat::PointY(lParam);
  if (!m_bPointerSeen) {
    m_bPointerSeen = true;
    m_nPointerX = x;
    m_nPointerY = y;
    return;
  }
  const int dx = x - m_nPointerX, dy = y - m_nPointerY;
  if (dx * dx + dy * dy <= kPointerSlack * kPointerSlack) return;
  if (g_nScreenSaverMode == 1) {
    EndScreenSaverAtInput();
  } else if (g_nScreenSaverMode == 2 && m_bSaverLook) {
    // The living island stays; the pointer shows, to reach the to-game button.
    plat::MainWindow* window = GetWindow();
    if (window && !window->PointerShown()) window->ShowPointer(true);
  }
}

void CIslandApp::FollowScreenSaverMode() {
  // The to-game button made it normal play: the notices the saver kept
  // (its own among them) and those kept for a game are shown now, and the
  // window and the pointer are those of normal play.
  if (g_nScreenSaverMode != 0) return;
  if (m_bKeepingNotices) {
    m_bKeepingNotices = false;
    plat::KeepNoticesFor("");
    plat::TakeKeptNotices(UnshownNoticesFile());
  }
  if (!m_bSaverLook) return;
  m_bSaverLook = false;
  if (m_drivers.window) m_drivers.window->SetCoverScreen(false);
}

ZRESULT CIslandApp::OnKeyDown(uint32_t vk, const plat::KeyList& keys) {
  plat::ScopedLock lock(m_lock);
  // In screen-saver mode any key ends the game, before the windows see it.
  EndScreenSaverAtInput();
  Forward([&](CBaseWnd* screen) { CBaseWnd::DispatchKeyDown(screen, vk, keys); });
  return 0;
}

ZRESULT CIslandApp::OnKeyUp(uint32_t vk, const plat::KeyList& keys) {
  Forward([&](CBaseWnd* screen) { CBaseWnd::DispatchKeyUp(screen, vk, keys); });
  return 0;
}

ZRESULT CIslandApp::OnChar(WCHAR ch, intptr_t lParam) {
  Forward([&](CBaseWnd* screen) { CBaseWnd::DispatchChar(screen, ch, lParam); });
  return 0;
}

ZRESULT CIslandApp::Pen(PenDispatch dispatch, int x, int y) {
  const ZPoint pt{x, y};
  Forward([&](CBaseWnd* screen) { dispatch(screen, x, y, &pt); });
  FollowScreenSaverMode();
  return 0;
}

ZRESULT CIslandApp::OnStylusDown(int x, int y) { return Pen(&CBaseWnd::DispatchPenDown, x, y); }
ZRESULT CIslandApp::OnStylusUp(int x, int y) { return Pen(&CBaseWnd::DispatchPenUp, x, y); }
ZRESULT CIslandApp::OnStylusDoubleClick(int x, int y) { return Pen(&CBaseWnd::DispatchPenDoubleClick, x, y); }
ZRESULT CIslandApp::OnStylusMove(int x, int y) { return Pen(&CBaseWnd::DispatchPenMove, x, y); }

bool CIslandApp::OnEscape() {
  bool taken = false;
  Forward([&taken](CBaseWnd* screen) { taken = CBaseWnd::DispatchEscape(screen); });
  return taken;
}

ZRESULT CIslandApp::OnMouseWheel(int16_t keys, int16_t delta, uint16_t keyState, int notches) {
  EndScreenSaverAtInput();
  // The key state and the delta stand where a point would.
  Forward([&](CBaseWnd* screen) { CBaseWnd::DispatchWheel(screen, keys, delta, nullptr, keyState, notches); });
  return 0;
}

intptr_t CIslandApp::WindowProc(plat::MainWindow* window, uint32_t message, intptr_t wParam,
                                intptr_t lParam) {
  if (message == WM_SAVER_POWER_ON) {
    RunCommand(kCmdExit);
  } else if (message == plat::kMsgDesktopInput) {
    OnDesktopInput(wParam, lParam);
    return 0;
  } else if (message == plat::kMsgRaiseWindow) {
    Say("raised");  // a second start asked this one to come to the front
  } else if (message == plat::kMsgActivate && m_bIgnoreInactive) {
    // What the desktop queued while the mini-game had the screen: the focus
    // the hidden window lost is not the user leaving the game.
    if (plat::ActivateStateOf(wParam) != plat::kActivateInactive ||
        plat::TickCount() >= m_nIgnoreInactiveUntil) {
      m_bIgnoreInactive = false;
    } else {
      return 0;
    }
  }
  return CThreadedApp::WindowProc(window, message, wParam, lParam);
}
