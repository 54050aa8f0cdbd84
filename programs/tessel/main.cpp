// The territory-capture mini-game.
#include "platform/system/process.h"
#include "programs/program_drivers.h"
#include "minigames/territory/windows/tessel_app.h"

namespace {

// The text InstallProgramDrivers prints when --help is asked for, before any driver is installed.
const char kHelp[] =
    "usage: tessel [/NoCloseFS] [switches]\n"
    "The territory-capture game: cut the wood away, keep clear of what moves.\n"
    "One copy runs at a time: a second start brings the running one to the front.\n"
    "\n"
    "  /NoCloseFS          started by the island game: keep the full screen at exit,\n"
    "                      no message box on too little memory (the whole command\n"
    "                      line apart from the driver switches)\n";

}  // namespace

int main(int argc, char** argv) {
  // A false return means the help was printed: the process ends with 0 and the game never starts.
  // Otherwise the drivers are set before TesselMain runs.
  if (!InstallProgramDrivers(argc, argv, kHelp)) return 0;
  // TesselMain gets the whole argv, driver switches included; plat::ExitStatusFor turns its result
  // into the exit status.
  return plat::ExitStatusFor(tessel::TesselMain(argc, argv));
}
