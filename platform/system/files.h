// Files and folders: the suite home's place, copying a folder in, reading
// a file without waiting, and small file-system helpers. Whose a file of the
// home is, and which program folder a program uses, is the framework's
// rule (framework/core/home_places.h); here are only the mechanics.
// Paths are UTF-8 std::string with '/' separators.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// The suite home: $ZEPHYRHOLMS_HOME when set and not empty, else
// ${XDG_DATA_HOME:-~/.local/share}/zephyrholms. The folder is created on
// demand; the path is returned even when it could not be created (the first
// file operation inside it then fails). Read from the environment at every
// call, so a test may point it elsewhere at any time.
std::string SuiteHome();

// --- Copying a folder in: the mechanics only (what is copied, and when a
// folder is copied at all, is the caller's rule).

// True when the path itself is a symbolic link (not followed).
bool IsLink(const std::string& path);

// Makes a new, empty folder named `prefix` followed by six letters and
// digits, mode 0755 less the umask (as CreateDirectories makes folders). Its
// path; "" with `error` set when none can be made.
std::string MakeUniqueFolder(const std::string& prefix, std::string& error);

// --- A folder a program makes and has not finished, and the proof of it.
// A name proves nothing (the player may name a folder of their own alike):
// the mark does. A folder so named holds its mark for as long as it has
// that name, so that a program killed at any moment leaves nothing there
// that the next one cannot tell for its own, and nothing that stays for good.

// The file MakeMarkedFolder puts in a folder it makes before the folder has
// its name: the proof that the folder is one a program made and has not
// finished.
constexpr char kFolderMarkName[] = ".zephyrholms-folder-being-made";

// Makes a new folder `prefix` followed by six letters and digits (as
// MakeUniqueFolder does) that holds its mark, a regular file
// kFolderMarkName with a fixed text, from the moment it has that name: it
// is made, and marked (O_EXCL, O_NOFOLLOW), under its staged name (its
// name between a '.' and ".staged": ".tessel.copy-Ab12cD.staged" for
// "tessel.copy-Ab12cD", which nothing takes for such a folder) and then
// given its name, never over anything there. Its path; "" with `error` set when the folder or its mark
// cannot be made (what was made then goes).
std::string MakeMarkedFolder(const std::string& prefix, std::string& error);

// Whether `path` is a folder MakeMarkedFolder(prefix) made and that still
// holds its mark: named `prefix` and six letters and digits, a directory
// of this user's (not a link), holding the mark as a regular file of this
// user's (not a link) with the mark's text. Anything else, whatever its
// name, is not.
bool IsMarkedFolder(const std::string& path, const std::string& prefix);

// Removes a marked folder (IsMarkedFolder) with all it holds, never
// following a link: it is given its staged name first, then emptied, its
// mark last. False (errno set) when it is not one or cannot be moved.
bool RemoveMarkedFolder(const std::string& path, const std::string& prefix);

// What MakeMarkedFolder(prefix) and RemoveMarkedFolder left where a program
// was killed part way, in the folder of `prefix`: the marked folders
// (IsMarkedFolder), and at their staged names folders of this user's that
// hold their mark, or nothing but at most a mark cut short (a regular
// file at the mark's name holding the start of its text, or nothing). A
// staged name holding anything else, a link, or a folder not this user's
// is not the suite's and stays.
bool HasMarkedFoldersLeft(const std::string& prefix);
// Removes them, each marked folder only when `before` (when given) answers
// true for it first; the number removed. Only one program at a time may
// make or remove folders of one prefix (the caller's lock).
int RemoveMarkedFoldersLeft(const std::string& prefix,
                            const std::function<bool(const std::string& folder)>& before = {});

// A test's call at each step of making, swapping in and removing a marked
// folder (MakeMarkedFolder: "made", "mark-begun", "marked", "named";
// SwapInFolder: "swapped", "link-aside"; RemoveMarkedFolder: "going",
// "emptied", "unmarked"), with the step just taken: a test build stops a
// program there to see what a kill at that moment leaves. Unset (nothing
// called) unless a test sets it.
void SetFolderStepHookForTests(std::function<void(const char* step)> hook);

// How CopyTree goes.
struct TreeCopy {
  // Folders below the top it goes into; a link that loops ends here too.
  int depth = 4;
  // The largest file copied; a larger one is left out, as a file that
  // cannot be read.
  uint64_t maxFileBytes = 64 << 20;
  // A file (by its name) that is not copied; unset: every file is.
  std::function<bool(const std::string& name)> leaveOut;
  // Asked before each file: true stops the copy there.
  std::function<bool()> stop;
};
enum class TreeCopyResult { kCopied, kStopped, kFailed };

// Copies every regular file below `from` (links followed) into the folder
// `to`, which is there, with its folders (made as MakeUniqueFolder makes
// them). FIFOs, devices and files that cannot be read are left out (and
// named on stderr); so is a folder that cannot be read, and a folder's mark
// (kFolderMarkName: a copy never carries the proof of a folder being made).
// Each file is written beside its place and renamed (SafeSaveFile). What
// lies below `from` is only read. kFailed with `error` when something
// cannot be written; kStopped when `how.stop` said so. Either way what was
// copied stays in `to`.
TreeCopyResult CopyTree(const std::string& from, const std::string& to, const TreeCopy& how, std::string& error);

