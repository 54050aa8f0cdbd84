#include "platform/system/registry_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/system/files.h"
#include "platform/system/locks.h"
#include "platform/system/notices.h"

namespace plat::registry {

namespace {

// The index begins with its header, twice (48 bytes each; a writer writes
// the second copy, then the first, so a reader that finds both alike read
// a whole one), in the machine's byte order: the version, a word unused,
// the change counter, "initialised" (byte 12), the byte order of the
// checksums, the page size (bytes 14-15, 1 for 65536), the last valid frame
// (bytes 16-19), the database's size in pages, the last frame's checksum,
// the log's two salts (bytes 32-39, as the log's header has them) and the
// header's checksum.
constexpr size_t kHeaderBytes = 48;
constexpr size_t kInitialised = 12, kPageSize = 14, kLastFrame = 16, kSalts = 32;
// The log's header: 32 bytes, its salts at bytes 16-23; each frame is a
// page behind a header of 24 bytes.
constexpr uint64_t kLogHeaderBytes = 32, kFrameHeaderBytes = 24, kLogSalts = 16, kSaltBytes = 8;
// The least of the index that SQLite maps at a time.
constexpr int kIndexRegion = 32 * 1024;
// How long a program waits for another that puts the index right.
constexpr uint32_t kPutRightWaitMs = 5000;

template <typename T>
T Field(const uint8_t* header, size_t at) {
  T v;
  std::memcpy(&v, header + at, sizeof v);
  return v;
}

// The index's header as SQLite's mapping of it holds it now: false when
// there is none yet, or no whole copy could be read.
bool ReadIndexHeader(sqlite3* conn, uint8_t header[kHeaderBytes], bool& none) {
  none = false;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(conn, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
      file->pMethods == nullptr || file->pMethods->iVersion < 2 || file->pMethods->xShmMap == nullptr)
    return false;
  volatile void* region = nullptr;
  if (file->pMethods->xShmMap(file, 0, kIndexRegion, 0, &region) != SQLITE_OK) return false;
  bool whole = false;
  if (region == nullptr) {
    none = true;  // smaller than its first region: never made, or begun anew just now
  } else {
    const volatile uint8_t* bytes = static_cast<const volatile uint8_t*>(region);
    for (int tries = 0; tries < 100 && !whole; ++tries) {
      uint8_t copies[2 * kHeaderBytes];
      for (size_t i = 0; i < sizeof copies; ++i) copies[i] = bytes[i];
      whole = std::memcmp(copies, copies + kHeaderBytes, kHeaderBytes) == 0;
      if (whole) std::memcpy(header, copies, kHeaderBytes);
    }
  }
  file->pMethods->xShmUnmap(file, 0);
  return whole || none;
}

}  // namespace

namespace {

// The log at `logPath` judged against the index header `header`, which
// names `lastFrame` frames: kSound, or kStale with `look.why` (kUnknown when
// the log cannot be read). The log holds no locks of SQLite's (they are on
// the database and the index), so it is read here by hand.
IndexLook::Verdict JudgeLog(const std::string& logPath, const uint8_t* header, uint32_t lastFrame, IndexLook& look) {
  const uint16_t pageField = Field<uint16_t>(header, kPageSize);
  const uint64_t pageSize = pageField == 1 ? 65536 : pageField;
  look.logOfAnother = false;
  ReadOnlyFile log(logPath);
  if (!log.IsOpen()) {
    // Anything but nothing there is ExamineRegistryPlace's to judge.
    if (log.outcome() != ReadOnlyFile::Outcome::kMissing) return IndexLook::Verdict::kUnknown;
    look.why = "its log is gone";
    return IndexLook::Verdict::kStale;
  }
  uint8_t logHeader[kLogHeaderBytes];
  if (log.size() < kLogHeaderBytes || log.Read(logHeader, sizeof logHeader) != sizeof logHeader) {
    look.why = "its log is cut short";
    return IndexLook::Verdict::kStale;
  }
  if (std::memcmp(logHeader + kLogSalts, header + kSalts, kSaltBytes) != 0) {
    look.why = "the log at its place is another log";
    look.logOfAnother = log.size() >= kLogHeaderBytes + kFrameHeaderBytes + pageSize;
    return IndexLook::Verdict::kStale;
  }
  if (log.size() < kLogHeaderBytes + lastFrame * (kFrameHeaderBytes + pageSize)) {
    look.why = "its log is cut short";
    return IndexLook::Verdict::kStale;
  }
  return IndexLook::Verdict::kSound;
}

}  // namespace

IndexLook LookAtIndex(sqlite3* conn, const std::string& path) {
  IndexLook look;
  const std::string indexPath = path + "-shm", logPath = path + "-wal";
  if (::lstat(indexPath.c_str(), &look.index) != 0 || !S_ISREG(look.index.st_mode)) {
    look.verdict = IndexLook::Verdict::kSound;  // none: the first connection makes it
    return look;
  }
  // Programs that hold the registry go on writing while it is looked at:
  // a writer that begins the log anew changes the index's header before it
  // writes the log's. The log is judged only against a header that stayed
  // the same while the log was read, so a log begun anew meanwhile is never
  // taken for another's or for one cut short.
  for (int tries = 0; tries < 10; ++tries) {
    uint8_t header[kHeaderBytes], again[kHeaderBytes];
    bool none = false, noneAgain = false;
    if (!ReadIndexHeader(conn, header, none)) return look;
    struct stat after;
    if (::lstat(indexPath.c_str(), &after) != 0 || !SameFile(after, look.index)) return look;  // replaced meanwhile
    const uint32_t lastFrame = none ? 0 : Field<uint32_t>(header, kLastFrame);
    if (none || header[kInitialised] == 0 || lastFrame == 0) {
      look.verdict = IndexLook::Verdict::kSound;  // it indexes nothing (yet)
      return look;
    }
    const IndexLook::Verdict verdict = JudgeLog(logPath, header, lastFrame, look);
    if (!ReadIndexHeader(conn, again, noneAgain)) return look;
    if (!noneAgain && std::memcmp(header, again, kHeaderBytes) == 0) {
      look.verdict = verdict;
      return look;
    }
  }
  return look;  // written to all the while: judged at a later look
}

namespace {

// PutRightStaleIndex in the folder's lock: the log kept aside ("" when
// none was) through `kept`.
bool PutRightInTurn(sqlite3* conn, const std::string& path, bool inTurn, std::string& kept, std::string& why) {
  std::optional<FolderLock> turn;
  if (!inTurn) turn.emplace(FolderOfPath(path), kPutRightWaitMs);
  if (turn && turn->busy()) {
    why = "its log's index names frames its log does not have, and another program keeps it from being put right";
    return false;
  }
  // Looked at again in this program's turn: another may have put it right.
  const IndexLook look = LookAtIndex(conn, path);
  if (look.verdict == IndexLook::Verdict::kSound) return true;
  if (look.verdict == IndexLook::Verdict::kUnknown) {
    why = "its log's index cannot be looked at";
    return false;
  }
  const std::string logPath = path + "-wal", indexPath = path + "-shm";
  if (look.logOfAnother) {
    // Frames of another log (another home's, a log restored without its
    // database) are never read in as this database's, nor deleted.
    kept = MoveAsideAsBroken(logPath, logPath);
    if (kept.empty()) {
      why = logPath + " is not the log of its index and cannot be moved aside: " + std::strerror(errno);
      return false;
    }
  }
  struct stat now;
  if (::lstat(indexPath.c_str(), &now) == 0 && SameFile(now, look.index) && ::unlink(indexPath.c_str()) != 0 &&
      errno != ENOENT) {
    why = indexPath + " indexes frames its log does not have and cannot be removed: " + std::strerror(errno);
    return false;
  }
  std::fprintf(stderr, "registry: %s: %s; its index is begun anew%s%s\n", path.c_str(), look.why.c_str(),
               kept.empty() ? "" : ", the log there is kept as ", kept.c_str());
  std::fflush(stderr);
  return true;
}

}  // namespace

bool PutRightStaleIndex(sqlite3* conn, const std::string& path, bool inTurn, std::string& why) {
  std::string kept;
  if (!PutRightInTurn(conn, path, inTurn, kept, why)) return false;
  // Told once the folder is let go: keeping a notice may take its turn
  // under the same lock.
  if (!kept.empty())
    PostNotice("The settings database's log was\nreplaced by another one; that\nlog is kept as\n" +
               FileNameOfPath(kept) + "\nand is not read.");
  return true;
}

}  // namespace plat::registry
