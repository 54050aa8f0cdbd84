// The service library as the host sees it: only the eight entry points
// leave it, and its calls hold in any order the host makes them.
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "framework/core/registry_key.h"
#include "platform/system/registry_files.h"
#include "platform/system/temp_home.h"
#include "platform/system/named_event.h"
#include "platform/system/text.h"
#include "platform/system/time.h"
#include "saver/service/worker/saver_worker.h"
#include "support/proc.h"
#include "support/test_processes.h"
#include "support/wait.h"
#include "support/x_proxy.h"

namespace {

using InitFn = uint32_t (*)(uint32_t);

// This process's threads that the service named as its worker, by thread id.
std::map<std::string, testutil::ThreadSwitches> WorkerThreads() {
  std::map<std::string, testutil::ThreadSwitches> workers;
  for (const auto& [tid, thread] : testutil::ContextSwitchesByThread(::getpid()))
    if (thread.name == "saver worker") workers.emplace(tid, thread);
  return workers;
}

// The service library, loaded as the host loads it (its own copy of the
// platform stays inside), until the end of the scope.
struct Library {
  Library() : handle(::dlopen(plat::Utf16ToUtf8(ZEPH_ZPH_LIBRARY_U).c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) {
      why = ::dlerror();
      return;
    }
    init = reinterpret_cast<InitFn>(::dlsym(handle, "ZPH_Init"));
    deinit = reinterpret_cast<InitFn>(::dlsym(handle, "ZPH_Deinit"));
  }
  ~Library() {
    if (handle) ::dlclose(handle);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  void* handle;
  std::string why;  // the loader's words when it did not load
  InitFn init = nullptr;
  InitFn deinit = nullptr;
};

// ZPH_Deinit(1) on a thread of its own: its result, and how long it took.
// A Deinit that has not returned within `seconds` (a worker that never
// stops, joined without a bound) leaves no way to go on: the test program
// ends, failing.
uint32_t DeinitWithin(InitFn deinit, int seconds, uint32_t& tookMs) {
  const uint32_t start = plat::TickCount();
  auto stopped = std::async(std::launch::async, [&] { return deinit(1); });
  if (stopped.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    ADD_FAILURE() << "ZPH_Deinit did not return within " << seconds << " s";
    std::fflush(stdout);
    std::_Exit(1);
  }
  const uint32_t result = stopped.get();
  tookMs = plat::TickCount() - start;
  return result;
}

TEST(ZphLibrary, ExportsOnlyItsEntryPointsAndToleratesAnyCallOrder) {
  testutil::TempHome home;
  testutil::EnvVar noDisplay("DISPLAY", nullptr);
  Library lib;
  ASSERT_TRUE(lib.handle) << lib.why;
  for (const char* op : {"Close", "Deinit", "Init", "IOControl", "Open", "Read", "Seek", "Write"})
    EXPECT_TRUE(::dlsym(lib.handle, (std::string("ZPH_") + op).c_str())) << op;
  // Its own copy of the platform stays inside.
  EXPECT_FALSE(::dlsym(lib.handle, "_ZN4plat15WaitForAnyEventERKSt6vectorIPNS_10NamedEventESaIS2_EEj"));
  const InitFn init = lib.init, deinit = lib.deinit;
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
  uint32_t tookMs = 0;
  EXPECT_EQ(DeinitWithin(deinit, 5, tookMs), 0u);
  EXPECT_LT(tookMs, 1500u);
  EXPECT_TRUE(testutil::WaitUntil(5000, [] { return WorkerThreads().empty(); })) << "the worker thread still runs";
}

// An X display that takes a client's connection and never answers it: a
// client connecting to it waits for the server's greeting until the display
// lets go of it.
class SilentDisplay {
 public:
  SilentDisplay() : listen_(testutil::xwire::ListenAsFreeDisplay(display_)) {}
  ~SilentDisplay() {
    LetGo();
    if (listen_ >= 0) ::close(listen_);
  }
  SilentDisplay(const SilentDisplay&) = delete;
  SilentDisplay& operator=(const SilentDisplay&) = delete;

  // ":N" for DISPLAY; "" when no display could be made.
  const std::string& display() const { return display_; }
  // Takes a client's connection within `ms`; false when none came.
  bool Connected(int ms) {
    pollfd p{listen_, POLLIN, 0};
    if (listen_ < 0 || ::poll(&p, 1, ms) != 1) return false;
    client_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    return client_ >= 0;
  }
  // Closes the client's connection: its wait ends, in failure.
  void LetGo() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }

