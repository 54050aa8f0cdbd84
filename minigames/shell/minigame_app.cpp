#include "minigames/shell/minigame_app.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/app/process_helpers.h"
#include "framework/app/start_commit.h"
#include "framework/app/sound_object.h"
#include "framework/core/data_seed.h"
#include "framework/core/home_places.h"
#include "framework/core/ino_file.h"
#include "framework/core/package_loader.h"
#include "framework/core/registry_key.h"
#include "framework/core/settings_file.h"
#include "framework/core/system_helpers.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/ui/message_box.h"
#include "suite/game_services.h"
#include "suite/commands.h"
#include "suite/program_main.h"
#include "minigames/shell/high_score_table.h"
#include "minigames/shell/kept_score.h"
#include "platform/system/files.h"
#include "platform/system/notices.h"
#include "platform/system/registry.h"
#include "platform/system/text.h"

namespace {

constexpr ZRESULT kFailure = ZR(0xC8660001);
constexpr int32_t kNoPluginBoxId = 0x2000000;
constexpr int32_t kNoticeBoxId = 0x2000000;

// The box a mini-game's texts describe for errors (each game names its own).
const CInoSection* NoticeBoxSection() {
  for (const char* name : {"message_box_error", "message_box", "message_box_info"})
    if (const CInoSection* section = GuiStore().FindSection(name)) return section;
  return nullptr;
}

// The notices a box showed, one line each on stderr.
void SayShown(const char* program, const std::vector<std::string>& notices) {
  for (std::string notice : notices) {
    std::replace(notice.begin(), notice.end(), '\n', ' ');
    std::fprintf(stderr, "%s: box notice: %s\n", program, notice.c_str());
  }
}

// The application whose settings file WriteSettingsNow writes.
std::atomic<CMiniGameApp*> g_pSettingsApp{nullptr};

bool WriteTheAppsSettings() {
  CMiniGameApp* app = g_pSettingsApp;
  return app != nullptr && app->SaveSettingsNow();
}

}  // namespace

CMiniGameApp::CMiniGameApp(const CMiniGameInfo& info, const CAppConfig& config, const CSoundConfig& soundConfig)
    : CThreadedApp(config, soundConfig), m_info(info), m_settingsSaver(info.program) {
  g_pSpeaker = GetSpeaker();
  g_pSettingsApp = this;
  SetSettingsWriter(WriteTheAppsSettings);
}

CMiniGameApp::~CMiniGameApp() {
  CMiniGameApp* self = this;
  if (g_pSettingsApp.compare_exchange_strong(self, nullptr)) SetSettingsWriter(nullptr);
  // A run that ended before its exit hook (pre-initialisation failed) has
  // nothing to free; one that did free everything there.
  StopGameThread();
  FreeWindows();
  if (g_pSpeaker == GetSpeaker()) g_pSpeaker = nullptr;
  // The keeping of notices begun by the exit ends with the game.
  plat::KeepNoticesFor("");
}

void CMiniGameApp::FreeWindows() {
  plat::ScopedLock lock(m_lock);
  if (m_pRoot != m_pCurrent) DeleteWindow(m_pRoot);
  DeleteWindow(m_pCurrent);
  m_pRoot = m_pCurrent = nullptr;
  CBaseWnd::FlushDeferredDeletes();
}

void CMiniGameApp::DeleteWindow(CBaseWnd* wnd) {
  if (!wnd || wnd == m_pLoading.get() || wnd->IsDeletePending()) return;
  wnd->DeleteLater();
}

// ============================================================ pre-initialisation

void CMiniGameApp::LoadPackages() { LoadRegisteredPackages(m_info.productKey); }

ZRESULT CMiniGameApp::OnPreInit() {
  SetProgramFolder(CWideString(plat::Utf8ToUtf16(HomePlaces().ProgramFolder(m_info.program) + "/").c_str()));
  // The build's packages go into the registry at the first run.
  const DataSeedReport seed = SeedDataRegistry();
  if (ZFailed(seed.result)) std::fprintf(stderr, "%s: %s\n", m_info.program, seed.message.c_str());

  DeclareDescStores(m_info.loadedStores.data(), m_info.loadedStores.size());
  LoadPackages();
  for (DescStoreId id : m_info.requiredStores) {
    if (DescStore(id).GetSectionCount() == 0) {
      return FailStart(u"Not all resource files found.\nReinslall program.");
    }
  }
  if (m_info.settings != MiniGameSettings::kNone && ZFailed(LoadUserSettings())) return kFailure;
  // Said now: the table is written over when a score goes in, or at the end.
  KeepUnusableHighScoresAside(GetProgramFolder());
  return AfterPackagesLoaded();
}

