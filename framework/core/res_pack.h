// Resource packages: the files that hold every image, sound, music module and
// description text of a game, addressed by 32-bit resource ids.
//
// Package file (little-endian, text UTF-16):
//   0..95   header (name at 16: 32 UTF-16 characters; the rest is not used)
//   96      item count N
//   100     N directory entries of 92 bytes, sorted by ascending id:
//             0 id, 4 data offset, 8 packed size, 12 unpacked size, 16 spare,
//             20 name (32 UTF-16 characters), 84 type (4 UTF-16 characters)
//   ...     item data, each item one zlib stream
//
// `CResPack` reads one package; `CResPackList` is the set of registered
// packages (each game program has one, `g_ResPackList`), where an id is looked
// up in the first registered package whose id range holds it.
//
// Ownership: item blocks returned by the readers are allocated from the C heap
// (malloc); the caller frees them with free().
//
// Threads: every operation of a `CResPack` takes its own recursive lock, so the
// window thread, the game thread and the loader thread may read the same
// package at once. The package list takes no lock: packages are registered
// before other threads start, and removed after they have ended.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/messages.h"
#include "platform/system/thread.h"
#include "platform/system/types.h"

// How the reader recovers from failed reads. The defaults are the real ones;
// tests replace them to inject failures and to avoid sleeping.
struct ResPackRecovery {
  // Reads `count` bytes at the current position of `fd`; true when all were
  // read. Default: read(2) until done.
  std::function<bool(int fd, void* buffer, uint32_t count)> read;
  // Sleeps `ms` milliseconds before a retry. Default: a real sleep.
  std::function<void(uint32_t ms)> sleep;
  // True when the device asks for a power-on password (a retry then gives up
  // at once). Default: false (Linux has no such setting).
  std::function<bool()> isPowerOnPasswordSet;
  // True on the handheld platform where each retry costs 6 of the budget.
  // Default: IsPocketPcPlatform().
  std::function<bool()> isPocketPc;
};

// The handheld platform query. Always false on Linux.
bool IsPocketPcPlatform();

class CResPack {
 public:
  static constexpr uint32_t kHeaderSize = 100;   // directory starts here
  static constexpr uint32_t kEntrySize = 92;     // bytes per directory entry
  static constexpr uint32_t kNoId = 0xFFFFFFFFu; // GetItemId of a bad index
  static constexpr int kRetryBudget = 20;
  static constexpr uint32_t kRetrySleepMs = 100;

  // The first 20 bytes of a directory entry, kept in memory.
  struct Head {
    uint32_t id;
    uint32_t offset;
    uint32_t packedSize;
    uint32_t unpackedSize;
    uint32_t spare;
  };

  explicit CResPack(const WCHAR* path = nullptr);  // opens when a path is given
  ~CResPack();
  CResPack(const CResPack&) = delete;
  CResPack& operator=(const CResPack&) = delete;

  // Opens the package (null: reopen the stored path). True when open
  // afterwards; on failure nothing stays open. A package whose directory does
  // not fit in the file (cut short, or a count larger than (size - 100) / 92)
  // does not open; it is refused before anything is allocated for it.
  bool Open(const WCHAR* path = nullptr);
  bool Close();
  bool IsOpen() const;

  // Reads the heads of all directory entries; false (nothing kept) on failure.
  bool ReadDirectory();

  // Index of the entry with the id, or -1 (id 0, closed, not found).
  int FindIndexById(uint32_t id) const;
  // Index of the first entry whose name (first 32 characters) and, when a type
  // is given, type (4 characters) match; -1 when none or a read fails.
  int FindIndexByName(const WCHAR* name, const WCHAR* type);
  // Smallest and largest id; true when the package is open with entries.
  bool GetIdRange(uint32_t* minId, uint32_t* maxId) const;
  // Unpacked size of the entry (0 when closed or out of range); the packed
  // size goes to `packedSize` when given.
  uint32_t GetItemSizes(int index, uint32_t* packedSize) const;
  uint32_t GetItemId(int index) const;  // kNoId for a bad index
  int GetItemCount() const;             // entries in memory (0 when closed)

  // Reads and inflates one item.
  //  - block null: size query; *size = unpacked size, true.
  //  - *block non-null and *size > 0: the caller's block is the destination;
  //    a block smaller than the item fails (the block is left as it was).
  //  - otherwise a new block is allocated with malloc and returned in *block,
  //    its size in *size.
  // On failure *block is unchanged. An entry whose data does not lie inside
  // the file, or whose unpacked size is more than deflate can make of its
  // packed size, fails at once (also the size query): nothing is allocated or
  // read for it, and it is not retried.
  bool ReadItemAt(int index, void** block, uint32_t* size);
  bool ReadItemById(uint32_t id, void** block, uint32_t* size);
  bool ReadItemByName(const WCHAR* name, const WCHAR* type, void** block, uint32_t* size);

