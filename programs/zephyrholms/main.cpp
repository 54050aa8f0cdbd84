// The island game. Until the game itself lands this starts the application
// shell: a window with the game's configuration that draws a plain scene,
// runs the game thread and reports the input it receives on stdout.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/app/threaded_app.h"
#include "platform/kit/drivers.h"
#include "platform/sdl/mixer_speaker.h"
#include "platform/system/text.h"

namespace {

const WCHAR kTitle[] = u"Vrn Zephyrholms v1.1 VGA";
const WCHAR kClassName[] = u"VrnZephyrholms1_WndClass";

class CShellApp : public CThreadedApp {
 public:
  using CThreadedApp::CThreadedApp;

  ZRESULT OnInit() override {
    ZRESULT hr = CThreadedApp::OnInit();
    std::printf("shell: started\n");
    std::fflush(stdout);
    return hr;
  }
  ZRESULT OnExit() override {
    std::printf("shell: exit after %d ticks\n", m_nTicks.load());
    std::fflush(stdout);
    return CThreadedApp::OnExit();
  }
  ZRESULT CreateSurfaces(plat::Display*, uintptr_t) override { return 0; }
  ZRESULT RestoreSurfaces(plat::Display*, uintptr_t) override {
    if (!m_bStarted) {
      m_bStarted = true;
      ResumeGameThread();
    }
    return 0;
  }
  ZRESULT RenderFrame(plat::Surface* back, uint32_t) override {
    if (!back) return 0;
    // A sky-to-sea gradient, a sun that follows the last tap and a strip that
    // shows the game thread ticking.
    for (int y = 0; y < back->Height(); ++y) {
      const int t = y * 255 / (back->Height() - 1);
      const uint32_t rgb = y < 420 ? (uint32_t(40 + t / 3) << 16) | (uint32_t(90 + t / 3) << 8) | 220u
                                   : (uint32_t(20) << 16) | (uint32_t(60 + t / 4) << 8) | 150u;
      plat::Rect row{0, y, back->Width(), y + 1};
      back->Fill(plat::To565(rgb), &row);
    }
    plat::Rect sun = plat::Rect::XYWH(m_sunX - 20, m_sunY - 20, 40, 40);
    back->Fill(plat::To565(0xFFD040), &sun);
    const int w = (m_nTicks.load() % 30) * back->Width() / 30;
    plat::Rect strip{0, back->Height() - 6, w, back->Height()};
    back->Fill(plat::To565(0xFFFFFF), &strip);
    return 0;
  }
  ZRESULT OnTick(uint32_t) override {
    ++m_nTicks;
    return 0;
  }
  ZRESULT OnKeyDown(uint32_t vk, const plat::KeyList&) override {
    std::printf("shell: key down 0x%X\n", vk);
    std::fflush(stdout);
    return 0;
  }
  ZRESULT OnKeyUp(uint32_t vk, const plat::KeyList&) override {
    std::printf("shell: key up 0x%X\n", vk);
    std::fflush(stdout);
    return 0;
  }
  ZRESULT OnStylusDown(int x, int y) override {
    m_sunX = x;
    m_sunY = y;
    std::printf("shell: pen down %d %d\n", x, y);
    std::fflush(stdout);
    return 0;
  }
  ZRESULT OnStylusUp(int x, int y) override {
    std::printf("shell: pen up %d %d\n", x, y);
    std::fflush(stdout);
    return 0;
  }
  ZRESULT OnChar(WCHAR ch, intptr_t) override {
    std::printf("shell: char U+%04X\n", static_cast<unsigned>(ch));
    std::fflush(stdout);
    return 0;
  }

 private:
  std::atomic<int> m_nTicks{0};
  int m_sunX = 380, m_sunY = 120;
  bool m_bStarted = false;
};

}  // namespace

int main(int argc, char** argv) {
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

  int status = 0;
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
