/*
 * Runs the start-up and shutdown chores a program shares with the rest of the suite.
 * Single-instance guards that are taken stay in a process-wide list under g_guardMu until
 * ReleaseSingleInstance drops them. When this copy cannot take its guard, it looks up a window of
 * its own program file and asks it to come forward. Messages for the user always go to stderr
 * first and then to whatever box function the program installed. The other helpers print the
 * shared help text and start child programs, with an optional wait.
 */
#include "framework/app/process_helpers.h"

#include <errno.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/test_hooks.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/runtime_dir.h"
#include "platform/system/text.h"
#include "platform/system/thread.h"

namespace {
// Guards taken stay held until the process ends.
std::mutex g_guardMu;
// The list is made with new and never deleted, so guards pushed here stay held even while static
// objects are destroyed at exit; read or change it only under g_guardMu.
std::vector<std::unique_ptr<plat::SingleInstanceLock>>& HeldGuards() {
  static auto* held = new std::vector<std::unique_ptr<plat::SingleInstanceLock>>();
  return *held;
}
std::mutex g_messageBoxMutex;
SystemMessageBoxFn g_messageBox;

// Test builds (ZEPH_HOLD_START=<path>): a start stops where its runtime
// folder is made and its guard's lock file not yet, says so by making
// "<path>.held", and goes on once "<path>.go" is there (a minute at most).
void HoldStart(const std::string& path) {
  // The ".held" file is created empty and closed at once: only its existence tells the test that
  // the start has stopped.
  if (FILE* held = std::fopen((path + ".held").c_str(), "w")) std::fclose(held);
  // Polls every 10 ms and counts the milliseconds slept, so the cap of 60000 is about a minute;
  // after that the start goes on even without "<path>.go".
  for (int waited = 0; waited < 60000 && !plat::FileExists(path + ".go"); waited += 10) plat::Sleep(10);
}

// The box's text for a guard that cannot be made.
CWideString GuardFailureText(const std::string& error, const std::vector<std::string>& runtimeDirsTried) {
  std::string text = "The game cannot start";
  // An empty list means the lock failed for another reason than a missing runtime folder, so only
  // the lock's error is shown; otherwise each folder tried gets a line of its own.
  if (runtimeDirsTried.empty()) {
    text += ": it cannot take the lock\nthat keeps a second copy from running.\n" + error;
  } else {
    text += ": it has no private runtime folder,\nwhere the running programs of Zephyrholms find each other.\n"
            "None of these is, or can be made, a folder of yours\nthat only you can write:\n";
    for (const std::string& folder : runtimeDirsTried) text += folder + "\n";
    text += "Set XDG_RUNTIME_DIR or TMPDIR to such a folder.";
  }
  return CWideString(plat::Utf8ToUtf16(text).c_str());
}
}  // namespace

void SetSystemMessageBox(SystemMessageBoxFn fn) {
  std::lock_guard<std::mutex> lock(g_messageBoxMutex);
  g_messageBox = std::move(fn);
}

void ShowSystemMessageBox(const CWideString& text, const CWideString& caption) {
  // The stderr line is written and flushed before any box, so the message is kept even when no box
  // function is installed or the box never returns.
  std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, caption.ToUtf8().c_str(),
               text.ToUtf8().c_str());
  std::fflush(stderr);
  SystemMessageBoxFn fn;
  {
    std::lock_guard<std::mutex> lock(g_messageBoxMutex);
    // The function is copied out under the mutex and called unlocked, so a box that waits on the
    // user never blocks SetSystemMessageBox.
    fn = g_messageBox;
  }
  if (fn) fn(text, caption);
}

bool HoldsSingleInstance() {
  std::lock_guard<std::mutex> l(g_guardMu);
  return !HeldGuards().empty();
}

void ReleaseSingleInstance() {
  std::lock_guard<std::mutex> l(g_guardMu);
  HeldGuards().clear();  // each removes its file as it lets go
  plat::RemoveRuntimeDirIfUnused();
}

int EnsureSingleInstance(const WCHAR* name, std::string* error, std::vector<std::string>* runtimeDirsTried) {
  // Both outputs are cleared first, so a caller reusing them never sees an earlier call's values,
  // including on the null-name path and when another copy holds the guard.
  if (error) error->clear();
  if (runtimeDirsTried) runtimeDirsTried->clear();
  // A null name takes no guard yet reports this copy as the one to run; HoldsSingleInstance then
  // stays false.
  if (!name) return 1;

  std::string guard = "VrnRunOnce V1.0 " + plat::Utf16ToUtf8(name);
  auto lock = std::make_unique<plat::SingleInstanceLock>();
  const char* hold = TestHook("ZEPH_HOLD_START");
  // The hook is set only around Acquire and removed right after, so no later runtime-folder
  // creation in this process stops.
  if (hold) plat::SetRuntimeDirMadeHookForTests([hold](const std::string&) { HoldStart(hold); });
  const plat::SingleInstanceLock::Result result = lock->Acquire(guard);
  if (hold) plat::SetRuntimeDirMadeHookForTests({});
  // Only an acquired lock is kept; on any other result the lock object is destroyed when the
  // function returns.
  if (result == plat::SingleInstanceLock::Result::kAcquired) {
    std::lock_guard<std::mutex> l(g_guardMu);
    HeldGuards().push_back(std::move(lock));
    return 1;
  }
  // Only kFailed fills the outputs. When another copy holds the guard both stay empty, and
  // StartSingleInstance relies on that to choose exit status 0.
  if (result == plat::SingleInstanceLock::Result::kFailed) {
    if (error) *error = lock->error();
    if (runtimeDirsTried) *runtimeDirsTried = lock->runtimeDirsTried();
  }
  // Another instance runs, or the guard could not be made: bring the window
  // of a process running this program to the front.
  CWindowSearch search;
  // The window is looked up by this process's own program path, not by the guard name, so any
  // running copy of the same program file is raised.
  std::u16string self = plat::Utf8ToUtf16(plat::OwnProgramPath());
  if (FindProgramWindow(self.c_str(), &search))
    plat::PostToWindow(search.window, {plat::kMsgRaiseWindow, 0, 0});
  return 0;
}

