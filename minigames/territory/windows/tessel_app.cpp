/*
 * Fills in the territory game's application description and builds its root window. NewRootWindow
 * gives a new CMainWnd the loading window, display, frame rate and settings document, then creates
 * it. TesselMain hands the description and a factory for CTesselApp to MiniGameMain.
 */
#include "minigames/territory/windows/tessel_app.h"

#include "minigames/territory/windows/main_wnd.h"
#include "suite/service_keys.h"

namespace tessel {

const CMiniGameInfo kTesselInfo = {
    u"Vrn Tessel II v1.1 VGA",
    u"VrnTessel for Zephyrholms",
    suite::kTesselFolder,
    u"SOFTWARE\\Varnholt\\Tessel VGA",
    u"Zephyrholms Error",
    240,
    320,
    480,
    640,
    {DescStoreId::kGui, DescStoreId::kGame, DescStoreId::kSound},
    {DescStoreId::kGui, DescStoreId::kGame},
    MiniGameSettings::kScrambled,
    true,
    true,
    true,
    10001,
};

CBaseWnd* CTesselApp::NewRootWindow(const plat::Rect& screen) {
  auto root = std::make_unique<CMainWnd>();
  root->SetLoadingWindow(GetLoadingWindow());
  root->SetDisplay(GetDisplay());
  root->SetFramesPerSecond(static_cast<int>(GetConfig().frameRate));
  root->GameScreen().SetSettingsDocument(GetSettingsDocument());
  // The setters run before Create. If Create fails, the unique_ptr deletes the window and null is
  // returned; otherwise release gives the caller the raw window.
  if (ZFailed(root->Create(Info().rootWindowId, screen, nullptr, 0))) return nullptr;
  return root.release();
}

uint32_t TesselMain(int argc, const char* const* argv) {
  return MiniGameMain(kTesselInfo, argc, argv, [](const CAppConfig& config, const CSoundConfig& sound) {
    return std::unique_ptr<CMiniGameApp>(new CTesselApp(config, sound));
  });
}

}  // namespace tessel
