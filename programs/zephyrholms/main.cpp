// The island game. Until the game itself lands this starts the application
// shell: the game's window and configuration, the packages of the data
// build, a scene drawn from them (backdrop, an animated sprite, bitmap-font
// and default-font text), the theme music and a click on every tap, the
// game thread ticking the scene, and a report of the input on stdout.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/app/sound_object.h"
#include "framework/app/threaded_app.h"
#include "framework/core/data_seed.h"
#include "framework/core/package_loader.h"
#include "framework/core/stores.h"
#include "framework/gfx/bitmap_font.h"
#include "framework/gfx/image_surface.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/text_draw.h"
#include "platform/kit/blit.h"
#include "platform/kit/drivers.h"
#include "platform/sdl/mixer_speaker.h"
#include "platform/system/thread.h"

namespace {

const WCHAR kTitle[] = u"Vrn Zephyrholms v1.1 VGA";
const WCHAR kClassName[] = u"VrnZephyrholms1_WndClass";
const WCHAR kMainKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";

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
    g_GameMusic.StopMusic();
    m_click.reset();
    return CThreadedApp::OnExit();
  }

  ZRESULT CreateSurfaces(plat::Display*, uintptr_t) override {
    plat::ScopedLock lock(m_lock);
    g_pSoundPackList = &g_ResPackList;
    g_pSpeaker = GetSpeaker();
    LoadImage(100200, m_backdrop);
    if (CResPack* pack = g_ResPackList.FindPack(100306)) {
      m_sprite.LoadFromPack(pack, 100306);
      m_sprite.SetAnimation(1, 4, 1, 0, 0);  // looping, 4 ticks a frame
    }
    if (CInoSection* fonts = GuiStore().FindSection("fonts")) {
      m_title.reset(CreateFontFromPrefix(&g_ResPackList, new CBitmapFont, fonts, "bold"));
      m_text.reset(CreateFontFromPrefix(&g_ResPackList, new CBitmapFont, fonts, "text"));
    }
    EnsureDefaultFont();
    if (CInoSection* click = SoundStore().FindSection("click")) {
      m_click = std::make_unique<CSoundObject>();
      m_click->LoadSound(click->GetUInt("soundRCID", 0), false);
    }
    if (CInoSection* theme = SoundStore().FindSection("music_theme")) {
      g_GameMusic.LoadMusic(theme->GetUInt("musicRCID", 0), false);
      g_GameMusic.PlayMusic(-1, theme->GetInt("music_vol", 64));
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
    if (m_backdrop.IsValid())
      plat::Blit(*back, 0, 0, m_backdrop, nullptr, 0, nullptr);
    else
      back->Fill(plat::To565(0x204080));
    plat::BlitFx white;
    white.color = 0xFFFFFF;
    if (m_title)
      DrawBitmapText(*back, 240, 40, u"Zephyrholms", m_title.get(), plat::kTextCenter, 0,
                     plat::kBlitColorFill, &white);
    if (m_text)
      DrawBitmapText(*back, 240, 80, u"The framework is running.", m_text.get(), plat::kTextCenter, 0,
                     plat::kBlitColorFill, &white);
    if (m_sprite.GetFrameCount() > 0) {
      int w = 0, h = 0;
      m_sprite.GetFrameSize(&w, &h, -1);
      m_sprite.Draw(*back, -1, m_nPenX - w / 2, m_nPenY - h / 2, nullptr, plat::kBlitKeySrc);
    }
    CWideString line;
    line.Format(u"tick %d, taps %d", m_nTicks, m_nTaps);
    DrawDefaultText(*back, 8, 614, line.c_str(), 0xFFFFFF);
    return 0;
  }

  ZRESULT OnTick(uint32_t) override {
    plat::ScopedLock lock(m_lock);
    if (!WaitWhileSuspended()) return 0;
    ++m_nTicks;
    m_sprite.Tick();
    return 0;
  }

  ZRESULT OnKeyDown(uint32_t vk, const plat::KeyList&) override {
    Say("shell: key down 0x%X", static_cast<int>(vk));
    return 0;
  }
  ZRESULT OnKeyUp(uint32_t vk, const plat::KeyList&) override {
    Say("shell: key up 0x%X", static_cast<int>(vk));
    return 0;
  }
  ZRESULT OnStylusDown(int x, int y) override {
    plat::ScopedLock lock(m_lock);
    m_nPenX = x;
    m_nPenY = y;
    ++m_nTaps;
    if (m_click) m_click->PlaySound(1, 30);
    Say("shell: pen down %d %d", x, y);
    return 0;
  }
  ZRESULT OnStylusUp(int x, int y) override {
    Say("shell: pen up %d %d", x, y);
    return 0;
  }
  ZRESULT OnChar(WCHAR ch, intptr_t) override {
    Say("shell: char U+%04X", static_cast<int>(ch));
    return 0;
  }

 private:
  static void LoadImage(uint32_t id, CImageSurface& image) {
    void* block = nullptr;
    uint32_t size = 0;
    if (g_ResPackList.ReadItem(id, &block, &size)) image.LoadFromMemory(0, block, size);
  }

  plat::RecursiveLock m_lock;
  CImageSurface m_backdrop;
  CSprite m_sprite;
  std::unique_ptr<CBitmapFont> m_title, m_text;
  std::unique_ptr<CSoundObject> m_click;
  int m_nTicks = 0, m_nTaps = 0;
  int m_nPenX = 240, m_nPenY = 320;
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
