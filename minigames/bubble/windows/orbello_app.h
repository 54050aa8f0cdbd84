// The bubble game's application: the mini-game application with the bubble
// game's names, keys and data, and CRootWnd as its root window. Its packages
// are the values "1".."ResCount" of its own key (no "Res" subkey); it has no
// loading window and no settings file.
#pragma once

#include <cstdint>

#include "minigames/shell/minigame_app.h"

namespace orbello {

// Title "Vrn Orbello VGA 1.1", run-once name "VrnOrbello for Zephyrholms",
// key "SOFTWARE\Varnholt\Orbello VGA"; the gui, addon and sound types (gui
// required); the display opens at 480x640 (the game's data is laid out for
// it).
extern const CMiniGameInfo kOrbelloInfo;

class COrbelloApp : public CMiniGameApp {
 public:
  COrbelloApp(const CAppConfig& config, const CSoundConfig& soundConfig)
      : CMiniGameApp(kOrbelloInfo, config, soundConfig) {}

 protected:
  // A CRootWnd (id 10001, no parent, style 8).
  CBaseWnd* NewRootWindow(const plat::Rect& screen) override;
  // The numbered values of the key.
  void LoadPackages() override;
  // Seeds the random generator from the tick count (the virtual clock in a
  // scripted run, so such a run repeats).
  ZRESULT AfterPackagesLoaded() override;
};

// The program: MiniGameMain with a COrbelloApp.
uint32_t OrbelloMain(int argc, const char* const* argv);

}  // namespace orbello
