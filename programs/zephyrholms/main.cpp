// The island game. Until the game itself lands this starts the application
// shell: the game's window and configuration, the packages of the data
// build, the loading window while the framework showcase is built, then the
// showcase (every control of the toolkit, drawn from the data packages) with
// the theme music, the game thread ticking it, and a report of the input on
// stdout.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/app/process_helpers.h"
#include "framework/app/sound_object.h"
#include "framework/app/threaded_app.h"
#include "framework/core/data_seed.h"
#include "framework/core/package_loader.h"
#include "framework/core/stores.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/ui/progress_wnd.h"
#include "platform/kit/drivers.h"
#include "platform/sdl/mixer_speaker.h"
#include "platform/system/thread.h"
#include "programs/zephyrholms/showcase.h"

namespace {

const WCHAR kTitle[] = u"Vrn Zephyrholms v1.1 VGA";
const WCHAR kClassName[] = u"VrnZephyrholms1_WndClass";
const WCHAR kMainKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";

const char kHelp[] =
    "usage: zephyrholms [/NoCloseFS | -ScreenSaver] [switches]\n"
    "The island-building game. One copy runs at a time: a second start brings\n"
    "the running one to the front.\n"
    "\n"
    "  /NoCloseFS          keep the full-screen state at exit (alone, as the first argument)\n"
    "  -ScreenSaver        start as the screen saver (the screen-saver service does)\n";

void Say(const char* fmt, int a = 0, int b = 0) {
  std::printf(fmt, a, b);
  std::printf("\n");
  std::fflush(stdout);
}

class CShellApp : public CThreadedApp {
 public:
  using CThreadedApp::CThreadedApp;

  ZRESULT OnPreInit() override {
    DataSeedReport seed = SeedDataRegistry();
    if (ZFailed(seed.result)) std::fprintf(stderr, "zephyrholms: %s\n", seed.message.c_str());
    CPackageLoadReport packages = LoadRegisteredPackages(kMainKey);
    Say("shell: %d packages, %d description texts", packages.registered, packages.descriptions);
    return 0;
  }

  ZRESULT OnInit() override {
    ZRESULT hr = CThreadedApp::OnInit();
    Say("shell: started");
    return hr;
  }

  ZRESULT OnExit() override {
    StopGameThread();
    Say("shell: exit after %d ticks", m_nTicks);
    plat::ScopedLock lock(m_lock);
    g_GameMusic.StopMusic();
    m_pScreen.reset();
    m_pProgress.reset();
    CBaseWnd::FlushDeferredDeletes();
    return CThreadedApp::OnExit();
  }

  ZRESULT CreateSurfaces(plat::Display*, uintptr_t) override {
    plat::ScopedLock lock(m_lock);
    g_pSoundPackList = &g_ResPackList;
    g_pSpeaker = GetSpeaker();
    g_pWndPackList = &g_ResPackList;
    EnsureDefaultFont();
    g_pWndDefaultFont = GetDefaultFont();
    if (!m_pScreen && !m_pProgress) {
      // The loading window stands for the whole screen while the showcase
      // is built, one stage per frame.
      m_pProgress = std::make_unique<CProgressWnd>();
      m_pProgress->SetTargetSurface(GetBackBuffer());
      m_pProgress->CreateFromSection(1, plat::Rect{0, 0, 480, 640}, nullptr, 0,
                                     GuiStore().FindSection("start_up_wnd"));
      m_pProgress->Begin(nullptr, 0, 0, kLoadingStages, 1);
    }
    return 0;
  }

  ZRESULT RestoreSurfaces(plat::Display*, uintptr_t) override {
    if (!m_bStarted) {
      m_bStarted = true;
      ResumeGameThread();
    }
    return 0;
  }

  ZRESULT RenderFrame(plat::Surface* back, uint32_t) override {
    if (!back) return 0;
    plat::ScopedLock lock(m_lock);
    const plat::Rect all = back->Bounds();
    if (m_pProgress) {
      LoadingStage(m_pProgress->GetPos());
      m_pProgress->StepIt();
      CBaseWnd::DrawTree(m_pProgress.get(), *back, 0, 0, all, 0);
      if (m_pProgress->GetPos() >= kLoadingStages) {
        m_pProgress.reset();
        m_pScreen = std::make_unique<CShowcaseScreen>();
        m_pScreen->Create(2, all, nullptr, 0);
        Say("shell: showcase ready");
      }
    } else if (m_pScreen) {
      CBaseWnd::DrawTree(m_pScreen.get(), *back, 0, 0, all, 0);
    }
    CBaseWnd::FlushDeferredDeletes();
    return 0;
  }

