/*
 * Defines the bubble game's descriptor and its application. The root window is a full-screen
 * CRootWnd, packages come from the product key's numbered values, and the random generator is
 * seeded once packages are loaded. OrbelloMain hands MiniGameMain a factory that builds the
 * application from the two configs.
 */
#include "minigames/bubble/windows/orbello_app.h"

#include <memory>

#include "framework/core/package_loader.h"
#include "platform/system/random.h"
#include "platform/system/time.h"
#include "minigames/bubble/windows/root_wnd.h"
#include "suite/service_keys.h"

namespace orbello {

const CMiniGameInfo kOrbelloInfo = {
    u"Vrn Orbello VGA 1.1",
    u"VrnOrbello for Zephyrholms",
    suite::kOrbelloFolder,
    u"SOFTWARE\\Varnholt\\Orbello VGA",
    u"Vrn Orbello Error",
    240,
    320,
    480,
    640,
    {DescStoreId::kGui, DescStoreId::kAddon, DescStoreId::kSound},
    {DescStoreId::kGui},
    MiniGameSettings::kNone,
    false,
    false,
    false,
    kRootId,
};

CBaseWnd* COrbelloApp::NewRootWindow(const plat::Rect& screen) {
  auto root = std::make_unique<CRootWnd>();
  // On a failed Create the unique_ptr destroys the window, so null comes back with nothing left
  // over; release hands ownership to the caller only on success.
  if (ZFailed(root->Create(Info().rootWindowId, screen, nullptr, 8))) return nullptr;
  return root.release();
}

void COrbelloApp::LoadPackages() { LoadNumberedPackages(Info().productKey); }

ZRESULT COrbelloApp::AfterPackagesLoaded() {
  plat::SRand(plat::TickCount());
  return 0;
}

uint32_t OrbelloMain(int argc, const char* const* argv) {
  return MiniGameMain(kOrbelloInfo, argc, argv, [](const CAppConfig& config, const CSoundConfig& sound) {
    return std::unique_ptr<CMiniGameApp>(new COrbelloApp(config, sound));
  });
}

}  // namespace orbello
