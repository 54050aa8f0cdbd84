// The ball-and-paddle mini-game.
#include "platform/system/process.h"
#include "minigames/paddle/windows/caromix_app.h"
#include "programs/program_drivers.h"

namespace {

// The usage text handed to InstallProgramDrivers together with the command line; it describes
// /NoCloseFS, which reaches the game through the argv passed on below.
const char kHelp[] =
    "usage: caromix [/NoCloseFS] [switches]\n"
    "The ball-and-paddle game: keep the ball in play and break every brick.\n"
    "One copy runs at a time: a second start brings the running one to the front.\n"
    "\n"
    "  /NoCloseFS          started by the island game: keep the full screen at exit,\n"
    "                      no message box on too little memory (the whole command\n"
    "                      line apart from the driver switches)\n";

}  // namespace

int main(int argc, char** argv) {
  // A false answer from InstallProgramDrivers ends the program with status 0 and the game never
  // starts.
  if (!InstallProgramDrivers(argc, argv, kHelp)) return 0;
  // The game's own result becomes the exit status through plat::ExitStatusFor.
  return plat::ExitStatusFor(caromix::CaromixMain(argc, argv));
}
