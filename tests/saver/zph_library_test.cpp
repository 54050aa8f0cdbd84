// The service library as the host sees it: only the eight entry points
// leave it, and its calls hold in any order the host makes them.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include <gtest/gtest.h>

#include "framework/core/registry_key.h"
#include "platform/system/temp_home.h"
#include "platform/system/named_event.h"
#include "platform/system/text.h"
#include "platform/system/thread.h"
#include "platform/system/time.h"
#include "saver/service/worker/saver_worker.h"

namespace {

using InitFn = uint32_t (*)(uint32_t);

TEST(ZphLibrary, ExportsOnlyItsEntryPointsAndToleratesAnyCallOrder) {
  testutil::TempHome home;
  testutil::EnvVar noDisplay("DISPLAY", nullptr);
  const std::string path = plat::Utf16ToUtf8(ZEPH_ZPH_LIBRARY_U);
  void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(lib) << ::dlerror();
  for (const char* op : {"Close", "Deinit", "Init", "IOControl", "Open", "Read", "Seek", "Write"})
    EXPECT_TRUE(::dlsym(lib, (std::string("ZPH_") + op).c_str())) << op;
  // Its own copy of the platform stays inside.
  EXPECT_FALSE(::dlsym(lib, "_ZN4plat15WaitForAnyEventERKSt6vectorIPNS_10NamedEventESaIS2_EEj"));
  auto init = reinterpret_cast<InitFn>(::dlsym(lib, "ZPH_Init"));
  auto deinit = reinterpret_cast<InitFn>(::dlsym(lib, "ZPH_Deinit"));
  // A freshly loaded copy: Deinit with nothing started.
  EXPECT_EQ(deinit(0), 0u);
  // No program path: Init still succeeds, the worker ends at once, and the
  // empty path is written back for the installation to fill.
  EXPECT_EQ(init(0), 1u);
  EXPECT_EQ(deinit(1), 0u);
  CRegistryKey product(RegRoot::kLocalMachine, kSaverProductKey, false);
  CWideString text;
  product.GetString(text, u"propNameAppPath", nullptr);
  EXPECT_TRUE(product.IsOpen());
  EXPECT_TRUE(text.IsEmpty());
  // A running worker is stopped and joined at once, also while the user
  // keeps working (the activity event stays set all along).
  product.SetString(u"propNameAppPath", u"/nonexistent/zephyrholms");
  auto activity = plat::NamedEvent::Open(kUserActivityEventName);
  ASSERT_TRUE(activity);
  activity->Set();
  EXPECT_EQ(init(0), 1u);
  plat::Sleep(1500);
  EXPECT_EQ(init(0), 1u);  // a second Init keeps the one worker
  const uint32_t start = plat::TickCount();
  auto stopped = std::async(std::launch::async, [&] { return deinit(1); });
  if (stopped.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // A worker that never sees its stop event: no way to go on.
    ADD_FAILURE() << "ZPH_Deinit did not return within 5 s";
    std::fflush(stdout);
    std::_Exit(1);
  }
  EXPECT_EQ(stopped.get(), 0u);
  EXPECT_LT(plat::TickCount() - start, 1500u);
  ::dlclose(lib);
}

}  // namespace
