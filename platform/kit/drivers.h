// The driver set: the main window, display and key input a program runs
// on, chosen at run time.
//
//   plat::DriverSet d = plat::OpenDrivers(plat::DriverOptions::FromEnvironment());
//   if (!d) { report d.error; exit }
//
// OpenDrivers (defined in platform_sdl, declared here) returns the null
// drivers (platform_null) when ZEPH_VIDEO=null or when ZEPH_SCRIPT names a
// script, and the SDL drivers otherwise. Without a display (neither
// DISPLAY nor WAYLAND_DISPLAY set, or SDL video not starting) it fails with
// an error that says how to run headless: a program is never left running
// where nobody can see it.
// Programs and tests that want the headless drivers only call
// plat::OpenNullDrivers (platform/null/null_drivers.h) and link
// platform_null alone. The speaker is chosen separately (platform/sound).
//
// Ownership: the set owns all three; members are destroyed input first,
// then the display, then the window. Open the set, use it and drop it on
// the window thread (the thread that runs the message loop).
#pragma once

#include <memory>
#include <string>

#include "platform/kit/display.h"
#include "platform/kit/input.h"
#include "platform/system/types.h"

namespace plat {

struct DriverOptions {
  // "" (choose), "sdl" or "null".
  std::string video;
  // Script of input for the null drivers ("" = none: the null window then
  // only delivers what is posted to it).
  std::string script;
  // Where frame dumps go ("" = the current directory).
  std::string dumpDir;
  // The SDL window covers the desktop while the game holds the full screen.
  bool fullScreen = false;
  // Null drivers: print what the script does on stdout.
  bool scriptLog = true;

  // ZEPH_VIDEO, ZEPH_SCRIPT_<program> (ProgramScriptVariable) or else
  // ZEPH_SCRIPT, ZEPH_DUMP_DIR, ZEPH_FULLSCREEN=1 and ZEPH_SCRIPT_LOG=0.
  static DriverOptions FromEnvironment();
  // The same, then the command-line switches "--fullscreen", "--windowed",
  // "--video=NAME" and "--script=PATH" (other arguments are ignored).
  static DriverOptions FromCommandLine(int argc, const char* const* argv);
};

struct DriverSet {
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<Display> display;
  std::unique_ptr<KeyInput> input;
  std::string name;    // "sdl" or "null"
  ZRESULT result = Z_OK;
  std::string error;   // why opening failed (e.g. a bad script line)

  explicit operator bool() const { return ZSucceeded(result) && window && display && input; }
};

// Opens the drivers the options and the machine call for (platform_sdl).
// When it plays a script it also sets up the environment its child
// processes inherit: they run headless (ZEPH_VIDEO=null) and play only a
// script named for them (ZEPH_SCRIPT_<their name>); without one they get
// an empty script (ZEPH_SCRIPT=/dev/null), which closes them at once.
DriverSet OpenDrivers(const DriverOptions& options);

// "ZEPH_SCRIPT_" + this program's file name, other characters than letters
// and digits turned into '_' (e.g. ZEPH_SCRIPT_zephyrholms).
std::string ProgramScriptVariable();

}  // namespace plat
