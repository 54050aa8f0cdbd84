// Processes: starting programs (argument lists, no shell), exit codes that
// survive Linux, the single-instance lock, the signals that ask a program to
// end, and facts about this machine and process (free memory, power source,
// own path and id).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// ---- exit codes
// The games end with 32-bit exit codes, but a Linux parent sees only the low
// 8 bits. The one code above 255 that callers test, 0xA23123 (too little
// memory), travels as status 35 and is read back as 0xA23123.
constexpr uint32_t kExitCodeNoMemory = 0xA23123u;
constexpr int kExitStatusNoMemory = 35;

// The 8-bit status a process ends with for the code.
int ExitStatusFor(uint32_t code);
// The code a parent reads from a child's 8-bit exit status.
uint32_t ExitCodeFromStatus(int exitStatus);
// The code for a raw waitpid() status: an exit maps through
// ExitCodeFromStatus, a death by signal gives 128 + the signal number.
uint32_t ExitCodeFromWaitStatus(int waitStatus);
// Ends the process (running exit handlers) with the status for the code.
[[noreturn]] void ExitProcess(uint32_t code);

// ---- starting programs

// True when the path names a regular file that we may execute.
bool IsExecutableFile(const std::string& path);

// A started child process. Destroying a child that has not been waited for
// leaves it running; it is reaped in the background when it ends.
class ChildProcess {
 public:
  // Starts program with argv[0] = argv0 (the program path when empty) and
  // the further arguments. No shell, no path search; the child inherits the
  // environment and the standard streams. Null when the program is missing,
  // not executable or cannot be started.
  static std::unique_ptr<ChildProcess> Start(const std::string& program,
                                             const std::vector<std::string>& args,
                                             const std::string& argv0 = std::string());
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits without time limit for the child to end; returns its exit code
  // (ExitCodeFromWaitStatus). Later calls return the same code.
  uint32_t Wait();
  // True (with the code) when the child has ended; does not block.
  bool TryWait(uint32_t* code);
  int pid() const { return pid_; }

 private:
  explicit ChildProcess(int pid) : pid_(pid) {}
  int pid_;
  bool reaped_ = false;
  uint32_t code_ = 0;
};

// Splits a command line into arguments at blanks (spaces and tabs). A double
// quote starts or ends a quoted run in which blanks do not split; the quotes
// themselves are dropped. Empty input gives no arguments.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// The command line a program was started with: argv[1..] joined by one blank.
std::string JoinCommandLine(int argc, const char* const* argv);

// ---- single instance

// An exclusive lock named after a mutex name: flock() on
// "<runtime folder>/<name>.lock" ('/' in the name becomes '_'). Held until
// the object is destroyed or the process ends (the kernel releases it even
// after a crash). Two locks of one name conflict within one process too.
class SingleInstanceLock {
 public:
  enum class Result { kAcquired, kHeldElsewhere, kFailed };

  SingleInstanceLock() = default;
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  // Tries once, without waiting. Releases a lock this object held before.
  // The lock file is opened (created when missing) and locked in one
  // step: of any number of processes that try at once, exactly one gets
  // it. A lock on a file that was removed meanwhile (by a holder letting
  // go) does not count: the try is made again on the new file. The file is
  // made in the runtime folder (InRuntimeDir): when another program of the
  // home that ends meanwhile takes the folder away, both are made again.
  Result Acquire(const std::string& name);
  // The same on the lock file at `path` (one that every process that is to
  // be kept out finds there, whatever its runtime folder). After the lock is
  // taken, the file locked is checked to be the one the path leads to (the
  // folders on the way included): a lock on a file removed or moved meanwhile
  // is given up and taken again on what the path leads to now. A link or
  // anything but a file at the path: kFailed.
  Result AcquireFile(const std::string& path);
  // Removes the lock file (still holding it), then lets go.
  void Release();
  // Removes a lock file that nobody holds (the same way); false when it is
  // held, gone or not a lock file of ours.
  static bool RemoveUnheldLockFile(const std::string& path);
  bool held() const { return fd_ >= 0; }
  // After kFailed: the lock file's path and why it could not be used.
  const std::string& error() const { return error_; }
  // After kFailed of Acquire for want of a runtime folder: the folders
  // tried, in order (plat::InRuntimeDir); empty otherwise.
  const std::vector<std::string>& runtimeDirsTried() const { return runtimeDirsTried_; }

  // The lock file's path for the name: where the locks live (PathIn, in
  // the runtime folder).
  static std::string PathFor(const std::string& name);

 private:
  // The lock file of the name in the runtime folder `dir`: the one place
  // that names it.
  static std::string PathIn(const std::string& dir, const std::string& name);
  static bool IsFileAtPath(int fd, const std::string& path);

  int fd_ = -1;
  std::string path_;
  std::string error_;
  std::vector<std::string> runtimeDirsTried_;
};

// ---- signals that ask the program to end