  // Convenience accessors.
  uint32_t GetItemSizeById(uint32_t id) const;
  uint32_t GetItemSizeByName(const WCHAR* name, const WCHAR* type);
  uint32_t GetItemIdByName(const WCHAR* name, const WCHAR* type);  // kNoId when none
  // The package name from the header (at most maxChars - 1 characters, always
  // terminated); false when closed or the read fails.
  bool GetPackName(WCHAR* buffer, int maxChars);

  // Reads `count` bytes at the current file position, recovering from failed
  // reads by reopening the file (budget 20; each retry sleeps 100 ms and costs
  // 6 on the handheld platform, else 1). When all retries fail, posts
  // plat::kMsgPackReadFailed to the main window (see PostToOwnWindow) and
  // returns false: wParam is a copy of the package path (UTF-16,
  // zero-terminated, from malloc; the receiver frees it with free()), lParam
  // is 0.
  bool ReadWithRetry(void* buffer, uint32_t count);

  const std::u16string& Path() const { return path_; }

  // Recovery behaviour of this package (tests inject failures here).
  void SetRecovery(const ResPackRecovery& recovery);

 private:
  bool OpenLocked(const WCHAR* path);
  void CloseLocked();
  bool SeekTo(uint32_t position);
  bool ReadAt(uint32_t position, void* buffer, uint32_t count);
  bool ReadEntryText(int index, uint32_t fieldOffset, WCHAR* out, int chars);
  // True when the entry's sizes are non-zero, no larger than an item may
  // be, and the file can back them.
  bool EntryIsReadable(const Head& head) const;

  mutable plat::RecursiveLock lock_;
  std::u16string path_;
  std::vector<Head> heads_;
  int fd_ = -1;
  uint32_t lastSeek_ = 0;
  bool open_ = false;
  uint32_t count_ = 0;
  uint64_t fileSize_ = 0;  // size of the file when it was opened
  ResPackRecovery recovery_;
};

class CResPackList {
 public:
  CResPackList();
  virtual ~CResPackList();
  CResPackList(const CResPackList&) = delete;
  CResPackList& operator=(const CResPackList&) = delete;

  // Opens the package and registers it after the others. The entry's index,
  // -1 when out of memory, -2 when the file does not open (see
  // CResPack::Open) or has no entries; nothing is registered on failure.
  int AddPack(const WCHAR* path);
  int RemovePack(int index);                // 1, or 0 for a bad index
  int RemovePackByPath(const WCHAR* path);  // first match, case-insensitive
  int RemoveAll();                          // 1
  int GetCount() const;
  CResPack* GetPack(int index) const;
  // The first registered package whose id range holds the id; null when none.
  CResPack* FindPack(uint32_t id) const;
  // Reads the item from the package FindPack gives (see CResPack::ReadItemAt).
  // A package that covers the id without holding it fails the read: later
  // packages are not tried.
  bool ReadItem(uint32_t id, void** block, uint32_t* size) const;
  uint32_t GetItemSize(uint32_t id) const;  // 0 when no package holds the id
  uint32_t GetTotalItemCount() const;

 private:
  struct Entry;
  std::vector<std::unique_ptr<Entry>> entries_;
};

// The program's package list.
extern CResPackList g_ResPackList;

// --- Posting to the program's own main window ---------------------------------
//
// Code that is not a window (the package reader) tells the program something
// by posting a message to its main window. The application installs a poster
// once its window exists; messages posted before that are queued and handed
// to the poster when it is installed, so none is lost.

// Posts a message to the main window (any thread); false when it could not be
// delivered.
using OwnWindowPoster = bool (*)(const plat::Message& msg);
// Called for a message that is dropped undelivered, so that memory the message
// carries is freed.
using OwnWindowDiscard = void (*)(const plat::Message& msg);

// Installs the poster (null: uninstall) and delivers the queued messages.
void SetOwnWindowPoster(OwnWindowPoster poster);
// Posts through the installed poster, or queues the message when there is
// none. `discard` runs when the message is dropped (the poster refuses it, or
// the process ends with it still queued).
void PostToOwnWindow(const plat::Message& msg, OwnWindowDiscard discard);
// Number of queued messages (for tests).
size_t PendingOwnWindowMessages();
// Drops every queued message, calling its discard.
void DiscardOwnWindowMessages();