ZRESULT CMiniGameApp::LoadUserSettings() {
  const bool scrambled = m_info.settings == MiniGameSettings::kScrambled;
  CRegistryKey key(RegRoot::kLocalMachine, m_info.productKey, true);
  CWideString registered;
  key.GetString(registered, u"UserSettings", nullptr);
  CWideString fixedPath = GetProgramFolder();
  fixedPath += u"Settings.ino";

  // A settings file always has its section "main"; one that does not load
  // whole is kept aside, never replaced by a fresh one.
  CInoFile loaded;
  const CSettingsFileLoad found =
      ::LoadSettingsFile(registered, fixedPath, scrambled, {"main"}, loaded, m_info.program);
  if (!found.error.empty()) return FailStart(CWideString(plat::Utf8ToUtf16(found.error).c_str()).c_str());

  CInoFile& store = UserStore();
  m_sSettingsPath = found.path;
  if (!found.loaded) {
    m_nSettingsDoc = store.NewDocument(scrambled ? 1 : 0);
    if (m_nSettingsDoc >= 0) {
      store.AddSection(m_nSettingsDoc, "main", CInoFile::kSectionRoom);
      if (store.SaveDocument(m_nSettingsDoc, m_sSettingsPath.c_str()) == 1)
        key.SetString(u"UserSettings", m_sSettingsPath.c_str());
      else
        std::fprintf(stderr, "%s: %s cannot be written\n", m_info.program, m_sSettingsPath.ToUtf8().c_str());
    }
    return 0;
  }
  // A lost value (or one naming another home's file) names the file again.
  if (!(registered == found.path)) key.SetString(u"UserSettings", found.path.c_str());
  m_nSettingsDoc = store.CopyFrom(loaded);
  if (m_nSettingsDoc < 0) {
    return FailStart(u"Error create user settins copy.");
  }
  return 0;
}

void CMiniGameApp::ResetUserSettings(bool recreate) {
  plat::ScopedLock lock(m_lock);
  const bool wasCurrent = m_pRoot && m_pCurrent == m_pRoot;
  if (wasCurrent) m_pCurrent = nullptr;
  DeleteWindow(m_pRoot);
  m_pRoot = nullptr;
  // The root's destructor still writes into the user store.
  CBaseWnd::FlushDeferredDeletes();
  UserStore().RemoveAll();
  m_nSettingsDoc = -1;
  CRegistryKey key(RegRoot::kLocalMachine, m_info.productKey, true);
  CWideString fixedPath = GetProgramFolder();
  fixedPath += u"Settings.ino";
  // Only this home's settings go; another home's are left as they are.
  const CWideString path = ForgetValueOutsideHome(key, u"UserSettings", fixedPath);
  // A save not yet written would bring the old settings back.
  m_settingsSaver.Cancel();
  if (!path.IsEmpty()) plat::DeleteFile(path.ToUtf8());
  if (!recreate) return;
  LoadUserSettings();
  if (wasCurrent) SetState(kMiniGameStateRoot);
}

bool CMiniGameApp::SaveSettingsNow() {
  plat::ScopedLock lock(m_lock);
  return m_nSettingsDoc >= 0 && m_settingsSaver.SaveNow(UserStore(), m_nSettingsDoc, m_sSettingsPath.ToUtf8());
}

// ====================================================== start-up and shutdown

ZRESULT CMiniGameApp::OnInit() {
  if (m_info.loadingWindow) m_pLoading = std::make_unique<CLoadingWnd>(GetProgramFolder());
  return CThreadedApp::OnInit();
}

