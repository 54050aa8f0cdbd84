// The island game.
#include "island/core/island_main.h"
#include "platform/system/process.h"
#include "programs/program_drivers.h"

namespace {

// Printed by InstallProgramDrivers when --help is asked for, before any driver is installed.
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
  // Help printed ends the process with 0 before IslandMain runs; otherwise the drivers and desktop
  // message box are already set.
  if (!InstallProgramDrivers(argc, argv, kHelp)) return 0;
  // IslandMain gets the unchanged argv; plat::ExitStatusFor maps its result to the exit status.
  return plat::ExitStatusFor(IslandMain(argc, argv));
}
