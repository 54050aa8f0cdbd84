// Safe replacement of a file: the new content goes to "<path>.tmp" first, is
// flushed to the disk, and only then renamed over the target. The target is
// never deleted or truncated beforehand, so a failed save leaves the old file
// exactly as it was; the temporary file is removed on every failure.
//
// Creating the temporary file and writing it share two attempts: a failed
// step is tried once more after a pause (1000 ms by default), and a retried
// write starts again from offset 0 of the temporary file.
//
// Paths are UTF-8 with '/' separators. Any thread may save; two saves of the
// same path at once are the callers' business.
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
  // Opens the temporary file for writing (created anew, truncated); returns a
  // descriptor or -1 with errno set.
  std::function<int(const char* path)> create;
  // write(2) of the whole block at the current position; returns the bytes
  // written or -1 with errno set (a short write counts as a failure).
  std::function<long(int fd, const void* data, size_t size)> write;
};

constexpr uint32_t kSafeSaveRetryDelayMs = 1000;

// The temporary path used for a target: the target followed by ".tmp".
std::string SafeSaveTempPath(const std::string& path);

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
