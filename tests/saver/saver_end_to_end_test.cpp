// The screen saver from end to end: the real host loads the real VrnZPH,
// which starts a stand-in main program after the idle time, tells it to end
// at a power-on, holds off while the user is active, and stops at SIGTERM.
#include <signal.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "framework/core/registry_key.h"
#include "platform/system/messages.h"
#include "platform/system/named_event.h"
#include "platform/system/process.h"
#include "platform/system/temp_home.h"
#include "platform/system/thread.h"
#include "platform/system/time.h"
#include "saver/service/worker/saver_worker.h"
#include "support/wait.h"

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
  return n;
}

TEST(ScreenSaverEndToEnd, StartsAfterTheTimeOutEndsAtPowerOnWaitsForTheUserStopsAtSigterm) {
  testutil::TempHome home;
  testutil::EnvVar noDisplay("DISPLAY", nullptr);
  const std::string power = home.path() + "/power_supply";  // no supply: on mains
  testutil::EnvVar powerDir("ZEPH_POWER_SUPPLY_DIR", power.c_str());
  const std::string log = home.path() + "/main.log";
  testutil::EnvVar logVar("ZEPH_FAKE_MAIN_LOG", log.c_str());

  {
    CRegistryKey product(RegRoot::kLocalMachine, kSaverProductKey, true);
    product.SetString(u"propNameAppPath", ZEPH_FAKE_MAIN_U);
    CRegistryKey settings(RegRoot::kLocalMachine, kSaverSettingsKey, true);
    settings.SetDWord(u"propNameScreenSaverTimeout", 2);  // below the options' minimum
    CRegistryKey service(RegRoot::kLocalMachine, u"Services\\VrnZPH", true);
    service.SetString(u"DLL", ZEPH_ZPH_LIBRARY_U);
    service.SetString(u"Prefix", u"ZPH");
  }
  auto host = plat::ChildProcess::Start(ZEPH_SERVICES_PROGRAM, {});
  ASSERT_TRUE(host);

  // Idle from the start: the first cycle starts the count, 2 s later the
  // main program is started with "-ScreenSaver".
  ASSERT_TRUE(testutil::WaitUntil(8000, [&] { return Count(Lines(log), "start") == 1; }))
      << "the main program was not started after the idle time";
  ASSERT_EQ(Lines(log)[0].substr(Lines(log)[0].rfind(' ')), " -ScreenSaver");

  // Power-on: the program it started gets 0x1E850 and ends.
  auto powerOn = plat::NamedEvent::Open(kPowerOnEventName);
  ASSERT_TRUE(powerOn);
  powerOn->Set();
  ASSERT_TRUE(testutil::WaitUntil(
      3000, [&] { return Count(Lines(log), "msg " + std::to_string(plat::kMsgSaverQuit)) == 1; }))
      << "the main program was not told to end at the power-on";

  // The user is active: nothing starts while that lasts ...
  auto activity = plat::NamedEvent::Open(kUserActivityEventName);
  activity->Set();
  plat::Sleep(3500);
  EXPECT_EQ(Count(Lines(log), "start"), 1u) << ::testing::PrintToString(Lines(log));
  // ... and the time-out counts from the last activity.
  activity->Reset();
  const std::optional<uint32_t> took =
      testutil::TimeUntil(6000, [&] { return Count(Lines(log), "start") == 2; });
  ASSERT_TRUE(took) << "the main program was not started again after the user went idle";
  EXPECT_GE(*took, 900u);  // the last activity cycle may lie up to a second back

  // SIGTERM to the host: the worker is stopped and joined, the host ends.
  const uint32_t start = plat::TickCount();
  ::kill(host->pid(), SIGTERM);
  EXPECT_EQ(host->Wait(), 0u);
  EXPECT_LT(plat::TickCount() - start, 4000u);

  // The second main program outlived the host; end it.
  const std::string last = Lines(log).back();
  long pid = 0;
  for (const std::string& l : Lines(log))
    if (l.compare(0, 6, "start ") == 0) pid = std::stol(l.substr(6));
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(plat::ProcessAlive(static_cast<uint32_t>(pid)));
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  EXPECT_TRUE(testutil::WaitUntil(3000, [&] { return !plat::ProcessAlive(static_cast<uint32_t>(pid)); }));
}

}  // namespace