 private:
  std::string display_;
  int listen_;
  int client_ = -1;
};

// A worker held in a call that does not return (a look at a display that
// never answers; the game's full-screen flag left up makes it look at
// once) keeps ZPH_Deinit no longer than 4 s: the worker is left running and
// ends by itself once its call returns, with nothing it uses gone.
TEST(ZphLibrary, DeinitWaitsAtMostFourSecondsForAWorkerThatDoesNotStop) {
  testutil::TempHome home;
  SilentDisplay silent;
  ASSERT_NE(silent.display(), "");
  testutil::EnvVar display("DISPLAY", silent.display().c_str());
  {
    CRegistryKey product(RegRoot::kLocalMachine, kSaverProductKey, true);
    ASSERT_TRUE(product.SetString(u"propNameAppPath", u"/nonexistent/zephyrholms"));
    CRegistryKey settings(RegRoot::kLocalMachine, kSaverSettingsKey, true);
    ASSERT_TRUE(settings.SetDWord(u"propFSGameActive", 1));
  }
  Library lib;
  ASSERT_TRUE(lib.handle) << lib.why;
  const InitFn init = lib.init, deinit = lib.deinit;
  EXPECT_EQ(init(0), 1u);
  // The user is away: the worker's first idle cycle finds the flag up and
  // asks the display, which holds it.
  ASSERT_TRUE(silent.Connected(30000)) << "the worker did not look at the display";
  uint32_t tookMs = 0;
  EXPECT_EQ(DeinitWithin(deinit, 30, tookMs), 0u);
  EXPECT_GE(tookMs, 4000u) << "it did not wait for the worker";
  // Within the 5 s the host has to stop its services at its end.
  EXPECT_LT(tookMs, 5000u) << "the host would have ended past its deadline";
  EXPECT_EQ(WorkerThreads().size(), 1u) << "no worker left running";
  // Let go, the worker sees its stop and ends.
  silent.LetGo();
  EXPECT_TRUE(testutil::WaitUntil(10000, [] { return WorkerThreads().empty(); })) << "the worker thread still runs";
}

// Child role: another program in the middle of a write to the registry of
// the home it inherits, from the mark "<home>/held" on until the file
// "<home>/release" appears (a minute at most).
TEST(ZphLibraryChild, DISABLED_HoldAWrite) {
  const std::string home = std::getenv("ZEPHYRHOLMS_HOME");
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open_v2((home + "/registry.db").c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(writer, 30000);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(writer);
  { std::ofstream(home + "/held"); }
  EXPECT_TRUE(testutil::WaitUntil(60000, [&] { return plat::FileExists(home + "/release"); }));
  EXPECT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(writer);
}

// The main program's path that Init cannot read (another program holds a
// write past the wait) is no empty path, which would end the worker: the
// worker reads it once the write is over and serves (its first idle second
// writes back the mode it finds absent), and the path stays as it was.
TEST(ZphLibrary, APathInitCannotReadIsReadByTheWorkerOnceItCan) {
  testutil::TempHome home;
  testutil::EnvVar noDisplay("DISPLAY", nullptr);
  {
    CRegistryKey product(RegRoot::kLocalMachine, kSaverProductKey, true);
    ASSERT_TRUE(product.SetString(u"propNameAppPath", u"/nonexistent/zephyrholms"));
  }
  testutil::Started holder("ZphLibraryChild.DISABLED_HoldAWrite");
  ASSERT_TRUE(holder);
  ASSERT_TRUE(testutil::WaitUntil(30000, [&] { return plat::FileExists(home.path() + "/held"); }));
  Library lib;
  ASSERT_TRUE(lib.handle) << lib.why;
  const InitFn init = lib.init, deinit = lib.deinit;
  EXPECT_EQ(init(0), 1u);
  { std::ofstream(home.path() + "/release"); }
  ASSERT_TRUE(testutil::WaitForTheTestsProcesses(60000)) << "the holder did not end";
  EXPECT_EQ(holder.Wait(), 0u);
  // The user is away (nothing sets the activity event): once it has the
  // path, the worker's idle second reads its settings.
  EXPECT_TRUE(testutil::WaitUntil(30000, [] {
    return CRegistryKey(RegRoot::kLocalMachine, kSaverSettingsKey, false)
               .GetDWord(u"propNameScreenSaverMode", REG_DWORD_NO_DEFAULT) != REG_DWORD_NO_DEFAULT;
  })) << "the worker does not serve";
  CWideString text;
  CRegistryKey(RegRoot::kLocalMachine, kSaverProductKey, false).GetString(text, u"propNameAppPath", nullptr);
  EXPECT_EQ(plat::Utf16ToUtf8(text.c_str()), "/nonexistent/zephyrholms");
  uint32_t tookMs = 0;
  EXPECT_EQ(DeinitWithin(deinit, 30, tookMs), 0u);
}

}  // namespace
