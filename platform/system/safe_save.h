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
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
// The same for every target in `folder` whose file name `isTarget` accepts
// (the targets need not exist).
int RemoveStaleSafeSaveTempsIn(const std::string& folder,
                               const std::function<bool(const std::string& target)>& isTarget);

// Saves `size` bytes of `data` (null allowed when size is 0) to `path`. A
// file this run leaves alone (LeftAloneThisRun, left_alone.h) is not
// replaced: kRename with EBUSY, nothing written.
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

// Saves one file in the background: the caller hands over the finished
// bytes (cheap: a move) and a writer thread of its own does the safe save
// above, so the caller never waits for the disk. One save runs at a time; a
// newer buffer replaces one not yet started (the file only ever needs the
// newest content). The crash guarantees are those of SafeSaveFile: killed at
// any moment, the target is the old or the new content, never a mix.
//
// One saver per target file. The writer starts with the first save and ends
// with the saver, which first finishes the save under way and a queued one.
class BackgroundSaver {
 public:
  // The outcome of the latest finished save; `finished` counts the saves
  // finished so far (0: none yet, `result` is then Ok).
  struct Status {
    uint64_t finished = 0;
    SafeSaveResult result;
  };
  // Called on the writer thread after every finished save.
  using DoneFn = std::function<void(const std::string& path, const SafeSaveResult& result)>;

  explicit BackgroundSaver(SafeSaveHooks hooks = SafeSaveHooks());
  ~BackgroundSaver();
  BackgroundSaver(const BackgroundSaver&) = delete;
  BackgroundSaver& operator=(const BackgroundSaver&) = delete;

  void SetOnDone(DoneFn done);
  // Queues `bytes` to be saved to `path`; returns at once.
  void Save(std::string path, std::vector<uint8_t> bytes);
  // Waits until the queued save and the one under way are on the disk.
  void Wait();
  // Drops a queued save and waits for the one under way (before the target
  // is removed, so that no older content comes back after it).
  void Cancel();
  // Saves on the calling thread after the save under way; a queued one is
  // dropped (this content is newer). Counts in LastStatus; no DoneFn call.
  SafeSaveResult SaveNow(const std::string& path, const void* data, size_t size);
  // Thread-safe; for a frame to poll.
  Status LastStatus() const;
  // True while a save is queued or under way.
  bool Busy() const;

 private:
  void Run();
  // Records a finished save (lock held) and wakes the waiters.
  void Finished(const SafeSaveResult& result);

  SafeSaveHooks hooks_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // the writer: work or stop
  std::condition_variable idle_;  // Wait/Cancel: nothing queued or under way
  std::thread writer_;
  DoneFn done_;
  bool queued_ = false;
  bool writing_ = false;
  bool stop_ = false;
  std::string path_;
  std::vector<uint8_t> bytes_;
  Status status_;
};

}  // namespace plat
