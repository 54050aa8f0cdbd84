// Process and instance helpers of the framework's start-up and shutdown: the
// run-once guard that keeps a second copy of a game from starting (it raises
// the running copy instead), the search for the window of a program file,
// starting another program with an optional wait for its exit code, the
// repaint of every window after a full-screen game has left, the
// "--help" every program answers, and the system message box for what must
// be said where there may be no window of ours.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/wide_string.h"
#include "platform/system/types.h"
#include "platform/system/window_registry.h"

// Window search: the caller fills the class prefix (empty = any class);
// FindProgramWindow fills in the program path and, on success, the process
// and window found.
struct CWindowSearch {
  uint32_t processId = 0;
  plat::WindowHandle window;
  CWideString programPath;
  CWideString classPrefix;
};

// The guard's name is "VrnRunOnce V1.0 " followed by the name. Returns 1
// when this is the only running instance (or when the name is null): the
// guard then stays held for the life of the process. Returns 0 when another
// instance holds it, or when the guard cannot be made; the window of a
// process running this program file is then asked to come to the front.
// The guard is taken in one step (plat::SingleInstanceLock): of many
// copies started at the same moment exactly one gets 1. When the guard
// cannot be made, `error` (if given) says which file and why, and
// `runtimeDirsTried` (if given) gets the folders tried when there was no
// private runtime folder for it (plat::InRuntimeDir); both are left empty
// when another instance holds the guard.
int EnsureSingleInstance(const WCHAR* name, std::string* error = nullptr,
                         std::vector<std::string>* runtimeDirsTried = nullptr);
// Whether this process holds a single-instance guard: then it is the only
// copy, whatever window entries say.
bool HoldsSingleInstance();
// At the program's end: lets the guards go and removes the suite home's
// runtime folder when no other program of the home uses it.
void ReleaseSingleInstance();

// The first step of a game's main: true when this copy is to run. False
// when another copy holds the guard of `name` (that copy is raised; exit
// status 0) or when the guard cannot be made (exit status 1): said on
// stderr after "<program>: ", and unless `caption` is null (a start nobody
// watches: the screen saver) in the system message box under `caption`,
// which the start waits on: the folders tried when there is no private
// runtime folder, and what to do; `*exitStatus` is then the
// status to end with.
bool StartSingleInstance(const WCHAR* name, const char* program, const WCHAR* caption, int* exitStatus);

// When the command line holds "--help" or "-h": prints the usage on stdout
// (the program's own part, then the switches and environment variables
// every program of the suite understands) and returns true; the program
// then ends with status 0. `programHelp` starts with the usage line.
bool ShowHelpIfAsked(int argc, const char* const* argv, const char* programHelp);

// Shows a message when there may be no window of ours (a start that
// cannot go on): the program installs what shows it (a desktop box); the
// text always goes to stderr as well, as "<program>: <caption>: <text>".
using SystemMessageBoxFn = std::function<void(const CWideString& text, const CWideString& caption)>;
void SetSystemMessageBox(SystemMessageBoxFn fn);
void ShowSystemMessageBox(const CWideString& text, const CWideString& caption);

// Fills the search and returns 1 when a window of a process running the
// program file exists (paths and class prefix compared without regard to
// ASCII case; the first match wins), else 0 (also for a null path).
int FindProgramWindow(const WCHAR* programPath, CWindowSearch* search);

// What RunProcess does with the caller's window while it waits: minimise
// before, restore after. Either function may be empty.
struct CRunProcessWindow {
  std::function<void()> minimize;
  std::function<void()> restore;
};

// Starts a program. The program's command line (what it sees as its
// arguments joined by blanks) is `arguments`, split into arguments at
// blanks outside double quotes; its first argument is the program path.
//   quote:      the path is put in double quotes before the arguments and the
//               whole line is split, so a path with blanks stays one word;
//   ignorePath: the path is not used: without quote the first word of the
//               arguments names the program, with quote nothing can start;
//   wait:       wait for the program to end and return its exit code;
//   minimise:   with wait and a window, minimise it while waiting.
// Returns -1 when the program does not start (missing, not executable),
// 0 when started without waiting, else the exit code (0xA23123 survives).
int32_t RunProcess(const WCHAR* programPath, const WCHAR* arguments, bool quote,
                   bool ignorePath, bool wait, bool minimise,
                   const CRunProcessWindow* window);

// Asks every window to repaint. Our windows redraw their whole back buffer
// every frame, so there is nothing to do.
void RepaintAllWindows();
