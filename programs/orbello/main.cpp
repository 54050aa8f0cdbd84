// The bubble-shooter mini-game.
#include "platform/system/process.h"
#include "minigames/bubble/windows/orbello_app.h"
#include "programs/program_drivers.h"

namespace {

// The usage text handed to InstallProgramDrivers along with the command line; /NoCloseFS reaches
// the game only through the argv passed on to OrbelloMain.
const char kHelp[] =
    "usage: orbello [/NoCloseFS] [switches]\n"
    "The bubble shooter: aim the crossbow, burst three of a colour, keep the\n"
    "bubbles off the rope. Classic and puzzle games; points pay water into the island.\n"
    "One copy runs at a time: a second start brings the running one to the front.\n"
    "\n"
    "  /NoCloseFS          started by the island game: keep the full screen at exit,\n"
    "                      no message box on too little memory (the whole command\n"
    "                      line apart from the driver switches)\n";

}  // namespace

int main(int argc, char** argv) {
  // When InstallProgramDrivers answers false, the program ends here with status 0 and OrbelloMain
  // is never called.
  if (!InstallProgramDrivers(argc, argv, kHelp)) return 0;
  // OrbelloMain's result is turned into the process's exit status by plat::ExitStatusFor.
  return plat::ExitStatusFor(orbello::OrbelloMain(argc, argv));
}
