#include "framework/app/process_helpers.h"

#include <poll.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/runtime_dir.h"
#include "platform/system/temp_home.h"
#include "platform/system/text.h"
#include "platform/system/window_registry.h"
#include "support/test_processes.h"

namespace {

constexpr WCHAR kGameClass[] = u"VrnZephyrholms1_WndClass";

// Waits for a raise message on the window.
bool RaiseArrives(plat::WindowRegistration& w) {
  pollfd p{w.fd(), POLLIN, 0};
  if (::poll(&p, 1, 2000) != 1) return false;
  plat::Message m;
  return w.Receive(m) && m.id == plat::kMsgRaiseWindow;
}

std::u16string Self() { return plat::Utf8ToUtf16(plat::OwnExecutablePath()); }

// A script that records its argument count and command line in a file.
std::string ArgsScript(const std::string& dir, const std::string& out) {
  std::string script = dir + "/record args.sh";
  std::FILE* f = std::fopen(script.c_str(), "w");
  EXPECT_NE(f, nullptr);
  if (!f) return script;
  std::fprintf(f, "#!/bin/sh\nprintf '%%s:%%s' \"$#\" \"$*\" > '%s'\nexit 9\n", out.c_str());
  std::fclose(f);
  ::chmod(script.c_str(), 0755);
  return script;
}

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> b;
  plat::ReadWholeFile(path, b, 64 << 20);
  return std::string(b.begin(), b.end());
}

// Child role: a second start of the game; ends with 10 + the guard's answer.
TEST(ProcessHelpersChild, DISABLED_SecondStart) {
  plat::ExitProcess(10 + static_cast<uint32_t>(EnsureSingleInstance(u"VrnZephyrholms")));
}

// Child role: ends for lack of memory.
TEST(ProcessHelpersChild, DISABLED_NoMemory) { plat::ExitProcess(0xA23123u); }

TEST(ProcessHelpers, SecondStartRaisesTheFirstAndEnds) {
  testutil::TempHome home;
  EXPECT_EQ(EnsureSingleInstance(nullptr), 1);
  ASSERT_EQ(EnsureSingleInstance(u"VrnZephyrholms"), 1);
  EXPECT_TRUE(plat::FileExists(plat::RuntimeDir() + "/VrnRunOnce V1.0 VrnZephyrholms.lock"));
  auto window = plat::WindowRegistration::Register(kGameClass, u"Zephyrholms");
  ASSERT_NE(window, nullptr);

  auto child = testutil::StartChildRole("ProcessHelpersChild.DISABLED_SecondStart");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Wait(), 10u);  // the guard said 0
  EXPECT_TRUE(RaiseArrives(*window));
}

TEST(ProcessHelpers, AGuardThatCannotBeMadeCountsAsAnotherInstance) {
  testutil::TempHome home;
  // A folder where the lock file should be: the lock cannot be opened.
  ASSERT_TRUE(plat::CreateDirectories(plat::RuntimeDir() + "/VrnRunOnce V1.0 Blocked.lock"));
  auto window = plat::WindowRegistration::Register(kGameClass, u"Zephyrholms");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(EnsureSingleInstance(u"Blocked"), 0);
  EXPECT_TRUE(RaiseArrives(*window));
}

TEST(ProcessHelpers, FindProgramWindow) {
  testutil::TempHome home;
  CWindowSearch search;
  EXPECT_EQ(FindProgramWindow(nullptr, &search), 0);
  EXPECT_EQ(FindProgramWindow(Self().c_str(), &search), 0);  // no window yet
  auto window = plat::WindowRegistration::Register(kGameClass, u"Zephyrholms");
  ASSERT_NE(window, nullptr);

  search.classPrefix = u"vrnzephyrholms";
  ASSERT_EQ(FindProgramWindow(Self().c_str(), &search), 1);
  EXPECT_EQ(search.processId, plat::CurrentProcessId());
  EXPECT_EQ(search.window.entryPath, window->handle().entryPath);
  EXPECT_EQ(search.programPath, Self().c_str());

  CWindowSearch other;
  other.classPrefix = u"Afx:";
  EXPECT_EQ(FindProgramWindow(Self().c_str(), &other), 0);
  EXPECT_EQ(FindProgramWindow(u"/usr/bin/none", &search), 0);
}

TEST(ProcessHelpers, RunProcessPassesTheArgumentsAsTheCommandLine) {
  testutil::TempHome home;
  std::string out = home.path() + "/args.txt";
  std::u16string script = plat::Utf8ToUtf16(ArgsScript(home.path(), out));

  // The main program's use: "/NoCloseFS", no quoting, wait, no window.
  EXPECT_EQ(RunProcess(script.c_str(), u"/NoCloseFS", false, false, true, false, nullptr), 9);
  EXPECT_EQ(ReadText(out), "1:/NoCloseFS");

  EXPECT_EQ(RunProcess(script.c_str(), nullptr, false, false, true, false, nullptr), 9);
  EXPECT_EQ(ReadText(out), "0:");

  // Quoting keeps a path with a blank in one piece.
  EXPECT_EQ(RunProcess(script.c_str(), u"-ScreenSaver x", true, false, true, false, nullptr), 9);
  EXPECT_EQ(ReadText(out), "2:-ScreenSaver x");

  // Without the path the first word of the arguments names the program.
  std::u16string line = u"\"" + script + u"\" a \"b c\"";
  EXPECT_EQ(RunProcess(u"/ignored", line.c_str(), false, true, true, false, nullptr), 9);
  EXPECT_EQ(ReadText(out), "2:a b c");
  EXPECT_EQ(RunProcess(script.c_str(), u"a", true, true, true, false, nullptr), -1);

  // Minimise and restore around the wait, only when asked.
  int calls = 0;
  CRunProcessWindow window{[&] { calls += 1; }, [&] { calls += 10; }};
  EXPECT_EQ(RunProcess(script.c_str(), u"", false, false, true, true, &window), 9);
  EXPECT_EQ(calls, 11);
  EXPECT_EQ(RunProcess(script.c_str(), u"", false, false, true, false, &window), 9);
  EXPECT_EQ(calls, 11);
}

TEST(ProcessHelpers, RunProcessFailuresAndNoWait) {
  testutil::TempHome home;
  std::u16string missing = plat::Utf8ToUtf16(home.path() + "/none");
  int calls = 0;
  CRunProcessWindow window{[&] { ++calls; }, [&] { ++calls; }};
  EXPECT_EQ(RunProcess(missing.c_str(), u"/NoCloseFS", false, false, true, true, &window), -1);
  EXPECT_EQ(calls, 0);  // nothing waited, nothing minimised
  EXPECT_EQ(RunProcess(nullptr, nullptr, false, false, true, false, nullptr), -1);

  std::string out = home.path() + "/args.txt";
  std::u16string script = plat::Utf8ToUtf16(ArgsScript(home.path(), out));
  // Without a wait: started, and left to end by itself.
  EXPECT_EQ(RunProcess(script.c_str(), u"x", false, false, false, false, nullptr), 0);
  EXPECT_TRUE(testutil::WaitForTheTestsProcesses(10000)) << "the program did not end";
  EXPECT_EQ(ReadText(out), "1:x");
}

TEST(ProcessHelpers, TooLittleMemoryCodeComesBackFromARealChild) {
  std::u16string args =
      u"--gtest_filter=ProcessHelpersChild.DISABLED_NoMemory --gtest_also_run_disabled_tests";
  EXPECT_EQ(static_cast<uint32_t>(
                RunProcess(Self().c_str(), args.c_str(), false, false, true, false, nullptr)),
            0xA23123u);
}

}  // namespace
