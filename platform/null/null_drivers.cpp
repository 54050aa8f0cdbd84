#include "platform/null/null_drivers.h"

#include "platform/null/null_display.h"
#include "platform/null/null_window.h"
#include "platform/null/script_player.h"

namespace plat {

namespace {

DriverSet Assemble(std::shared_ptr<ScriptPlayer> player) {
  DriverSet d;
  d.name = "null";
  d.window = std::make_unique<NullMainWindow>(player);
  // The display stays in a local until the input is made, because KeyInput needs its raw pointer;
  // moving the unique_ptr into the set afterwards does not move the object, so that pointer
  // remains valid.
  auto display = std::make_unique<NullDisplay>(player);
  d.input = std::make_unique<KeyInput>(display.get());
  d.display = std::move(display);
  return d;
}

// A failed set keeps the "null" name so callers can still report which drivers failed.
DriverSet Failed(const std::string& error) {
  DriverSet d;
  d.name = "null";
  d.result = Z_E_INVALIDARG;
  d.error = error;
  return d;
}

}  // namespace

DriverSet OpenNullDrivers(const DriverOptions& options) {
  // Without a script path there is no player: the window never expects input and the display's
  // OnFrame returns at once.
  if (options.script.empty()) return Assemble(nullptr);
  Script script;
  std::string error;
  if (!LoadScript(options.script, script, error)) return Failed(error);
  return Assemble(std::make_shared<ScriptPlayer>(std::move(script), options.dumpDir,
                                                 options.scriptLog));
}

DriverSet OpenNullDriversWithScript(std::string_view scriptText, const DriverOptions& options,
                                    const std::string& sourceName) {
  Script script;
  std::string error;
  if (!ParseScript(scriptText, sourceName, script, error)) return Failed(error);
  return Assemble(std::make_shared<ScriptPlayer>(std::move(script), options.dumpDir,
                                                 options.scriptLog));
}

}  // namespace plat
