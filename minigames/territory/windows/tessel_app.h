// The territory game's application: the mini-game application with the
// territory game's names, keys and data, and CMainWnd as its root window.
#pragma once

#include <cstdint>
#include <memory>

#include "minigames/shell/minigame_app.h"

namespace tessel {

// Title "Vrn Tessel II v1.1 VGA", run-once name "VrnTessel for Zephyrholms",
// key "SOFTWARE\Varnholt\Tessel VGA"; the gui, game and sound types (the
// first two required); a scrambled settings file; the loading window.
extern const CMiniGameInfo kTesselInfo;

class CTesselApp : public CMiniGameApp {
 public:
  CTesselApp(const CAppConfig& config, const CSoundConfig& soundConfig)
      : CMiniGameApp(kTesselInfo, config, soundConfig) {}

 protected:
  // A CMainWnd (id 10001, no parent, style 0) that steps the loading bar
  // after each of its seven stages.
  CBaseWnd* NewRootWindow(const plat::Rect& screen) override;
};

// The program: MiniGameMain with a CTesselApp.
uint32_t TesselMain(int argc, const char* const* argv);

}  // namespace tessel
