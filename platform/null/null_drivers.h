// Opening the null drivers (a headless main window, display and key input).
#pragma once

#include <string_view>

#include "platform/kit/drivers.h"

namespace plat {

// The null drivers. With options.script set, the script is loaded and
// played (virtual time on while the set lives); a script that cannot be
// read or has a bad line fails the set: result Z_E_INVALIDARG and `error`
// "<file>:<line>: <what>".
DriverSet OpenNullDrivers(const DriverOptions& options);

// The same with the script given as text (`sourceName` names it in
// errors). For tests.
DriverSet OpenNullDriversWithScript(std::string_view scriptText, const DriverOptions& options,
                                    const std::string& sourceName = "script");

}  // namespace plat
