// RandR's answer as both of its readers take it (the screen saver's X11
// desktop and the games' SDL window): whether the server lists monitors at
// all, and which monitor of its list is the main one.
#include "platform/system/desktop.h"

#include <gtest/gtest.h>

namespace {

using plat::ScreenRect;

TEST(Randr, MonitorsFromVersionOneFiveTheMainOneThePrimaryElseTheFirst) {
  struct Version {
    int major, minor;
    bool lists;
  } versions[] = {{0, 0, false}, {1, 2, false}, {1, 4, false}, {1, 5, true}, {1, 6, true}, {2, 0, true}};
  for (const Version& v : versions)
    EXPECT_EQ(plat::RandrListsMonitors(v.major, v.minor), v.lists) << v.major << "." << v.minor;

  // The fields of RandR's monitor record that are read.
  struct Record {
    int x, y, width, height;
    int primary;
  };
  const Record left{0, 0, 800, 600, 0}, right{800, 0, 1024, 768, 0};
  Record rightPrimary = right;
  rightPrimary.primary = 1;
  const Record empty{0, 0, 0, 0, 1};
  struct Case {
    const char* what;
    std::vector<Record> list;
    ScreenRect main;  // empty: none
  } cases[] = {
      {"no monitors listed", {}, {}},
      {"the primary one, listed second", {left, rightPrimary}, {800, 0, 1024, 768}},
      {"none primary: the first", {right, left}, {800, 0, 1024, 768}},
      {"an empty primary one is passed over", {empty, left}, {0, 0, 800, 600}},
  };
  for (const Case& c : cases) {
    const std::vector<plat::Monitor> monitors =
        plat::MonitorsOfRandr(c.list.empty() ? nullptr : c.list.data(), static_cast<int>(c.list.size()));
    ASSERT_EQ(monitors.size(), c.list.size()) << c.what;
    for (size_t i = 0; i < monitors.size(); ++i)
      EXPECT_EQ(monitors[i].primary, c.list[i].primary != 0) << c.what;
    EXPECT_EQ(monitors.empty() ? ScreenRect{} : plat::MainMonitor(monitors, 0, 0), c.main) << c.what;
  }
}

}  // namespace
