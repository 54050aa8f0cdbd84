// Files and folders of the suite: the suite home, the per-program folders, the
// runtime folder for locks and sockets, and small file-system helpers.
// Paths are UTF-8 std::string with '/' separators.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// The suite home: $ZEPHYRHOLMS_HOME when set and not empty, else
// ${XDG_DATA_HOME:-~/.local/share}/zephyrholms. The folder is created on
// demand; the path is returned even when it could not be created (the first
// file operation inside it then fails). Read from the environment at every
// call, so a test may point it elsewhere at any time.
std::string SuiteHome();

// The file that makes a folder a suite home: its registry database.
constexpr char kRegistryFileName[] = "registry.db";

// The writable folder of one program inside the suite home (created on
// demand): the files a program keeps "in its own folder" live here. A
// program folder that is a link the player made to a place of their own
// stays as it is; one that leads into another suite home (a copied home
// whose folder links to the original's) is made this home's own first
// (DetachProgramFolder). When that cannot be done, the path answered is
// one beside it that is not made, so that nothing is written through the
// link.
std::string ProgramFolder(const std::string& programName);

// The suite home other than this one that `path` lies in: the nearest
// folder at or above it that holds a registry database, when that is not
// this home; "" when there is none. `resolved`: the place the path leads
// to, with every link resolved (as far as it exists); else the path as
// written (absolute, "." and ".." taken away).
std::string OtherSuiteHomeOf(const std::string& path, bool resolved);

// Makes a program folder of this home that is a link a folder of this
// home's own: the files below the place it leads to (regular files, in
// subfolders too) are copied into a new folder (written beside, then put
// in the link's place in one step), the link is kept beside it as
// "<folder>.other-home" (".other-home.1", ...), and the player is told
// (PostNotice). The place the link leads to is only ever read. True when
// the folder is a folder of its own now (also when it was one already).
// Programs doing so at the same time do it once.
bool DetachProgramFolder(const std::string& folder);

// The file name after the last '/' or '\\' (the whole path without one).
std::string FileNameOfPath(const std::string& path);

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

// Removes a file (not a folder). True when it was removed.
bool DeleteFile(const std::string& path);

// The absolute path of the running program (/proc/self/exe), or "" when it
// cannot be read.
std::string OwnExecutablePath();

}  // namespace plat
