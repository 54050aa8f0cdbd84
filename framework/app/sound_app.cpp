#include "framework/app/sound_app.h"

#include <cstdio>
#include <cstdlib>

#include "framework/app/sound_object.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/ui/base_wnd.h"

CSoundApp::CSoundApp(const CAppConfig& config, const CSoundConfig& soundConfig)
    : CAppBase(config), m_soundConfig(soundConfig) {
  const CAppDrivers& drivers = GetAppDrivers();
  if (drivers.createSpeaker) m_pSpeaker = drivers.createSpeaker();
}

CSoundApp::~CSoundApp() {
  // The built-in default font goes with the application (a later one builds
  // it again); the window layer's fallback must not keep pointing at it.
  if (CBitmapFont* font = GetDefaultFont(); font != nullptr && g_pWndDefaultFont == font)
    g_pWndDefaultFont = nullptr;
  DestroyDefaultFont();
  // Sound objects that outlive the application must not reach a dead speaker.
  if (g_pSpeaker == m_pSpeaker.get()) g_pSpeaker = nullptr;
}

ZRESULT CSoundApp::OpenSpeaker() {
  if (m_soundConfig.sampleRate == 0) return 0;
  if (!m_pSpeaker) return Z_E_FAIL;
  const CSoundConfig& c = m_soundConfig;
  if (c.bitDepth != 0)
    return m_pSpeaker->open(c.sampleRate, c.bitDepth, c.stereo, c.fourth, c.fifth) == 0 ? 0 : Z_E_FAIL;
  if (m_pSpeaker->open(c.sampleRate, 16, c.stereo, c.fourth, c.fifth) == 0) return 0;
  if (m_pSpeaker->open(c.sampleRate, 8, c.stereo, c.fourth, c.fifth) == 0) return 0;
  return Z_E_FAIL;
}

ZRESULT CSoundApp::OnInit() {
  // Storage-card notices have no counterpart here: nothing to register for.
  return OpenSpeaker();
}

ZRESULT CSoundApp::OnExit() {
  if (m_pSpeaker) m_pSpeaker->close();
  return 0;
}

ZRESULT CSoundApp::OnSuspend() {
  if (m_pSpeaker) m_pSpeaker->suspend();
  return 0;
}

ZRESULT CSoundApp::OnResume() {
  if (m_pSpeaker) m_pSpeaker->resume();
  return 0;
}

ZRESULT CSoundApp::ReopenSpeaker() {
  if (m_pSpeaker) m_pSpeaker->close();
  ZRESULT hr = OpenSpeaker();
  if (m_pSpeaker) m_pSpeaker->resume();
  return hr;
}

int CSoundApp::AddForegroundException(const WCHAR* className, const WCHAR* programPath) {
  if (!className) return 0;
  m_exceptionClasses.emplace_back(className);
  m_exceptionPaths.emplace_back(programPath ? programPath : u"");
  return 1;
}

bool CSoundApp::IsForegroundException(const CForegroundInfo& info) const {
  if (info.className.IsEmpty()) return false;
  for (size_t i = 0; i < m_exceptionClasses.size(); ++i) {
    if (plat::WideCmpNoCase(m_exceptionClasses[i].c_str(), info.className.c_str()) != 0) continue;
    if (m_exceptionPaths[i].IsEmpty() ||
        plat::WideCmpNoCase(m_exceptionPaths[i].c_str(), info.programPath.c_str()) == 0)
      return true;
  }
  return false;
}

void CSoundApp::Beep() {
  std::fputc('\a', stderr);
  std::fflush(stderr);
}

intptr_t CSoundApp::WindowProc(plat::MainWindow* window, uint32_t message, intptr_t wParam,
                               intptr_t lParam) {
  switch (message) {
    case plat::kMsgActivate:
      // Another program taking the foreground is, on a desktop, the window
      // being minimised or hidden while the game runs, or for a run that
      // says so any loss of the focus; otherwise a mere loss of the focus
      // (or the window going away because the game suspended itself) is the
      // inactive state, handled below.
      if (plat::ActivateStateOf(wParam) == plat::kActivateInactive && m_config.keepForeground == 0 &&
          (plat::ActivateMinimized(wParam) || EndsAtFocusLoss()) && IsActive()) {
        if (!IsForegroundException(GetForegroundInfo(lParam))) {
          // Out of sight: nobody sees a box at its end.
          NoteNobodyToAsk();
          RequestQuit();
        }
        return 0;
      }
      break;
    case plat::kMsgChar:
      OnChar(static_cast<WCHAR>(wParam & 0xFFFF), lParam);
      return 0;
    case plat::kMsgWheel:
      if (IsActive()) {
        const uint16_t keyState = static_cast<uint16_t>(plat::WheelKeysOf(wParam));
        const int16_t delta = static_cast<int16_t>(plat::WheelDeltaOf(wParam));
        OnMouseWheel(static_cast<int16_t>(keyState), delta, keyState, delta / plat::kWheelDelta);
        return 0;
      }
      break;
    case plat::kMsgPackReadFailed:
      if (wParam) {
        auto* path = reinterpret_cast<WCHAR*>(wParam);
        SetErrorText(path, 0);
        std::free(path);
      }
      PostQuit(plat::kQuitCodeNoExitHook);
      Beep();
      return 0;
    case plat::kMsgShellNotice:
      return 0;
    default:
      break;
  }
  return CAppBase::WindowProc(window, message, wParam, lParam);
}