ZRESULT CMiniGameApp::CreateSurfaces(plat::Display* display, uintptr_t) {
  plat::ScopedLock lock(m_lock);
  plat::Surface* back = GetBackBuffer();
  m_rcScreen = back ? back->Bounds()
                    : plat::Rect{0, 0, display ? display->ScreenWidth() : 0, display ? display->ScreenHeight() : 0};
  EnsureDefaultFont();
  g_pWndPackList = &g_ResPackList;
  g_pSoundPackList = &g_ResPackList;
  g_pSpeaker = GetSpeaker();
  g_pWndDefaultFont = GetDefaultFont();
  // A display mode change comes through here again: the state goes on.
  if (m_bSurfacesMade) return 0;
  m_bSurfacesMade = true;
  if (m_pLoading) {
    m_pLoading->SetTargetSurface(back);
    m_pLoading->CreateFromSection(kLoadingWndId, m_rcScreen, nullptr, 0, GuiStore().FindSection("start_up_wnd"));
  }
  if (m_info.applyVolumes && GetSpeaker()) {
    GetSpeaker()->volumeSounds(ReadSoundVolume());
    GetSpeaker()->volumeMusics(ReadMusicVolume());
  }
  SetState(kMiniGameStateRoot);
  ResumeGameThread();
  return 0;
}

ZRESULT CMiniGameApp::OnExit() {
  // No tick runs while the windows go.
  StopGameThread();
  // The scores kept are in HighScores.sco before the windows go (the
  // territory game writes it itself then).
  FinishKeptScores();
  FreeWindows();
  {
    plat::ScopedLock lock(m_lock);
    m_pLoading.reset();
    const bool notSaved =
        m_nSettingsDoc >= 0 && !m_settingsSaver.SaveAtExit(UserStore(), m_nSettingsDoc, m_sSettingsPath.ToUtf8());
    // Settings that could not be saved are said before the window goes,
    // with what was not shown yet (those the game's end tells: its earnings
    // report, written as its windows go); where nobody can answer the box,
    // that waits for the next window: the island's when it started the game.
    SayAtExit(notSaved ? NoticeBoxSection() : nullptr,
              [this](const std::vector<std::string>& notices) { SayShown(m_info.program, notices); });
  }
  return CThreadedApp::OnExit();
}

// ==================================================================== states

void CMiniGameApp::SetState(int32_t state) {
  plat::ScopedLock lock(m_lock);
  switch (state) {
    case kMiniGameStateRoot: {
      m_nPrevState = m_nState;
      m_nState = kMiniGameStateSwitching;
      if (m_pCurrent && m_pCurrent != m_pRoot) DeleteWindow(m_pCurrent);
      m_pCurrent = nullptr;
      if (!m_pRoot) {
        if (m_pLoading) {
          m_pCurrent = m_pLoading.get();
          m_pLoading->Begin(nullptr, 0, 0, kLoadingSteps, 1);
        }
        CBaseWnd* root = NewRootWindow(m_rcScreen);
        if (m_pLoading) m_pLoading->Reset();
        m_pCurrent = nullptr;
        if (!root) {
          SetState(kMiniGameStateExit);
          return;
        }
        m_pRoot = root;
      }
      while (CBaseWnd* modal = CBaseWnd::GetModalWnd()) CBaseWnd::PopModal(modal);
      CBaseWnd::SetRootWnd(m_pRoot);
      m_pCurrent = m_pRoot;
      m_nState = kMiniGameStateRoot;
      break;
    }
    case kMiniGameStateExit:
      m_nPrevState = m_nState;
      m_nState = kMiniGameStateExit;
      RequestQuit();
      break;
    default:
      break;
  }
}

// ============================================================== result codes

void CMiniGameApp::OfferResult() {
  if (!m_pCurrent) return;
  // The code is cleared on the window current after it ran: a reset of the
  // settings deletes the window that asked for it.
  if (OnWindowResult(m_pCurrent->m_nPendingCommand) == 1 && m_pCurrent) m_pCurrent->m_nPendingCommand = 0;
}

int CMiniGameApp::OnWindowResult(int32_t code) {
  plat::ScopedLock lock(m_lock);
  switch (code) {
    case kMiniGameQuit:
    case kMiniGameExit:
      SetState(kMiniGameStateExit);
      return 1;
    case kMiniGameRunProgram:
      RunRequestedProgram();
      return 0;
    case kMiniGameMinimize:
      RequestMinimize();
      return 1;
    case kMiniGameBack:
      RestorePreviousState();
      return 1;
    case kMiniGameResetSettings:
      ResetUserSettings(true);
      return 1;
    case kMiniGameSave:
      // Written off the frame: the tick only turns the document into bytes.
      if (m_nSettingsDoc >= 0) m_settingsSaver.Queue(UserStore(), m_nSettingsDoc, m_sSettingsPath.ToUtf8());
      return 1;
    default:
      return 0;
  }
}

