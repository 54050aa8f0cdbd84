// The service library as the host sees it: only the eight entry points
// leave it, and its calls hold in any order the host makes them.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>

#include <gtest/gtest.h>

#include "framework/core/registry_key.h"
#include "platform/system/temp_home.h"
#include "platform/system/named_event.h"
#include "platform/system/text.h"
#include "platform/system/time.h"
#include "saver/service/worker/saver_worker.h"
#include "support/proc.h"
#include "support/wait.h"

namespace {

using InitFn = uint32_t (*)(uint32_t);

// This process's threads that the service named as its worker, by thread id.
std::map<std::string, testutil::ThreadSwitches> WorkerThreads() {
  std::map<std::string, testutil::ThreadSwitches> workers;
  for (const auto& [tid, thread] : testutil::ContextSwitchesByThread(::getpid()))
    if (thread.name == "saver worker") workers.emplace(tid, thread);
  return workers;
}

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
  // Its one worker thread runs and waits (it went to sleep, in its pause
  // while the user is active) ...
  std::string worker;
  ASSERT_TRUE(testutil::WaitUntil(10000, [&] {
    const auto threads = WorkerThreads();
    worker = threads.size() == 1 ? threads.begin()->first : std::string();
    return !worker.empty() && threads.begin()->second.voluntary > 0;
  })) << WorkerThreads().size() << " worker threads";
  // ... and a second Init keeps that one worker: it starts no thread (one
  // it started would be in /proc by its return, named or not yet).
  const auto before = testutil::ContextSwitchesByThread(::getpid());
  EXPECT_EQ(init(0), 1u);
  const auto after = testutil::ContextSwitchesByThread(::getpid());
  EXPECT_EQ(after.size(), before.size()) << "a second Init started a thread";
  for (const auto& [tid, thread] : after) EXPECT_EQ(before.count(tid), 1u) << "a thread new since: " << thread.name;
  const auto workers = WorkerThreads();
  ASSERT_EQ(workers.size(), 1u);
  EXPECT_EQ(workers.begin()->first, worker);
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
  EXPECT_TRUE(testutil::WaitUntil(5000, [] { return WorkerThreads().empty(); })) << "the worker thread still runs";
  ::dlclose(lib);
}

}  // namespace
