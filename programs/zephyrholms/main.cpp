// The island game.
#include <string>

#include "framework/app/app_base.h"
#include "island/core/island_app.h"
#include "island/core/island_main.h"
#include "platform/kit/drivers.h"
#include "platform/sdl/message_box.h"
#include "platform/sdl/mixer_speaker.h"
#include "platform/system/process.h"

int main(int argc, char** argv) {
  const plat::DriverOptions options = plat::DriverOptions::FromCommandLine(argc, argv);
  CAppDrivers drivers;
  drivers.openDrivers = [options] { return plat::OpenDrivers(options); };
  drivers.createSpeaker = [] { return plat::CreateSpeaker(); };
  SetAppDrivers(drivers);
  SetSystemMessageBox([options](const CWideString& text, const CWideString& caption) {
    plat::ShowDesktopMessageBox(options, caption.ToUtf8(), text.ToUtf8());
  });
  return plat::ExitStatusFor(IslandMain(argc, argv));
}
