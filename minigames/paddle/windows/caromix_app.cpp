/*
 * Supplies the paddle game's fixed application data, builds the screen manager as the root window,
 * loads the level text once packages are in, and runs the shared mini-game main with a factory for
 * this application.
 */
#include "minigames/paddle/windows/caromix_app.h"

#include "framework/core/res_pack.h"
#include "minigames/paddle/bricks.h"
#include "minigames/paddle/windows/screen_manager.h"
#include "suite/service_keys.h"

namespace caromix {

const CMiniGameInfo kCaromixInfo = {
    u"Vrn Pingrove II v1.1 VGA",
    u"VrnCaromix for Zephyrholms",
    suite::kCaromixFolder,
    u"SOFTWARE\\Varnholt\\Vrn Caromix VGA",
    u"Vrn Caromix Error",
    480,
    640,
    0,
    0,
    {DescStoreId::kGui, DescStoreId::kSound},
    {DescStoreId::kGui},
    MiniGameSettings::kPlain,
    true,
    false,
    false,
    kScreenManagerId,
};

CBaseWnd* CCaromixApp::NewRootWindow(const plat::Rect& screen) {
  auto root = std::make_unique<CScreenManagerWnd>();
  // If Create fails, the unique pointer deletes the window; on success, ownership passes to the
  // caller.
  if (ZFailed(root->Create(Info().rootWindowId, screen, nullptr, 0))) return nullptr;
  return root.release();
}

ZRESULT CCaromixApp::AfterPackagesLoaded() {
  // A failed load makes this step fail too.
  m_bLevelText = LoadLevelText(g_ResPackList);
  return m_bLevelText ? Z_OK : ZE_FAIL;
}

uint32_t CaromixMain(int argc, const char* const* argv) {
  return MiniGameMain(kCaromixInfo, argc, argv, [](const CAppConfig& config, const CSoundConfig& sound) {
    return std::unique_ptr<CMiniGameApp>(new CCaromixApp(config, sound));
  });
}

}  // namespace caromix