int32_t CMiniGameApp::RunProgram(const CWideString& path) {
  return RunProcess(path.c_str(), u"/NoCloseFS", false, false, true, false, nullptr);
}

void CMiniGameApp::RunRequestedProgram() {
  if (m_pRoot) m_pRoot->m_nPendingCommand = 0;
  if (!m_pCurrent || !m_pCurrent->m_pRequestText) return;
  m_sLaunchPath = *m_pCurrent->m_pRequestText;
  delete m_pCurrent->m_pRequestText;
  m_pCurrent->m_pRequestText = nullptr;
  if (m_pCurrent->m_bRequestValid <= 0 || m_sLaunchPath.IsEmpty()) {
    m_sLaunchPath.Empty();
    return;
  }
  if (!GetPlugInExecutable(m_sLaunchPath, m_info.productKey)) {
    const CInoSection* section = GuiStore().FindSection("message_box_error");
    CWideString text(u"\\n \\n Error. Plugin not found!\\nReinstall application.!");
    if (section) section->GetString("global_err_no_plugin", text);
    CMessageBox::Open(kNoPluginBoxId, text.c_str(), 0x30000, section);
    m_sLaunchPath.Empty();
    return;
  }
  plat::MainWindow* window = GetWindow();
  if (GetInput()) GetInput()->Close();
  if (GetDisplay()) GetDisplay()->Suspend();
  if (GetSpeaker()) GetSpeaker()->suspend();
  CBaseWnd::BroadcastAll(kWndMsgReleaseSurfaces, 0, 0);
  // Nothing is pumped while the other program runs: out of sight meanwhile.
  if (window) window->Hide();
  if (RunProgram(m_sLaunchPath) == -1) Beep();
  CBaseWnd::BroadcastAll(kWndMsgRestoreSurfaces, 0, 0);
  m_bActive = 1;
  if (window) {
    window->Show();
    window->Raise();
  }
  SetFullScreen(this, true);
  if (GetInput()) GetInput()->Open();
  if (GetDisplay()) GetDisplay()->Resume();
  if (GetSpeaker()) GetSpeaker()->resume();
  m_sLaunchPath.Empty();
}

// ===================================================== frames, ticks, input

template <class Dispatch>
void CMiniGameApp::Forward(Dispatch&& dispatch) {
  plat::ScopedLock lock(m_lock);
  if (m_pCurrent && m_nState != kMiniGameStateSwitching) {
    dispatch(m_pCurrent);
    OfferResult();
  }
  CBaseWnd::FlushDeferredDeletes();
}

ZRESULT CMiniGameApp::RenderFrame(plat::Surface* back, uint32_t) {
  plat::ScopedLock lock(m_lock);
  if (back && m_pCurrent && m_nState != kMiniGameStateSwitching) {
    if (ZFailed(CBaseWnd::DrawTree(m_pCurrent, *back, 0, 0, m_rcScreen, 0)))
      RequestQuit();
    else
      OfferResult();
    if (m_pCurrent == m_pRoot) SayShown(m_info.program, ShowPostedNotices(NoticeBoxSection(), kNoticeBoxId));
  }
  CBaseWnd::FlushDeferredDeletes();
  return 0;
}

ZRESULT CMiniGameApp::OnTick(uint32_t flags) {
  plat::ScopedLock lock(m_lock);
  if (!WaitWhileSuspended()) return 0;
  Forward([flags](CBaseWnd* wnd) { CBaseWnd::TickTree(wnd, flags); });
  return 0;
}

ZRESULT CMiniGameApp::OnKeyDown(uint32_t vk, const plat::KeyList& keys) {
  Forward([&](CBaseWnd* wnd) { CBaseWnd::DispatchKeyDown(wnd, vk, keys); });
  return 0;
}

ZRESULT CMiniGameApp::OnKeyUp(uint32_t vk, const plat::KeyList& keys) {
  Forward([&](CBaseWnd* wnd) { CBaseWnd::DispatchKeyUp(wnd, vk, keys); });
  return 0;
}

ZRESULT CMiniGameApp::OnChar(WCHAR ch, intptr_t lParam) {
  Forward([&](CBaseWnd* wnd) { CBaseWnd::DispatchChar(wnd, ch, lParam); });
  return 0;
}