bool StartSingleInstance(const WCHAR* name, const char* program, const WCHAR* caption, int* exitStatus) {
  std::string error;
  std::vector<std::string> tried;
  if (EnsureSingleInstance(name, &error, &tried)) return true;
  // Another copy runs and was raised: this start has done its work. A
  // guard that cannot be made is a program that cannot start.
  if (!error.empty()) {
    std::fprintf(stderr, "%s: cannot take the single-instance lock: %s\n", program, error.c_str());
    std::fflush(stderr);
    if (caption) ShowSystemMessageBox(GuardFailureText(error, tried), caption);
  }
  // An empty error means another copy was raised (status 0); a filled one means the guard could
  // not be made (status 1).
  if (exitStatus) *exitStatus = error.empty() ? 0 : 1;
  return false;
}

namespace {

constexpr char kCommonHelp[] =
    "\n"
    "Switches of every program:\n"
    "  --fullscreen        cover the desktop while the game holds the full screen\n"
    "  --windowed          stay a window (the default)\n"
    "  --video=sdl|null    sdl: a window (an error without a display); null: no window\n"
    "  --script=FILE       play a script of input without a window (tests)\n"
    "  --help, -h          print this and exit\n"
    "\n"
    "Environment:\n"
    "  ZEPHYRHOLMS_HOME    the suite home: registry, saved islands, settings\n"
    "                      (default ${XDG_DATA_HOME:-~/.local/share}/zephyrholms)\n"
    "  ZEPH_VIDEO=null     run without a window; without DISPLAY or WAYLAND_DISPLAY\n"
    "                      a program stops with an error unless this is set\n"
    "  ZEPH_AUDIO=null     a silent speaker that records what would play\n"
    "  ZEPH_AUDIO_LOG=FILE with the silent speaker: write every sound call there\n"
    "  ZEPH_SCRIPT=FILE    scripted input and frame dumps, without a window\n"
    "                      (ZEPH_SCRIPT_<program> for one program only)\n"
    "  ZEPH_DUMP_DIR=DIR   where a script's frame dumps go\n"
    "  ZEPH_SCRIPT_LOG=0   do not print a script's events\n"
    "  ZEPH_FULLSCREEN=1   the same as --fullscreen\n"
    "  ZEPH_DATA_DIR=DIR   where the built data packages are\n"
    "\n"
    "SIGINT, SIGTERM and SIGHUP end a program the way closing its window does.\n";

}  // namespace

bool ShowHelpIfAsked(int argc, const char* const* argv, const char* programHelp) {
  bool asked = false;
  // Every argument is checked, not only the first; a null argv ends the loop and null entries are
  // skipped.
  for (int i = 1; i < argc && argv; ++i)
    if (argv[i] && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)) asked = true;
  if (!asked) return false;
  // A null programHelp prints only the shared part.
  std::fputs(programHelp ? programHelp : "", stdout);
  std::fputs(kCommonHelp, stdout);
  std::fflush(stdout);
  return true;
}

int FindProgramWindow(const WCHAR* programPath, CWindowSearch* search) {
  if (!programPath || !search) return 0;
  search->programPath = programPath;
  // The caller's class prefix is passed on as it stands; an empty prefix goes through as an empty
  // string.
  std::vector<plat::WindowHandle> found = plat::FindWindowsOfProgram(
      search->programPath.ToUtf8(), std::u16string(search->classPrefix.c_str()));
  for (plat::WindowHandle& w : found) {
    // Entries without a process id are skipped; the first one with a process wins, and its handle
    // is moved into the search.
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
  // With quote, path "/opt/z game/run" and arguments "-x", the line is "\"/opt/z game/run\" -x",
  // which splits into "/opt/z game/run" and "-x". With ignorePath the line starts with an empty
  // quoted word, so the check below returns -1.
  if (quote) {
    std::string line = "\"" + app + "\"";
    if (arguments) line += " " + args;
    argv = plat::SplitCommandLine(line);
  } else if (!app.empty()) {
    // Here the path is never split: it is inserted whole as the first word, ahead of the split
    // arguments.
    argv = plat::SplitCommandLine(args);
    argv.insert(argv.begin(), app);
  } else {
    argv = plat::SplitCommandLine(args);
  }
  // The first word names the program and the remaining words become its arguments.
  if (argv.empty() || argv[0].empty()) return -1;
  program = argv[0];
  argv.erase(argv.begin());

  std::unique_ptr<plat::ChildProcess> child = plat::ChildProcess::Start(program, argv);
  if (!child) return -1;
  if (!wait) return 0;  // the child is reaped in the background when it ends

  // Minimising needs both the flag and a window; each callback may still be empty and is then
  // skipped.
  bool minimised = minimise && window;
  if (minimised && window->minimize) window->minimize();
  uint32_t code = child->Wait();
  if (minimised && window->restore) window->restore();
  return static_cast<int32_t>(code);
}

void RepaintAllWindows() {}