// Gives what is at `from` (a file, a folder, a FIFO, a link itself) the
// name `to` in the same file system, never over anything there: false with
// errno EEXIST when `to` is taken, by anything. In one step where the file
// system takes rename flags (renameat2 with RENAME_NOREPLACE). Where it
// refuses them (NFS, CIFS and many FUSE file systems answer EINVAL), what
// is not a folder gets `to` as a second hard link, which fails when the
// name is taken, before `from` goes; a folder, and what cannot be linked
// (no hard links there, another user's file where hard links to it are
// refused), is renamed onto an empty folder or file made at `to` first,
// which is made only where nothing is. False (errno set) when nothing was
// moved.
bool MoveWithoutReplacing(const std::string& from, const std::string& to);

// Keeps what is at `from` aside under the first free name of
// "<name>.broken", "<name>.broken.1", ... "<name>.broken.999" (kBrokenSuffix,
// kept_aside.h; `name` is `from` itself, unless the file was moved away
// from its place first), never
// over anything (MoveWithoutReplacing): a name taken meanwhile, by a file or
// a folder, is passed by. The name it got; "" with errno set when nothing
// was moved (EEXIST when every name is taken).
std::string MoveAsideAsBroken(const std::string& from, const std::string& name);

// Puts the folder `made` in the place of `folder` and keeps what was there
// (a link) as `aside`, never over anything at `aside`: in one step where
// the file system can swap two names (renameat2 with RENAME_EXCHANGE;
// what was at `folder` then has the name `made` until it is moved to
// `aside`), else in two moves. Should the last move fail, what was at
// `folder` keeps the name `made`, which `aside` then says. False (errno
// set) when `folder` is as it was.
bool SwapInFolder(const std::string& made, const std::string& folder, std::string& aside);

// Removes what is at the path, a folder with everything below it, never
// following a link (a link is removed, not what it leads to). True when
// nothing is there afterwards.
bool RemoveTree(const std::string& path);

// The file name after the last '/' or '\\' (the whole path without one).
std::string FileNameOfPath(const std::string& path);

// The folder of a path: all before its last '/' ("/" for one at the top, "."
// for a name without one).
std::string FolderOfPath(const std::string& path);

// Joins two path parts with exactly one '/' between them.
std::string JoinPath(const std::string& a, const std::string& b);

// True when the path exists and is not a directory.
bool FileExists(const std::string& path);

// True when the path exists and is a directory.
bool IsDirectory(const std::string& path);

// Creates the folder and every missing parent (mode 0755 less umask). True
// when the folder exists afterwards.
bool CreateDirectories(const std::string& path);

// A regular file opened for reading, without ever waiting for another
// process: what is at the path is looked at before it is opened, and the
// open itself does not block (O_NONBLOCK, taken off again once the opened
// file is known to be a regular one). A FIFO, a socket or a device at the
// path (or at the end of a link) is refused at once and never read, where a
// plain open of a FIFO waits for a writer for ever. Every reader of the
// suite's files opens them through this. The descriptor is closed with the
// object (close-on-exec; reads wait for the disk as usual).
//
// A reader that takes a file whole gives the most it takes (`maxBytes`): a
// larger file is refused from its size before anything is read.
class ReadOnlyFile {
 public:
  enum class Outcome {
    kOpen,        // a regular file, open
    kMissing,     // nothing at the path (a folder on the way is missing, a link leads nowhere)
    kSpecial,     // a FIFO, a socket or a device: refused, not opened or read
    kFolder,      // a folder
    kUnreadable,  // something is there that cannot be opened for reading (no permission,
                  // a link loop, a read error; error() tells why)
    kTooBig,      // a regular file larger than `maxBytes`: closed, never read
  };
  static constexpr uint64_t kAnySize = UINT64_MAX;

  explicit ReadOnlyFile(const std::string& path, uint64_t maxBytes = kAnySize);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  Outcome outcome() const { return outcome_; }
  bool IsOpen() const { return outcome_ == Outcome::kOpen; }
  // errno of the failed look or open (EISDIR for a folder, EFBIG for a file
  // too large); 0 when open.
  int error() const { return error_; }
  int fd() const { return fd_; }
  // The file's size when it was looked at (also when it was too large).
  uint64_t size() const { return size_; }
  // Reads up to `count` bytes from the current position (a signal does not
  // cut it short): the bytes read, fewer only at the end of the file or on
  // a read error.
  size_t Read(void* into, size_t count);
  // The descriptor, now the caller's to close; the object lets go of it.
  int Release();

 private:
  int fd_ = -1;
  Outcome outcome_ = Outcome::kUnreadable;
  int error_ = 0;
  uint64_t size_ = 0;
};

// Reads the whole file into out (replacing its content), to its end
// whatever size the file claims (the files of /proc claim none), but never
// more than `maxBytes`: a file that claims more is refused before anything
// is read, one that turns out longer as it is read is refused then. False
// when it is not a regular file (ReadOnlyFile), cannot be read or is too
// large; out is then empty, and `outcome` (when given) says which.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes,
                   ReadOnlyFile::Outcome* outcome = nullptr);

// Removes a file (not a folder). True when it was removed; never one this
// run leaves alone (LeftAloneThisRun, left_alone.h: false, errno EBUSY).
bool DeleteFile(const std::string& path);

// Whether this process may make, rename and remove files in the folder: its
// user's permissions and the file system (one mounted read-only refuses
// every user). False with errno set (EACCES, EROFS, ENOENT, ...) when not.
bool MayWriteIn(const std::string& folder);

// The absolute path of the running program (/proc/self/exe), or "" when it
// cannot be read.
std::string OwnExecutablePath();

}  // namespace plat
