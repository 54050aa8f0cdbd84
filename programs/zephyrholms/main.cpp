// The island game.
#include <string>

#include "framework/app/app_base.h"
#include "framework/app/process_helpers.h"
#include "island/core/island_app.h"
#include "island/core/island_main.h"
#include "platform/kit/drivers.h"
#include "platform/sdl/message_box.h"
#include "platform/sdl/mixer_speaker.h"
#include "platform/system/process.h"

namespace {

const char kHelp[] =
    "usage: zephyrholms [/NoCloseFS | -ScreenSaver] [switches]\n"
    "The island-building game. One copy runs at a time: a second start brings\n"
    "the running one to the front.\n"
    "\n"
    "  /NoCloseFS          started by another program of the suite: keep the full\n"
    "                      screen at exit, no message box on too little memory\n"
    "  -ScreenSaver        start as the screen saver (the screen-saver service does)\n";

}  // namespace

int main(int argc, char** argv) {
  if (ShowHelpIfAsked(argc, argv, kHelp)) return 0;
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
