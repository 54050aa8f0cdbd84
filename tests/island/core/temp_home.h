// A fresh suite home for one test (the platform tests' own, which also
// gives the test a private runtime folder), removed afterwards.
#pragma once

#include "platform/system/temp_home.h"

namespace island_test {

using TempHome = testutil::TempHome;

}  // namespace island_test
