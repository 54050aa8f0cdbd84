// Safe replacement of a file: the new content goes to a temporary file beside
// the target ("<path>.tmp.XXXXXX", six random letters and digits, created
// anew so no two saves share one), is flushed to the disk, and only then
// renamed over the target. The target is never deleted or truncated
// beforehand, so a failed save leaves the old file exactly as it was; the
// temporary file is removed on every failure.
//
// Creating the temporary file and writing it share two attempts: a failed
// step is tried once more after a pause (1000 ms by default), and a retried
// write starts again from offset 0 of the temporary file.
//
// Paths are UTF-8 with '/' separators. Any thread or process may save, also
// the same path at once: each save writes its own temporary file, and the
// target is always one save's whole content.
//
// A save holds an exclusive flock(2) on its temporary file until the file
// has been renamed. Every save first removes the temporary files of the same
// target that a save which ended early (a crash) left behind: files of the
// pattern above that are regular files of this user and that no save holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace plat {

// The step of a safe save that failed.
enum class SaveStep {
  kNone = 0,    // saved
  kCreate = 1,  // the temporary file could not be created
  kWrite = 2,   // writing, flushing or closing the temporary file failed
  kRename = 3,  // the temporary file could not be renamed over the target
};

struct SafeSaveResult {
  SaveStep failed = SaveStep::kNone;
  int error = 0;  // errno of the failing call (0 when saved)
  bool Ok() const { return failed == SaveStep::kNone; }
};

// Replaceable system calls, so tests can force a step to fail and skip the
// pause. Empty members use the real call.
struct SafeSaveHooks {
  // Pause before a retry.
  std::function<void(uint32_t ms)> sleep;
  // rename(2); returns 0 on success, else -1 with errno set.
  std::function<int(const char* from, const char* to)> rename;
  // Creates the temporary file for writing (a path no file has: EEXIST
  // makes the save try another name); returns a descriptor or -1 with errno
  // set.
  std::function<int(const char* path)> create;
  // write(2) of the whole block at the current position; returns the bytes
  // written or -1 with errno set (a short write counts as a failure).
  std::function<long(int fd, const void* data, size_t size)> write;
};

constexpr uint32_t kSafeSaveRetryDelayMs = 1000;

// The temporary files of a target are named this prefix followed by six
// letters and digits.
std::string SafeSaveTempPrefix(const std::string& path);

// True when `name` (a file name without folder) is the name of a temporary
// file of a target whose file name is `targetName`.
bool IsSafeSaveTempName(const std::string& targetName, const std::string& name);

// Removes the temporary files of `path` that a save left behind (see above);
// a temporary file of a save still running is left alone. Returns the number
// of files removed. Every save does this first.
int RemoveStaleSafeSaveTemps(const std::string& path);

// Saves `size` bytes of `data` (null allowed when size is 0) to `path`.
SafeSaveResult SafeSaveFile(const std::string& path, const void* data, size_t size,
                            const SafeSaveHooks& hooks = SafeSaveHooks());

// Writer form, for encoders that produce their output as a stream: `write`
// is called once with a stdio stream that collects the output in memory (it
// must not close the stream) and returns false when it failed, which counts
// as a failed write (no file is touched then). The collected bytes are then
// saved as by SafeSaveFile.
SafeSaveResult SafeSaveStream(const std::string& path,
                              const std::function<bool(std::FILE* stream)>& write,
                              const SafeSaveHooks& hooks = SafeSaveHooks());

}  // namespace plat
