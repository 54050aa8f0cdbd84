// The paddle game's application: the mini-game application with the paddle
// game's names, keys and data, the level text, and the screen manager as its
// root window.
#pragma once

#include <cstdint>
#include <memory>

#include "minigames/shell/minigame_app.h"

namespace caromix {

// Title "Vrn Pingrove II v1.1 VGA", run-once name "VrnCaromix for
// Zephyrholms", key "SOFTWARE\Varnholt\Vrn Caromix VGA"; the gui and sound
// types (gui required); a plain settings file; the loading window; the
// volumes are applied by the screen manager, not the application.
extern const CMiniGameInfo kCaromixInfo;

class CCaromixApp : public CMiniGameApp {
 public:
  CCaromixApp(const CAppConfig& config, const CSoundConfig& soundConfig)
      : CMiniGameApp(kCaromixInfo, config, soundConfig) {}

  bool LevelTextLoaded() const { return m_bLevelText; }

 protected:
  // The screen manager (id 10001, no parent, style 0).
  CBaseWnd* NewRootWindow(const plat::Rect& screen) override;
  // The level text ("levels"/"levDescID"); without it the game cannot start.
  ZRESULT AfterPackagesLoaded() override;

 private:
  bool m_bLevelText = false;
};

// The program: MiniGameMain with a CCaromixApp.
uint32_t CaromixMain(int argc, const char* const* argv);

}  // namespace caromix
