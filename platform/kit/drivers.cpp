/*
 * Builds driver options from environment variables, with command-line switches layered on top; the
 * per-program script variable's name comes from the executable's file name.
 */
#include "platform/kit/drivers.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/system/files.h"

namespace plat {

namespace {

// An unset variable reads as an empty string, the same as one set to empty.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::string ProgramScriptVariable() {
  std::string exe = OwnExecutablePath();
  const size_t slash = exe.find_last_of('/');
  if (slash != std::string::npos) exe.erase(0, slash + 1);
  for (char& c : exe)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return "ZEPH_SCRIPT_" + exe;
}

DriverOptions DriverOptions::FromEnvironment() {
  DriverOptions o;
  o.video = Env("ZEPH_VIDEO");
  // The program's own script variable wins; ZEPH_SCRIPT is read only when that one is empty or
  // unset.
  o.script = Env(ProgramScriptVariable().c_str());
  if (o.script.empty()) o.script = Env("ZEPH_SCRIPT");
  o.dumpDir = Env("ZEPH_DUMP_DIR");
  // Full screen needs exactly "1"; the script log stays on unless the value is exactly "0".
  o.fullScreen = Env("ZEPH_FULLSCREEN") == "1";
  o.scriptLog = Env("ZEPH_SCRIPT_LOG") != "0";
  return o;
}

DriverOptions DriverOptions::FromCommandLine(int argc, const char* const* argv) {
  DriverOptions o = FromEnvironment();
  // argv[0] is skipped; later switches override earlier ones, and all of them override the
  // environment.
  for (int i = 1; i < argc && argv; ++i) {
    const char* a = argv[i];
    if (!a) continue;
    if (std::strcmp(a, "--fullscreen") == 0) {
      o.fullScreen = true;
    } else if (std::strcmp(a, "--windowed") == 0) {
      o.fullScreen = false;
    } else if (std::strncmp(a, "--video=", 8) == 0) {
      o.video = a + 8;
    } else if (std::strncmp(a, "--script=", 9) == 0) {
      o.script = a + 9;
    }
  }
  return o;
}

}  // namespace plat