  ZRESULT OnTick(uint32_t flags) override {
    plat::ScopedLock lock(m_lock);
    if (!WaitWhileSuspended()) return 0;
    ++m_nTicks;
    if (m_pScreen) CBaseWnd::TickTree(m_pScreen.get(), flags);
    CBaseWnd::FlushDeferredDeletes();
    return 0;
  }

  ZRESULT OnKeyDown(uint32_t vk, const plat::KeyList& keys) override {
    Say("shell: key down 0x%X", static_cast<int>(vk));
    plat::ScopedLock lock(m_lock);
    if (m_pScreen) CBaseWnd::DispatchKeyDown(m_pScreen.get(), vk, keys);
    CBaseWnd::FlushDeferredDeletes();
    return 0;
  }
  ZRESULT OnKeyUp(uint32_t vk, const plat::KeyList& keys) override {
    Say("shell: key up 0x%X", static_cast<int>(vk));
    plat::ScopedLock lock(m_lock);
    if (m_pScreen) CBaseWnd::DispatchKeyUp(m_pScreen.get(), vk, keys);
    CBaseWnd::FlushDeferredDeletes();
    return 0;
  }
  ZRESULT OnChar(WCHAR ch, intptr_t lParam) override {
    Say("shell: char U+%04X", static_cast<int>(ch));
    plat::ScopedLock lock(m_lock);
    if (m_pScreen) CBaseWnd::DispatchChar(m_pScreen.get(), ch, lParam);
    CBaseWnd::FlushDeferredDeletes();
    return 0;
  }
  ZRESULT OnStylusDown(int x, int y) override {
    Say("shell: pen down %d %d", x, y);
    return Pen(&CBaseWnd::DispatchPenDown, x, y);
  }
  ZRESULT OnStylusUp(int x, int y) override {
    Say("shell: pen up %d %d", x, y);
    return Pen(&CBaseWnd::DispatchPenUp, x, y);
  }
  ZRESULT OnStylusDoubleClick(int x, int y) override { return Pen(&CBaseWnd::DispatchPenDoubleClick, x, y); }
  ZRESULT OnStylusMove(int x, int y) override { return Pen(&CBaseWnd::DispatchPenMove, x, y); }

 private:
  static constexpr int32_t kLoadingStages = 7;

  using PenDispatch = ZRESULT (*)(CBaseWnd*, int, int, const ZPoint*);
  ZRESULT Pen(PenDispatch dispatch, int x, int y) {
    plat::ScopedLock lock(m_lock);
    const ZPoint pt{x, y};
    if (m_pScreen) dispatch(m_pScreen.get(), x, y, &pt);
    else if (m_pProgress) dispatch(m_pProgress.get(), x, y, &pt);
    CBaseWnd::FlushDeferredDeletes();
    return 0;
  }

  // The work of one loading stage: what the showcase needs, read ahead so
  // that the screen itself builds from warm caches.
  void LoadingStage(int32_t stage) {
    if (stage == 1) {
      if (CInoSection* theme = SoundStore().FindSection("music_theme")) {
        g_GameMusic.LoadMusic(theme->GetUInt("musicRCID", 0), false);
        g_GameMusic.PlayMusic(-1, theme->GetInt("music_vol", 64));
      }
    }
  }

  plat::RecursiveLock m_lock;
  std::unique_ptr<CProgressWnd> m_pProgress;
  std::unique_ptr<CShowcaseScreen> m_pScreen;
  int m_nTicks = 0;
  bool m_bStarted = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (ShowHelpIfAsked(argc, argv, kHelp)) return 0;
  int status = 0;
  if (!StartSingleInstance(u"VrnZephyrholms", "zephyrholms", &status)) return status;

  // One switch per start, compared exactly.
  const bool noCloseFS = argc > 1 && std::strcmp(argv[1], "/NoCloseFS") == 0;

  CAppDrivers drivers;
  plat::DriverOptions options = plat::DriverOptions::FromCommandLine(argc, argv);
  drivers.openDrivers = [options] { return plat::OpenDrivers(options); };
  drivers.createSpeaker = [] { return plat::CreateSpeaker(); };
  SetAppDrivers(drivers);

  CAppConfig config;
  config.instance = 1;
  config.title = kTitle;
  config.className = kClassName;
  config.modeWord = noCloseFS ? 0x101 : 1;
  config.keepForeground = 1;
  CSoundConfig sound;

  {
    CShellApp app(config, sound);
    app.AddForegroundException(u"GAPIFORCEREFRESH", nullptr);
    ZRESULT hr = app.Run();
    if (!app.GetErrorText().IsEmpty()) {
      std::fprintf(stderr, "zephyrholms: %s\n", app.GetErrorText().ToUtf8().c_str());
      status = 1;
    } else if (ZFailed(hr)) {
      status = 1;
    }
  }
  return status;
}