// While a QuitSignalScope lives, SIGINT, SIGTERM and SIGHUP do not end the
// process: the handler only notes the signal (one atomic store, which is
// all a signal handler may safely do), and the program's loop takes it
// with TakeQuitSignal and leaves through its normal exit path. A repeat
// while the program is already leaving is noted again and changes nothing,
// so a save on the way out is not cut short. SIGPIPE is ignored meanwhile:
// a write to a pipe or socket whose reader is gone (the display server's
// connection at a logout) fails with an error the program sees, instead of
// ending it before its exit path. The scope restores the handlers it
// replaced; scopes do not nest (an inner one is a no-op).
// Create and destroy it on one thread.
class QuitSignalScope {
 public:
  QuitSignalScope();
  ~QuitSignalScope();
  QuitSignalScope(const QuitSignalScope&) = delete;
  QuitSignalScope& operator=(const QuitSignalScope&) = delete;

 private:
  bool installed_ = false;
};

// The signal noted since the last call (SIGINT, SIGTERM or SIGHUP), or 0;
// any thread.
int TakeQuitSignal();
// Whether a quit is noted and not yet taken, without taking it (any
// thread): a long step checks it to stop early and leaves the taking to
// the program's loop.
bool QuitNoted();
// A descriptor that is readable while a quit is noted and not yet taken
// (the handler's self-pipe), for a loop that waits in poll(); -1 before
// the first scope.
int QuitSignalFd();
// Notes a quit as the signal `sig` would (any thread): a part of the
// program that sees its reason to end (the session went away) ends it
// through the same exit path.
void NoteQuit(int sig);
// From now on, a quit noted (a signal or NoteQuit) starts a countdown: a
// program that has not ended `seconds` later says `message` on stderr and
// ends at once with `exitStatus`, wherever it hangs (a library call that
// does not return). Set it once, before the threads start.
void SetQuitDeadline(unsigned seconds, int exitStatus, const std::string& message);
// Ends the countdown (and any to come): the program has done what the
// deadline guarded, and what is left of its exit may take its time.
void CancelQuitDeadline();

// ---- this machine and process

// Free physical memory in bytes: MemAvailable of /proc/meminfo (MemFree on
// kernels without it), else the kernel's count of free pages.
uint64_t FreePhysicalMemory();
// The same from a meminfo text; 0 when it names neither field.
uint64_t FreeMemoryFromMeminfo(const std::string& text);

// True when the machine runs on external power: a mains or USB supply under
// /sys/class/power_supply is online, or there is no battery at all (a
// desktop). Only the machine's own supplies count: one whose "scope" is
// "Device" (a wireless mouse's battery) powers a device, not the machine.
// The folder is a parameter so tests can give their own.
bool IsOnExternalPower(const std::string& powerSupplyDir = "/sys/class/power_supply");
// The charge of the first of the machine's batteries under the folder that
// reports one ("capacity", held to 0..100), or 255 when none does.
int BatteryPercent(const std::string& powerSupplyDir = "/sys/class/power_supply");

// The absolute path of the running program ("" when unknown).
std::string OwnProgramPath();
uint32_t CurrentProcessId();
// True when a process with the id exists (a zombie counts as ended).
bool ProcessAlive(uint32_t pid);
// The start time of a process in clock ticks since boot (field 22 of
// /proc/<pid>/stat), 0 when the process does not exist. With the id it tells
// a process apart from a later one that got the same id.
uint64_t ProcessStartTime(uint32_t pid);

}  // namespace plat

namespace plat {

// Starts the program detached from this process (double fork and a new
// session): it is never this process's child, so it leaves no zombie, and
// it outlives this process. argv[0] is the program path. False (with errno's
// text in `error` when given) when the program is not executable or the
// exec fails; the exec's result is waited for.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                   std::string* error = nullptr);

// The program file a process runs (/proc/<pid>/exe), "" when it cannot be
// read (ended, or another user's).
std::string ProgramPathOfProcess(uint32_t pid);

// The names a process goes by, each a file name without its folder (cut at
// the last '/' or '\\'), empty where unknown: the program file it runs
// (/proc/<pid>/exe, with links resolved: python3.11 for python3), the name
// it was started under (argv[0]: the link's or the launcher's name), its
// process name (/proc/<pid>/comm; the kernel keeps at most 15 bytes of
// it), and for a script interpreter (IsScriptInterpreter of argv[0]) the
// script: the first argument after argv[0] that is no option ("-u").
struct ProcessNames {
  std::string program, startedAs, processName, script;
};
ProcessNames ProcessNamesOf(uint32_t pid);
// The same from the facts: the program file's path, the command line as
// /proc/<pid>/cmdline holds it (each argument ended by a zero byte; a last
// one without is taken whole) and the process name.
ProcessNames ProcessNamesFrom(const std::string& programPath, const std::string& cmdline,
                              const std::string& comm);
// The longest process name the kernel keeps.
constexpr size_t kProcessNameMax = 15;
// True for the name of a program that runs the script named in its
// arguments: python, perl, ruby, the shells, node, lua, tclsh, php and a
// few more, with or without a version behind the name ("python3.11").
bool IsScriptInterpreter(const std::string& name);

}  // namespace plat
