#include "framework/app/process_helpers.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/process.h"
#include "platform/system/text.h"

int EnsureSingleInstance(const WCHAR* name) {
  if (!name) return 1;
  // Guards taken stay held until the process ends.
  static std::mutex mu;
  static std::vector<std::unique_ptr<plat::SingleInstanceLock>> held;

  std::string guard = "VrnRunOnce V1.0 " + plat::Utf16ToUtf8(name);
  auto lock = std::make_unique<plat::SingleInstanceLock>();
  if (lock->Acquire(guard) == plat::SingleInstanceLock::Result::kAcquired) {
    std::lock_guard<std::mutex> l(mu);
    held.push_back(std::move(lock));
    return 1;
  }
  // Another instance runs, or the guard could not be made: bring the window
  // of a process running this program to the front.
  CWindowSearch search;
  std::u16string self = plat::Utf8ToUtf16(plat::OwnProgramPath());
  if (FindProgramWindow(self.c_str(), &search))
    plat::PostToWindow(search.window, {plat::kMsgRaiseWindow, 0, 0});
  return 0;
}

int FindProgramWindow(const WCHAR* programPath, CWindowSearch* search) {
  if (!programPath || !search) return 0;
  search->programPath = programPath;
  std::vector<plat::WindowHandle> found = plat::FindWindowsOfProgram(
      search->programPath.ToUtf8(), std::u16string(search->classPrefix.c_str()));
  for (plat::WindowHandle& w : found) {
    if (w.pid == 0) continue;
    search->processId = w.pid;
    search->window = std::move(w);
    return 1;
  }
  return 0;
}

int32_t RunProcess(const WCHAR* programPath, const WCHAR* arguments, bool quote,
                   bool ignorePath, bool wait, bool minimise,
                   const CRunProcessWindow* window) {
  std::string app = ignorePath || !programPath ? std::string() : plat::Utf16ToUtf8(programPath);
  std::string args = arguments ? plat::Utf16ToUtf8(arguments) : std::string();

  std::string program;
  std::vector<std::string> argv;
  if (quote) {
    std::string line = "\"" + app + "\"";
    if (arguments) line += " " + args;
    argv = plat::SplitCommandLine(line);
  } else if (!app.empty()) {
    argv = plat::SplitCommandLine(args);
    argv.insert(argv.begin(), app);
  } else {
    argv = plat::SplitCommandLine(args);
  }
  if (argv.empty() || argv[0].empty()) return -1;
  program = argv[0];
  argv.erase(argv.begin());

  std::unique_ptr<plat::ChildProcess> child = plat::ChildProcess::Start(program, argv);
  if (!child) return -1;
  if (!wait) return 0;  // the child is reaped in the background when it ends

  bool minimised = minimise && window;
  if (minimised && window->minimize) window->minimize();
  uint32_t code = child->Wait();
  if (minimised && window->restore) window->restore();
  return static_cast<int32_t>(code);
}

void RepaintAllWindows() {}
