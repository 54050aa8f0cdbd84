/*
 * Reads items out of package files: a header holding the pack name and an entry count, then a
 * directory of fixed-size entries, each decoded into five little-endian 32-bit fields plus a name
 * and a type, then zlib-packed item data. CResPack opens a file only when its whole directory fits
 * inside it, caches the entry heads, and serves lookups by id (binary search over the cached
 * heads) or by name and type (read from the file entry by entry). An item read that fails reopens
 * the file and retries within a budget; once that budget is spent, a heap copy of the path is
 * posted to the program's main window. CResPackList routes an id to the first added pack whose id
 * range covers it. Messages to the main window are queued until a poster is set, and a message
 * that is never delivered has its discard callback run.
 */
#include "framework/core/res_pack.h"

#include "platform/system/bytes.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "platform/system/files.h"
#include "platform/system/text.h"


namespace {

// Offsets within the header: the entry count is a 32-bit little-endian word at kCountOffset, and
// the pack name is kNameChars UTF-16 units starting at kNameOffset.
constexpr uint32_t kCountOffset = 96;
constexpr uint32_t kNameOffset = 16;
constexpr int kNameChars = 32;
constexpr int kTypeChars = 4;
// Offsets within one directory entry of its name (kNameChars units) and its type (kTypeChars
// units).
constexpr uint32_t kEntryNameOffset = 20;
constexpr uint32_t kEntryTypeOffset = 84;
// Deflate cannot expand data by more than about 1032:1; an unpacked size
// beyond that is a corrupt directory entry, not something to allocate.
constexpr uint64_t kMaxInflateRatio = 1032;
// The largest item, packed or unpacked: the largest in the suite's
// packages is a full-screen picture (614,448 bytes unpacked). An item
// beyond this is refused before anything is allocated or read.
constexpr uint64_t kMaxItemBytes = 32 << 20;


// Reads from the current file position until count bytes have arrived. A read interrupted by a
// signal is repeated; end of file or an error fails, so SeekTo must come first.
bool ReadFully(int fd, void* buffer, uint32_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    ssize_t n = ::read(fd, out, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    count -= static_cast<uint32_t>(n);
  }
  return true;
}

// Reads at an absolute position without moving the file offset, so directory and name reads never
// disturb the position that ReadItemAt seeks to.
bool PReadFully(int fd, uint64_t position, void* buffer, uint32_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    ssize_t n = ::pread(fd, out, count, static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    position += static_cast<uint64_t>(n);
    count -= static_cast<uint32_t>(n);
  }
  return true;
}

// Hooks used by ReadWithRetry; the defaults report no power-on password and no Pocket PC.
ResPackRecovery DefaultRecovery() {
  ResPackRecovery r;
  r.read = ReadFully;
  r.sleep = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  r.isPowerOnPasswordSet = [] { return false; };
  r.isPocketPc = IsPocketPcPlatform;
  return r;
}

// Discard callback for the failure message: frees the path copy that CopyPath put in wParam.
void FreePathCopy(const plat::Message& msg) { std::free(reinterpret_cast<void*>(msg.wParam)); }

// Copies the text and its terminator with malloc, which matches the free in FreePathCopy; returns
// null when out of memory, and then nothing is posted.
WCHAR* CopyPath(const std::u16string& path) {
  auto* copy = static_cast<WCHAR*>(std::malloc((path.size() + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  std::memcpy(copy, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return copy;
}

}  // namespace

bool IsPocketPcPlatform() { return false; }

// --- CResPack ------------------------------------------------------------------

CResPack::CResPack(const WCHAR* path) : recovery_(DefaultRecovery()) {
  // A null path leaves the pack closed; Open can be called later.
  if (path) Open(path);
}

CResPack::~CResPack() {
  plat::ScopedLock guard(lock_);
  CloseLocked();
}

// Any hook left null falls back to its default, so ReadWithRetry never calls an empty function.
void CResPack::SetRecovery(const ResPackRecovery& recovery) {
  plat::ScopedLock guard(lock_);
  ResPackRecovery defaults = DefaultRecovery();
  recovery_.read = recovery.read ? recovery.read : defaults.read;
  recovery_.sleep = recovery.sleep ? recovery.sleep : defaults.sleep;
  recovery_.isPowerOnPasswordSet =
      recovery.isPowerOnPasswordSet ? recovery.isPowerOnPasswordSet : defaults.isPowerOnPasswordSet;
  recovery_.isPocketPc = recovery.isPocketPc ? recovery.isPocketPc : defaults.isPocketPc;
}

bool CResPack::Open(const WCHAR* path) {
  plat::ScopedLock guard(lock_);
  // An open pack stays as it is, even when a different path is passed.
  if (open_) return true;
  return OpenLocked(path);
}

bool CResPack::OpenLocked(const WCHAR* path) {
  // A null path reopens path_, the last path that opened; ReadWithRetry relies on this after
  // CloseLocked, which keeps path_.
  std::u16string wanted = path ? std::u16string(path) : path_;
  if (wanted.empty()) return false;

  plat::ReadOnlyFile file(plat::Utf16ToUtf8(wanted));
  uint8_t raw[4];
  if (!file.IsOpen() || file.size() < kHeaderSize || !PReadFully(file.fd(), kCountOffset, raw, 4)) return false;
  // The whole directory must lie inside the file. A package whose directory
  // is cut short, or whose count claims more entries than the file holds,
  // does not open, and nothing is allocated for such a count.
  const uint64_t fits = (file.size() - kHeaderSize) / kEntrySize;
  const uint32_t count = plat::Le32(raw);
  if (count > fits) return false;

  count_ = count;
  fileSize_ = file.size();
  // fd_ now owns the descriptor, which is why the failure path below closes it itself.
  // ReadDirectory reads count_ and fd_, so both are set before it runs.
  fd_ = file.Release();
  if (!ReadDirectory()) {
    ::close(fd_);
    fd_ = -1;
    count_ = 0;
    fileSize_ = 0;
    return false;
  }
  // path_ changes only on success, so a failed open of another path keeps the old one for retries.
  path_ = std::move(wanted);
  open_ = true;
  return true;
}

bool CResPack::Close() {
  plat::ScopedLock guard(lock_);
  CloseLocked();
  return true;
}

// path_ is kept for reopening; shrink_to_fit hands back the directory's memory.
void CResPack::CloseLocked() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  heads_.clear();
  heads_.shrink_to_fit();
  count_ = 0;
  fileSize_ = 0;
  open_ = false;
}

bool CResPack::IsOpen() const {
  plat::ScopedLock guard(lock_);
  return open_;
}

// The directory is built in local vectors and moved into heads_ only once everything has been
// read, so any failure leaves heads_ empty. A huge count that passed the size check fails here on
// allocation rather than throwing.
bool CResPack::ReadDirectory() {
  plat::ScopedLock guard(lock_);
  heads_.clear();
  if (fd_ < 0) return false;
  std::vector<uint8_t> raw;
  std::vector<Head> heads;
  try {
    raw.resize(static_cast<size_t>(count_) * kEntrySize);
    heads.resize(count_);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A count of 0 reads nothing, so an empty package opens with no items.
  if (count_ > 0 && !PReadFully(fd_, kHeaderSize, raw.data(), static_cast<uint32_t>(raw.size()))) return false;
  for (uint32_t i = 0; i < count_; ++i) {
    const uint8_t* e = raw.data() + static_cast<size_t>(i) * kEntrySize;
    heads[i] = Head{plat::Le32(e), plat::Le32(e + 4), plat::Le32(e + 8), plat::Le32(e + 12), plat::Le32(e + 16)};
  }
  heads_ = std::move(heads);
  return true;
}

int CResPack::GetItemCount() const {
  plat::ScopedLock guard(lock_);
  return open_ ? static_cast<int>(heads_.size()) : 0;
}

// Binary search that takes the directory to be stored in ascending id order; the order is not
// checked. For ids {3,7,9}, searching 8 goes middle=1 (8>7, low=2), then middle=2 (8<9, high=2),
// and returns -1. Id 0 is never found.
int CResPack::FindIndexById(uint32_t id) const {
  plat::ScopedLock guard(lock_);
  if (id == 0 || !open_ || heads_.empty()) return -1;
  size_t low = 0, high = heads_.size();
  while (low < high) {
    size_t middle = (low + high) / 2;
    if (id < heads_[middle].id) {
      high = middle;
    } else if (id > heads_[middle].id) {
      low = middle + 1;
    } else {
      return static_cast<int>(middle);
    }
  }
  return -1;
}

// Reads the field from the file on each call, because names are not cached. chars must not exceed
// kNameChars, the size of raw, and no terminator is added.
bool CResPack::ReadEntryText(int index, uint32_t fieldOffset, WCHAR* out, int chars) {
  uint8_t raw[kNameChars * 2];
  uint64_t position = kHeaderSize + static_cast<uint64_t>(index) * kEntrySize + fieldOffset;
  if (!PReadFully(fd_, position, raw, static_cast<uint32_t>(chars * 2))) return false;
  for (int i = 0; i < chars; ++i) out[i] = plat::Le16(raw + 2 * i);
  return true;
}

// Linear scan that returns the first match. A null type matches any type. A failed entry read ends
// the search with -1 instead of skipping that entry.
int CResPack::FindIndexByName(const WCHAR* name, const WCHAR* type) {
  plat::ScopedLock guard(lock_);
  if (!name || !open_) return -1;
  for (size_t i = 0; i < heads_.size(); ++i) {
    WCHAR itemName[kNameChars];
    if (!ReadEntryText(static_cast<int>(i), kEntryNameOffset, itemName, kNameChars)) return -1;
    if (plat::WideNCmp(itemName, name, kNameChars) != 0) continue;
    if (type) {
      WCHAR itemType[kTypeChars];
      if (!ReadEntryText(static_cast<int>(i), kEntryTypeOffset, itemType, kTypeChars)) return -1;
      if (plat::WideNCmp(itemType, type, kTypeChars) != 0) continue;
    }
    return static_cast<int>(i);
  }
  return -1;
}

// Scans every head rather than taking the first and last, so the result does not depend on
// directory order. CResPackList uses it to route ids.
bool CResPack::GetIdRange(uint32_t* minId, uint32_t* maxId) const {
  plat::ScopedLock guard(lock_);
  if (!open_ || heads_.empty()) return false;
  uint32_t lo = 0xFFFFFFFFu, hi = 0;
  for (const Head& h : heads_) {
    if (h.id < lo) lo = h.id;
    if (h.id > hi) hi = h.id;
  }
  if (minId) *minId = lo;
  if (maxId) *maxId = hi;
  return true;
}

// An index of -1, from a failed FindIndexById, gives 0 here.
uint32_t CResPack::GetItemSizes(int index, uint32_t* packedSize) const {
  plat::ScopedLock guard(lock_);
  if (!open_ || index < 0 || static_cast<size_t>(index) >= heads_.size()) return 0;
  if (packedSize) *packedSize = heads_[index].packedSize;
  return heads_[index].unpackedSize;
}

uint32_t CResPack::GetItemId(int index) const {
  plat::ScopedLock guard(lock_);
  if (!open_ || index < 0 || static_cast<size_t>(index) >= heads_.size()) return kNoId;
  return heads_[index].id;
}

// lastSeek_ is recorded even when the seek fails, so a retry after reopening seeks to the same
// place.
bool CResPack::SeekTo(uint32_t position) {
  lastSeek_ = position;
  return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

// Computed in 64 bits so that offset plus packed size cannot wrap. For example, a packed size of
// 100 allows at most 100*1032+64 = 103,264 unpacked bytes. Both sizes must be non-zero and no
// larger than kMaxItemBytes.
bool CResPack::EntryIsReadable(const Head& head) const {
  const uint64_t packed = head.packedSize, unpacked = head.unpackedSize;
  return packed != 0 && unpacked != 0 && head.offset + packed <= fileSize_ &&
         unpacked <= packed * kMaxInflateRatio + 64 && packed <= kMaxItemBytes && unpacked <= kMaxItemBytes;
}

bool CResPack::ReadItemAt(int index, void** block, uint32_t* size) {
  plat::ScopedLock guard(lock_);
  if (!open_ || index < 0 || static_cast<size_t>(index) >= heads_.size()) return false;
  const Head head = heads_[index];
  const uint32_t unpacked = head.unpackedSize, packed = head.packedSize;
  // An entry whose sizes the file cannot back is corrupt: it fails here,
  // before anything is allocated or read (retrying could not help).
  if (!EntryIsReadable(head)) return false;

  // A null block asks only for the unpacked size; nothing is read.
  if (!block) {  // size query
    if (size) *size = unpacked;
    return true;
  }
  // With *block set and *size above 0, the caller supplies the buffer and its capacity: a capacity
  // of 4096 for a 5000-byte item fails before any read. Otherwise the block is malloc'd and handed
  // to the caller with *size set.
  const bool callerBlock = *block != nullptr && size != nullptr && *size > 0;
  if (callerBlock && *size < unpacked) return false;

  void* source = std::malloc(packed);
  if (!source) return false;
  // A failed seek shows up as a failed read, which recovers by reopening.
  SeekTo(head.offset);
  if (!ReadWithRetry(source, packed)) {
    std::free(source);
    return false;
  }
  void* dest = callerBlock ? *block : std::malloc(unpacked);
  if (!dest) {
    std::free(source);
    return false;
  }
  // uncompress writes at most destLen bytes and sets destLen to the number it actually wrote.
  uLongf destLen = unpacked;
  int rc = ::uncompress(static_cast<Bytef*>(dest), &destLen, static_cast<const Bytef*>(source), packed);
  std::free(source);
  // The item must inflate to exactly its unpacked size: anything shorter would
  // hand the caller a block with an undefined tail.
  if (rc != Z_OK || destLen != unpacked) {
    if (!callerBlock) std::free(dest);
    return false;
  }
  // For a caller's buffer, *size keeps the capacity the caller passed.
  if (!callerBlock) {
    *block = dest;
    if (size) *size = unpacked;
  }
  return true;
}

// An id that is not found gives index -1, which ReadItemAt rejects. Nested calls take lock_ again
// while it is already held.
bool CResPack::ReadItemById(uint32_t id, void** block, uint32_t* size) {
  plat::ScopedLock guard(lock_);
  return ReadItemAt(FindIndexById(id), block, size);
}

bool CResPack::ReadItemByName(const WCHAR* name, const WCHAR* type, void** block, uint32_t* size) {
  plat::ScopedLock guard(lock_);
  return ReadItemAt(FindIndexByName(name, type), block, size);
}

uint32_t CResPack::GetItemSizeById(uint32_t id) const { return GetItemSizes(FindIndexById(id), nullptr); }

uint32_t CResPack::GetItemSizeByName(const WCHAR* name, const WCHAR* type) {
  plat::ScopedLock guard(lock_);
  return GetItemSizes(FindIndexByName(name, type), nullptr);
}

uint32_t CResPack::GetItemIdByName(const WCHAR* name, const WCHAR* type) {
  plat::ScopedLock guard(lock_);
  return GetItemId(FindIndexByName(name, type));
}

// For maxChars 10, ten units are copied and buffer[9] becomes 0, leaving 9 characters. For
// maxChars 40, n is 32 and buffer[31] becomes 0, so at most 31 name units are kept.
bool CResPack::GetPackName(WCHAR* buffer, int maxChars) {
  plat::ScopedLock guard(lock_);
  if (!buffer || maxChars <= 0 || !open_) return false;
  uint8_t raw[kNameChars * 2];
  if (!PReadFully(fd_, kNameOffset, raw, sizeof raw)) return false;
  int n = maxChars < kNameChars ? maxChars : kNameChars;
  for (int i = 0; i < n; ++i) buffer[i] = plat::Le16(raw + 2 * i);
  buffer[maxChars - 1 < n ? maxChars - 1 : n - 1] = 0;
  if (maxChars > kNameChars) buffer[kNameChars] = 0;
  return true;
}

// After the first read fails, each pass sleeps, closes, reopens from path_, seeks back to
// lastSeek_ and reads again. A pass costs 1 from the budget, or 6 on Pocket PC, so a budget of 10
// allows 10 passes there, or 2 (10, 4, -2). A power-on password stops retrying at once.
bool CResPack::ReadWithRetry(void* buffer, uint32_t count) {
  plat::ScopedLock guard(lock_);
  if (fd_ >= 0 && recovery_.read(fd_, buffer, count)) return true;

  int budget = kRetryBudget;
  while (budget > 0) {
    if (recovery_.isPowerOnPasswordSet()) break;
    recovery_.sleep(kRetrySleepMs);
    CloseLocked();
    budget -= recovery_.isPocketPc() ? 6 : 1;
    if (OpenLocked(nullptr) && SeekTo(lastSeek_) && recovery_.read(fd_, buffer, count)) return true;
  }

  // Give up: the program cannot go on without its data. Tell the main window,
  // which reports the path and ends the run.
  if (WCHAR* copy = CopyPath(path_)) {
    plat::Message msg;
    msg.id = plat::kMsgPackReadFailed;
    msg.wParam = reinterpret_cast<intptr_t>(copy);
    msg.lParam = 0;
    PostToOwnWindow(msg, FreePathCopy);
  }
  return false;
}

// --- CResPackList --------------------------------------------------------------

struct CResPackList::Entry {
  uint32_t minId = 0;
  uint32_t maxId = 0;
  std::u16string path;
  CResPack pack;
};

CResPackList g_ResPackList;

CResPackList::CResPackList() = default;

CResPackList::~CResPackList() { RemoveAll(); }

// Returns -2 for a null path, a pack that does not open, or a pack with no items (GetIdRange
// fails), -1 when out of memory, and otherwise the new index. A failed entry is destroyed, which
// closes its pack.
int CResPackList::AddPack(const WCHAR* path) {
  if (!path) return -2;
  std::unique_ptr<Entry> entry(new (std::nothrow) Entry);
  if (!entry) return -1;
  entry->path = path;
  if (!entry->pack.Open(path) || !entry->pack.GetIdRange(&entry->minId, &entry->maxId)) return -2;
  try {
    entries_.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return static_cast<int>(entries_.size()) - 1;
}

// Erasing destroys the pack and closes its file, so pointers from GetPack or FindPack to it become
// dangling, and later indices shift down by one.
int CResPackList::RemovePack(int index) {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return 0;
  entries_.erase(entries_.begin() + index);
  return 1;
}

// The comparison ignores case; only the first match is removed.
int CResPackList::RemovePackByPath(const WCHAR* path) {
  if (!path) return 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (plat::WideCmpNoCase(entries_[i]->path.c_str(), path) == 0) return RemovePack(static_cast<int>(i));
  }
  return 0;
}

int CResPackList::RemoveAll() {
  entries_.clear();
  return 1;
}

int CResPackList::GetCount() const { return static_cast<int>(entries_.size()); }

CResPack* CResPackList::GetPack(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return nullptr;
  return &entries_[index]->pack;
}

// Takes the first pack in addition order whose range covers the id. An id inside a range but
// missing from that pack is not looked for in later packs: if pack A spans 100..200 without 150
// and pack B holds 150, ReadItem(150) fails.
CResPack* CResPackList::FindPack(uint32_t id) const {
  for (const auto& e : entries_) {
    if (e->minId <= id && id <= e->maxId) return &e->pack;
  }
  return nullptr;
}

bool CResPackList::ReadItem(uint32_t id, void** block, uint32_t* size) const {
  CResPack* pack = FindPack(id);
  return pack && pack->ReadItemById(id, block, size);
}

uint32_t CResPackList::GetItemSize(uint32_t id) const {
  CResPack* pack = FindPack(id);
  return pack ? pack->GetItemSizeById(id) : 0;
}

uint32_t CResPackList::GetTotalItemCount() const {
  uint32_t total = 0;
  for (const auto& e : entries_) total += static_cast<uint32_t>(e->pack.GetItemCount());
  return total;
}

// --- Posting to the own main window ---------------------------------------------

namespace {

struct PendingPost {
  plat::Message msg;
  OwnWindowDiscard discard;
};

// Runs the discard callbacks of messages still queued at static destruction, so their payloads are
// freed.
struct OwnWindowState {
  std::mutex mutex;
  OwnWindowPoster poster = nullptr;
  std::vector<PendingPost> pending;
  ~OwnWindowState() {
    for (const PendingPost& p : pending) {
      if (p.discard) p.discard(p.msg);
    }
  }
};

OwnWindowState& OwnWindow() {
  static OwnWindowState state;
  return state;
}

// A post the poster refuses is discarded.
void Deliver(OwnWindowPoster poster, const PendingPost& p) {
  if (!poster(p.msg) && p.discard) p.discard(p.msg);
}

}  // namespace

// The queue is taken out under the mutex and delivered after it is released, so the poster may
// post again without blocking on the mutex. Setting a null poster keeps the queue, and later posts
// are queued.
void SetOwnWindowPoster(OwnWindowPoster poster) {
  OwnWindowState& s = OwnWindow();
  std::vector<PendingPost> pending;
  {
    std::lock_guard<std::mutex> guard(s.mutex);
    s.poster = poster;
    if (poster) pending.swap(s.pending);
  }
  for (const PendingPost& p : pending) Deliver(poster, p);
}

// Without a poster the message is queued; if queueing runs out of memory it is discarded at once.
// Delivery happens outside the mutex.
void PostToOwnWindow(const plat::Message& msg, OwnWindowDiscard discard) {
  OwnWindowState& s = OwnWindow();
  OwnWindowPoster poster;
  {
    std::lock_guard<std::mutex> guard(s.mutex);
    poster = s.poster;
    if (!poster) {
      try {
        s.pending.push_back(PendingPost{msg, discard});
        return;
      } catch (const std::bad_alloc&) {
        if (discard) discard(msg);
        return;
      }
    }
  }
  Deliver(poster, PendingPost{msg, discard});
}

size_t PendingOwnWindowMessages() {
  OwnWindowState& s = OwnWindow();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.pending.size();
}

// Discard callbacks run after the mutex is released.
void DiscardOwnWindowMessages() {
  OwnWindowState& s = OwnWindow();
  std::vector<PendingPost> pending;
  {
    std::lock_guard<std::mutex> guard(s.mutex);
    pending.swap(s.pending);
  }
  for (const PendingPost& p : pending) {
    if (p.discard) p.discard(p.msg);
  }
}