ZRESULT CMiniGameApp::Pen(PenDispatch dispatch, int x, int y) {
  const ZPoint pt{x, y};
  Forward([&](CBaseWnd* wnd) { dispatch(wnd, x, y, &pt); });
  return 0;
}

ZRESULT CMiniGameApp::OnStylusDown(int x, int y) { return Pen(&CBaseWnd::DispatchPenDown, x, y); }
ZRESULT CMiniGameApp::OnStylusUp(int x, int y) { return Pen(&CBaseWnd::DispatchPenUp, x, y); }
ZRESULT CMiniGameApp::OnStylusDoubleClick(int x, int y) { return Pen(&CBaseWnd::DispatchPenDoubleClick, x, y); }
ZRESULT CMiniGameApp::OnStylusMove(int x, int y) { return Pen(&CBaseWnd::DispatchPenMove, x, y); }
ZRESULT CMiniGameApp::OnPointerHover(int x, int y) { return Pen(&CBaseWnd::DispatchPointerHover, x, y); }

bool CMiniGameApp::OnEscape() {
  bool taken = false;
  Forward([&taken](CBaseWnd* screen) { taken = CBaseWnd::DispatchEscape(screen); });
  return taken;
}

ZRESULT CMiniGameApp::OnMouseWheel(int16_t keys, int16_t delta, uint16_t keyState, int notches) {
  Forward([&](CBaseWnd* wnd) { CBaseWnd::DispatchWheel(wnd, keys, delta, nullptr, keyState, notches); });
  return 0;
}

intptr_t CMiniGameApp::WindowProc(plat::MainWindow* window, uint32_t message, intptr_t wParam,
                                  intptr_t lParam) {
  if (message == WM_SAVER_POWER_ON && m_info.beepOnPowerOn) Beep();
  return CThreadedApp::WindowProc(window, message, wParam, lParam);
}

// ====================================================================== main

bool IsNoCloseFsCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) == 0) continue;
    if (!line.empty()) line += ' ';
    line += argv[i];
  }
  return line == "/NoCloseFS";
}

void FillMiniGameConfig(const CMiniGameInfo& info, bool noCloseFs, CAppConfig& config, CSoundConfig& sound) {
  config = CAppConfig{};
  config.instance = 1;
  config.title = info.title;
  config.errorCaption = info.errorCaption;
  config.frameRate = 30;
  config.tickRate = 30;
  config.displayFlags = 0x8020;
  config.modeWord = noCloseFs ? 0x101 : 1;
  config.keepForeground = StayInFrontSetting();
  // The first size is the device's small mode; given a second size, our
  // display opens at that one (the VGA editions draw 480 x 640).
  const bool second = info.displayWidth2 > 0 && info.displayHeight2 > 0;
  config.displayWidth = second ? 0 : info.displayWidth;
  config.displayHeight = second ? 0 : info.displayHeight;
  config.displayWidth2 = info.displayWidth2;
  config.displayHeight2 = info.displayHeight2;
  config.icon = 101;
  sound = CSoundConfig{22050, 0, 1, 1, 16};
}

uint32_t MiniGameMain(const CMiniGameInfo& info, int argc, const char* const* argv, const MiniGameFactory& make) {
  plat::SetRegistryWaitLimit(kProgramRegistryWait);
  int status = 0;
  if (!StartSingleInstance(info.instanceName, info.program, info.errorCaption, &status))
    return static_cast<uint32_t>(status);
  const bool noCloseFs = IsNoCloseFsCommandLine(argc, argv);
  if (!CheckFreeMemory(kMiniGameMinFreeMemory, noCloseFs, info.title)) return EXIT_CODE_LOW_MEMORY;

  // Everything the start writes to the registry is one commit.
  CStartCommit startCommit;
  CAppConfig config;
  CSoundConfig sound;
  FillMiniGameConfig(info, noCloseFs, config, sound);
  uint32_t result = 0;
  {
    std::unique_ptr<CMiniGameApp> app = make(config, sound);
    if (!app) return 1;
    app->AddForegroundException(u"GAPIFORCEREFRESH", nullptr);
    app->AddForegroundException(u"Dialog", u"\\Windows\\rnaapp.exe");
    result = RunGameApplication(*app, info.program);
  }
  RepaintAllWindows();
  ReleaseSingleInstance();
  return result;
}
