/*
 * Reads, edits and writes a file of records: an optional header record holding a CRC32 and a tick,
 * then "[name]" section headers, each followed by key/value records, every record led by its
 * little-endian 16-bit even length. Loading XORs the bytes with the key, checks them, and hands
 * the image to a CInoDocument, which owns it; ParseDocument then makes read-only CInoSections that
 * point into that image. Writable sections own a malloc'd buffer, a name record followed by
 * records, which SetValue grows. Serialize rebuilds one document's image from its sections in list
 * order, and FileImage and SaveDocument scramble and store it. The document filter limits which
 * sections the lookups by name or visible index see.
 */
#include "framework/core/ino_file.h"

#include "platform/system/bytes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <zlib.h>

#include "platform/system/files.h"
#include "platform/system/text.h"
#include "platform/system/time.h"

// The key the constructor installs through SetScrambleKey; a later SetScrambleKey call replaces it
// for every load and save after it.
const char CInoFile::kDefaultKey[] =
    "Uhsx iyurk rfovu knbe alok qqjxaaix hrwsm old fishermen mend nets by dawn";

namespace {

// The smallest record CheckRecord accepts: the 2-byte length, a key of one character and its 0,
// the value's 0 and the 0x0A that closes every record written here.
constexpr uint32_t kMinRecord = 6;
// Sizes are handed back as int by the loaders and by Serialize, so no image or buffer may grow
// past INT32_MAX bytes.
constexpr size_t kMaxImage = INT32_MAX;

// Rounds up to even, since every record length is even: Even(7) is 8 and Even(6) is 6.
inline uint32_t Even(size_t n) { return static_cast<uint32_t>(n + (n & 1)); }

// Length of a section header record for a name of n characters.
inline uint32_t HeaderRecordLength(size_t n) { return Even(n + 6); }
// Length of a writable buffer's name record.
inline uint32_t NameRecordLength(size_t n) { return Even(n + 3); }

// The header record is known by its length field equalling kHeaderSize and the tag that follows
// it.
bool IsHeaderRecord(const uint8_t* image, size_t size) {
  return size >= 4 && plat::Le16(image) == CInoFile::kHeaderSize && plat::Le16(image + 2) == CInoFile::kHeaderTag;
}

// Checks the record at p, with `avail` bytes left in the image. Returns its
// length, or 0 when it is not well formed: a length below 6, odd or past the
// end, a key or value without its terminator inside the record, or a section
// header whose key does not end in "]".
uint32_t CheckRecord(const uint8_t* p, size_t avail) {
  if (avail < 2) return 0;
  uint32_t length = plat::Le16(p);
  if (length < kMinRecord || (length & 1) != 0 || length > avail) return 0;
  const uint8_t* end = p + length;
  const uint8_t* key = p + 2;
  const uint8_t* keyEnd = static_cast<const uint8_t*>(std::memchr(key, 0, static_cast<size_t>(end - key)));
  if (keyEnd == nullptr) return 0;
  if (key[0] == '[') {
    // "[" name "]": at least two characters, the last one the bracket.
    return keyEnd - key >= 2 && keyEnd[-1] == ']' ? length : 0;
  }
  const uint8_t* value = keyEnd + 1;
  if (value >= end || std::memchr(value, 0, static_cast<size_t>(end - value)) == nullptr) return 0;
  return length;
}

// Walks the records between begin and end; calls fn(record, length) until it
// returns true. Returns the record fn accepted, or null.
template <class Fn>
const uint8_t* WalkRecords(const uint8_t* begin, const uint8_t* end, Fn fn) {
  // The walk checks only the length, not the terminators, so it relies on the records having
  // passed CheckRecord when parsed or having been built by SetValue; a length below 4 or one
  // running past the end stops it.
  for (const uint8_t* p = begin; end - p >= 2;) {
    uint32_t length = plat::Le16(p);
    if (length < 4 || length > static_cast<size_t>(end - p)) break;
    if (fn(p, length)) return p;
    p += length;
  }
  return nullptr;
}

const uint8_t* FindRecord(const uint8_t* begin, const uint8_t* end, const char* key) {
  return WalkRecords(begin, end, [key](const uint8_t* p, uint32_t) {
    // The key starts right after the 2-byte length; the first match wins, so when a key appears
    // twice the later record is never found.
    return std::strcmp(reinterpret_cast<const char*>(p + 2), key) == 0;
  });
}

const char* ValueOf(const uint8_t* record) {
  const char* key = reinterpret_cast<const char*>(record + 2);
  // The value starts just after the key's terminating 0.
  return key + std::strlen(key) + 1;
}

// Compares addresses as integers; a null block never contains anything.
bool PointsInto(const void* p, const uint8_t* block, size_t size) {
  auto a = reinterpret_cast<uintptr_t>(p);
  auto b = reinterpret_cast<uintptr_t>(block);
  return block != nullptr && a >= b && a < b + size;
}

}  // namespace

// =============================================================================
// CInoSection

CInoSection::CInoSection() = default;

CInoSection::~CInoSection() {
  // Only a writable section owns its buffer; a parsed section's bytes belong to its document's
  // image, which is freed with the document.
  if (m_bWritable) std::free(m_pBuffer);
}

bool CInoSection::InitWritable(const char* name, uint32_t nameLength, uint32_t room) {
  uint32_t nameRecord = NameRecordLength(nameLength);
  size_t size = static_cast<size_t>(nameRecord) + room;
  if (size > kMaxImage) return false;
  auto* buffer = static_cast<uint8_t*>(std::malloc(size));
  if (buffer == nullptr) return false;
  plat::PutLe16(buffer, nameRecord);
  std::memcpy(buffer + 2, name, nameLength);
  // Zeroes the name's terminator and any pad byte; m_pName below points at this terminated copy.
  std::memset(buffer + 2 + nameLength, 0, nameRecord - 2 - nameLength);
  m_pBuffer = buffer;
  m_nBufferSize = static_cast<uint32_t>(size);
  m_pName = reinterpret_cast<char*>(buffer + 2);
  m_pDataBegin = m_pDataEnd = buffer + nameRecord;
  m_nCapacity = room;
  m_bWritable = 1;
  return true;
}

bool CInoSection::NextRecord(uint32_t* offset, const char** key, const char** value) const {
  // `offset` is a cursor from the start of the data: begin at 0 and call again until false; each
  // call steps it past one record.
  if (offset == nullptr || m_pDataBegin == nullptr) return false;
  size_t size = GetDataSize();
  if (*offset >= size || size - *offset < 2) return false;
  const uint8_t* p = m_pDataBegin + *offset;
  uint32_t length = plat::Le16(p);
  if (length < 4 || length > size - *offset) return false;
  if (key) *key = reinterpret_cast<const char*>(p + 2);
  if (value) *value = ValueOf(p);
  *offset += length;
  return true;
}

const char* CInoSection::FindValue(const char* key) const {
  if (key == nullptr || m_pDataBegin == nullptr) return nullptr;
  const uint8_t* record = FindRecord(m_pDataBegin, m_pDataEnd, key);
  return record ? ValueOf(record) : nullptr;
}

int CInoSection::SetValue(const char* key, const char* value) {
  if (key == nullptr) return -4;
  if (value == nullptr) return -5;
  // Only sections built by InitWritable take records; sections parsed from a loaded image are
  // read-only (-2).
  if (!m_bWritable) return -2;
  // A record whose key begins with "[" reads back as a section header (and
  // as a broken one ends the parse, taking every later record with it).
  if (key[0] == '[') return -7;
  const size_t n = std::strlen(key);
  const size_t m = std::strlen(value);
  // 2 bytes of length, the key and its 0, the value and its 0, and 0x0A: key "a" with value "b" is
  // 7, rounded up to 8 with one pad byte.
  const size_t length = Even(n + m + 5);
  if (length > kMaxRecord) return -6;

  // Room left in the buffer after the last record, measured from the data start by the capacity.
  size_t freeBytes = static_cast<size_t>(m_pDataBegin + m_nCapacity - m_pDataEnd);
  if (freeBytes < length) {
    // The key or value may lie in this very buffer, which is about to move.
    std::string keyCopy, valueCopy;
    // Copies are taken before the realloc below, which may move or free the bytes the key or value
    // point into.
    if (PointsInto(key, m_pBuffer, m_nBufferSize)) key = (keyCopy.assign(key, n)).c_str();
    if (PointsInto(value, m_pBuffer, m_nBufferSize)) value = (valueCopy.assign(value, m)).c_str();

    const size_t nameRecord = static_cast<size_t>(m_pDataBegin - m_pBuffer);
    const size_t used = nameRecord + GetDataSize();
    // Doubles the buffer, adds the record's length when that is still short, and falls back to
    // exactly what is needed when doubling would pass the limit: 40 bytes with 38 used and an
    // 8-byte record grows to 80.
    size_t newSize = static_cast<size_t>(m_nBufferSize) * 2;
    if (newSize < used + length) newSize += length;
    if (newSize < used + length) newSize = used + length;
    if (newSize > kMaxImage) newSize = used + length;
    if (newSize > kMaxImage) return -3;
    auto* buffer = static_cast<uint8_t*>(std::realloc(m_pBuffer, newSize));
    if (buffer == nullptr) return -3;
    m_pBuffer = buffer;
    m_nBufferSize = static_cast<uint32_t>(newSize);
    m_pName = reinterpret_cast<char*>(buffer + 2);
    m_pDataBegin = buffer + nameRecord;
    m_pDataEnd = buffer + used;
    // Every pointer into the buffer is redone because realloc may have moved it; the name record's
    // size stays unchanged.
    m_nCapacity = static_cast<uint32_t>(newSize - nameRecord);
    // Retried with the grown buffer, which now has room, so this second call appends the record.
    return SetValue(key, value);
  }

  uint8_t* p = m_pDataEnd;
  plat::PutLe16(p, static_cast<uint32_t>(length));
  std::memcpy(p + 2, key, n + 1);
  std::memcpy(p + 3 + n, value, m + 1);
  p[4 + n + m] = 0x0A;
  // Writes the pad byte only when rounding up to even added one.
  if (length > n + m + 5) p[5 + n + m] = 0;
  m_pDataEnd += length;
  return 1;
}

int CInoSection::DeleteKey(const char* key) {
  if (key == nullptr) return -4;
  if (!m_bWritable) return -2;
  // Removes only the first record with this key; -1 when none has it.
  auto* record = const_cast<uint8_t*>(FindRecord(m_pDataBegin, m_pDataEnd, key));
  if (record == nullptr) return -1;
  uint32_t length = plat::Le16(record);
  // Closes the gap by sliding every later record down over it.
  std::memmove(record, record + length, static_cast<size_t>(m_pDataEnd - (record + length)));
  m_pDataEnd -= length;
  return 1;
}

int CInoSection::Clear() {
  if (!m_bWritable) return -2;
  // Drops every record but keeps the buffer and the section's name.
  m_pDataEnd = m_pDataBegin;
  return 1;
}

// =============================================================================
// CInoFile

CInoFile::CInoFile() { SetScrambleKey(kDefaultKey); }

CInoFile::~CInoFile() { RemoveAll(); }

int CInoFile::RemoveAll() {
  for (CInoSection* section : m_sections) delete section;
  m_sections.RemoveAll();
  for (CInoDocument* document : m_documents) {
    std::free(document->image);
    delete document;
  }
  m_documents.RemoveAll();
  // With no documents left, the filter goes back to showing every section.
  m_nFilter = -1;
  return 1;
}

void CInoFile::SetScrambleKey(const char* key) {
  if (key == nullptr) return;
  // Copies at most kMaxKey characters; a null key leaves the current one in place.
  size_t n = strnlen(key, kMaxKey);
  std::memcpy(m_szKey, key, n);
  m_szKey[n] = 0;
}

bool CInoFile::ScrambleBuffer(void* block, size_t size) const {
  if (block == nullptr || size == 0) return false;
  if (!m_bScramble) return true;
  const size_t k = std::strlen(m_szKey);
  if (k == 0) return true;  // an empty key leaves the bytes as they are
  auto* p = static_cast<uint8_t*>(block);
  // XOR with the key repeated over the block (byte i uses key character i mod key length), so a
  // second pass with the same key restores the bytes.
  for (size_t i = 0, j = 0; i < size; ++i) {
    p[i] ^= static_cast<uint8_t>(m_szKey[j]);
    if (++j == k) j = 0;
  }
  return true;
}

const CInoDocument* CInoFile::GetDocument(int index) const {
  return index >= 0 && index < m_documents.GetSize() ? m_documents[index] : nullptr;
}

int CInoFile::AddDocument(const CWideString& path, uint8_t* image, int size) {
  auto* document = new CInoDocument;
  document->path = path;
  document->image = image;
  document->size = size;
  // The document takes ownership of `image`; it is freed in RemoveDocumentAt or RemoveAll.
  return m_documents.Add(document);
}

void CInoFile::RemoveDocumentAt(int index) {
  if (index < 0 || index >= m_documents.GetSize()) return;
  CInoDocument* document = m_documents[index];
  std::free(document->image);
  delete document;
  m_documents.RemoveAt(index, 1);
  // Later documents move down one index; a filter now past the end shows every section again.
  if (m_nFilter >= m_documents.GetSize()) m_nFilter = -1;
}

int CInoFile::AdoptImage(uint8_t* image, int size, const CWideString& path, bool own) {
  // The image is unscrambled in place before any check: the CRC in the header is taken over the
  // plain bytes.
  UnscrambleBuffer(image, static_cast<size_t>(size));
  // A file the suite wrote itself is whole or refused: its header, its
  // checksum and every record. Damage to the header must not turn the
  // check off, and a record that does not parse must not cut the file
  // short unnoticed.
  const bool sound = own ? IsWholeImage(image, size) : CheckHeader(image, size);
  if (!sound) {
    std::free(image);
    return -10;
  }
  // Once sound, the image belongs to the new document, and the sections parsed from it point into
  // it.
  int index = AddDocument(path, image, size);
  ParseDocument(index, image, size);
  return index;
}

int CInoFile::LoadResultOf(plat::ReadOnlyFile::Outcome outcome) {
  using Outcome = plat::ReadOnlyFile::Outcome;
  switch (outcome) {
    // 0 means the file was opened; every other outcome maps to a nonzero code, which the caller
    // returns as is.
    case Outcome::kOpen: return 0;
    case Outcome::kMissing: return -3;
    case Outcome::kSpecial:
    case Outcome::kFolder: return -11;
    case Outcome::kUnreadable: return -12;
    case Outcome::kTooBig: return -13;
  }
  return -12;
}

int CInoFile::LoadFile(const WCHAR* path, uint64_t maxBytes) {
  if (path == nullptr || path[0] == 0) return -3;
  // The read is capped at INT32_MAX bytes whatever the caller allows.
  plat::ReadOnlyFile file(plat::Utf16ToUtf8(path), std::min<uint64_t>(maxBytes, kMaxImage));
  if (const int refused = LoadResultOf(file.outcome())) return refused;
  if (file.size() == 0) return -5;
  const size_t size = static_cast<size_t>(file.size());
  auto* image = static_cast<uint8_t*>(std::malloc(size));
  if (image == nullptr) return -4;
  // A file cut short while it is read reads as one that cannot be read.
  if (file.Read(image, size) != size) {
    std::free(image);
    return -12;
  }
  return AdoptImage(image, static_cast<int>(size), CWideString(path), true);
}

int CInoFile::LoadFromMemory(void* block, int size, const WCHAR* name) {
  // The block is owned from this call on: it is freed here when refused, in AdoptImage when
  // unsound, otherwise by its document.
  if (block == nullptr || size <= 0) {
    std::free(block);
    return -1;
  }
  // Memory images pass with only the header check (CheckHeader), so a broken record there only
  // ends the parse early.
  return AdoptImage(static_cast<uint8_t*>(block), size, CWideString(name ? name : u"mem"), false);
}

int CInoFile::NewDocument(int scramble) {
  // Sets the scramble flag for the whole CInoFile, which every later save uses, not for this
  // document alone.
  SetScramble(scramble);
  return AddDocument(CWideString(u"newfile.ino"), nullptr, 0);
}

int CInoFile::CopyFrom(const CInoFile& source) {
  // Counted before any copy is added, so when the source is this object its new copies are not
  // copied again.
  const int count = source.m_sections.GetSize();  // this may be the source
  const int firstNew = m_sections.GetSize();
  const int document = NewDocument(source.m_bScramble);
  for (int i = 0; i < count; ++i) {
    const CInoSection* section = source.m_sections[i];
    if (!source.IsVisible(section)) continue;
    if (AddSectionCopy(document, section, nullptr, 1024) < 0) {
      // On failure the copies made so far and the new document are removed, leaving the sections
      // as they were.
      for (int j = m_sections.GetSize() - 1; j >= firstNew; --j) {
        delete m_sections[j];
        m_sections.RemoveAt(j, 1);
      }
      RemoveDocumentAt(document);
      return -2;
    }
  }
  return document;
}

int CInoFile::SetDocumentFilter(int document) {
  // An index past the end changes nothing and answers 0; any negative one, -5 for instance, shows
  // every document (-1).
  if (document >= m_documents.GetSize()) return 0;
  m_nFilter = document < 0 ? -1 : document;
  return 1;
}

bool CInoFile::CheckHeader(const void* image, int size) {
  // An image too short to hold a header, or with no header record, passes: there is no CRC to
  // check.
  if (image == nullptr || size < 4) return true;
  const auto* p = static_cast<const uint8_t*>(image);
  if (!IsHeaderRecord(p, static_cast<size_t>(size))) return true;
  if (size < kHeaderSize) return false;
  // The CRC32 covers everything after the header and is stored at bytes 4 to 7.
  uLong crc = crc32(0L, p + kHeaderSize, static_cast<uInt>(size - kHeaderSize));
  return static_cast<uint32_t>(crc) == plat::Le32(p + 4);
}

bool CInoFile::IsWholeImage(const void* image, int size) {
  if (image == nullptr || size < kHeaderSize) return false;
  const auto* p = static_cast<const uint8_t*>(image);
  if (!IsHeaderRecord(p, static_cast<size_t>(size)) || !CheckHeader(image, size)) return false;
  // Every record to the very end must parse, so damage anywhere fails the whole image.
  for (size_t at = kHeaderSize; at < static_cast<size_t>(size);) {
    const uint32_t length = CheckRecord(p + at, static_cast<size_t>(size) - at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

int CInoFile::ParseDocument(int document, uint8_t* image, int size) {
  if (image == nullptr || size <= 0) return 0;
  const uint8_t* const end = image + size;
  int found = 0;
  CInoSection* open = nullptr;
  uint8_t* p = image;
  // The file header's CRC and tick bytes are not text: it is the one record
  // taken without the checks.
  if (IsHeaderRecord(image, static_cast<size_t>(size)) && size >= kHeaderSize) p += kHeaderSize;
  while (p < end) {
    uint32_t length = CheckRecord(p, static_cast<size_t>(end - p));
    if (length == 0) break;
    // A key starting with "[" is a section header; the records that follow it belong to that
    // section until the next header.
    if (p[2] == '[') {
      // A section closes with a capacity equal to its data, so a parsed section never has room to
      // spare.
      if (open) open->m_nCapacity = open->GetDataSize();
      char* key = reinterpret_cast<char*>(p + 2);
      // Overwrites the "]" in the image with 0, so the name is terminated in place and m_pName
      // points into the document's bytes.
      key[std::strlen(key) - 1] = 0;  // the "]"
      open = new CInoSection;
      open->m_pName = key + 1;
      open->m_pBuffer = p;
      open->m_pDataBegin = open->m_pDataEnd = p + length;
      open->m_nDocument = document;
      open->m_bWritable = 0;
      open->m_pStore = this;
      m_sections.Add(open);
      ++found;
    } else if (open) {
      // Records before the first section header belong to no section and are skipped.
      open->m_pDataEnd += length;
    }
    p += length;
  }
  if (open) open->m_nCapacity = open->GetDataSize();
  return found;
}

bool CInoFile::IsVisible(const CInoSection* section) const {
  // A filter of -1 shows every section; otherwise only those of that document.
  return m_nFilter == -1 || section->m_nDocument == m_nFilter;
}

CInoSection* CInoFile::SectionAt(int index) const {
  return index >= 0 && index < m_sections.GetSize() ? m_sections[index] : nullptr;
}

int CInoFile::AddSection(int document, const char* name, uint32_t initialSize) {
  if (document < 0 || document >= m_documents.GetSize() || name == nullptr) return -2;
  size_t n = std::strlen(name);
  if (n > CInoSection::kMaxName) return -2;
  // At least the name's length plus 16 bytes in all: "abc" with initialSize 0 gives 19, of which
  // the name record takes 6 and 13 are room for records.
  size_t total = std::max<size_t>(n + 16, initialSize);
  if (total > kMaxImage) return -2;
  auto* section = new CInoSection;
  if (!section->InitWritable(name, static_cast<uint32_t>(n),
                             static_cast<uint32_t>(total - NameRecordLength(n)))) {
    delete section;
    return -2;
  }
  section->m_nDocument = document;
  section->m_pStore = this;
  return m_sections.Add(section);
}

int CInoFile::AddSectionCopy(int document, const CInoSection* source, const char* name, uint32_t spare) {
  if (document < 0 || document >= m_documents.GetSize() || source == nullptr) return -2;
  if (name == nullptr) name = source->GetName();
  size_t n = std::strlen(name);
  if (n > CInoSection::kMaxName) return -2;
  size_t data = source->GetDataSize();
  // The copied data plus the larger of `spare` and name length + 16 bytes of free room; CopyFrom
  // passes 1024.
  size_t room = data + std::max<size_t>(spare, n + 16);
  if (room + NameRecordLength(n) > kMaxImage) return -2;
  auto* section = new CInoSection;
  if (!section->InitWritable(name, static_cast<uint32_t>(n), static_cast<uint32_t>(room))) {
    delete section;
    return -2;
  }
  if (data > 0) std::memcpy(section->m_pDataBegin, source->m_pDataBegin, data);
  section->m_pDataEnd += data;
  section->m_nDocument = document;
  section->m_pStore = this;
  return m_sections.Add(section);
}

int CInoFile::FindSectionIndex(const char* name) const {
  if (name == nullptr) return -1;
  for (int i = 0; i < m_sections.GetSize(); ++i) {
    const CInoSection* section = m_sections[i];
    if (IsVisible(section) && std::strcmp(section->GetName(), name) == 0) return i;
  }
  return -1;
}

CInoSection* CInoFile::FindSection(const char* name) const {
  int index = FindSectionIndex(name);
  return index < 0 ? nullptr : m_sections[index];
}

CInoSection* CInoFile::GetSection(int index) const {
  CInoSection* section = SectionAt(index);
  return section && IsVisible(section) ? section : nullptr;
}

int CInoFile::GetFirstSectionName(CWideString& name) const { return GetNextSectionName(-1, name); }

int CInoFile::GetNextSectionName(int index, CWideString& name) const {
  // -1, or anything below it, starts the search at the first section.
  for (int i = index < -1 ? 0 : index + 1; i < m_sections.GetSize(); ++i) {
    if (IsVisible(m_sections[i])) {
      name.AssignAnsi(m_sections[i]->GetName());
      return i;
    }
  }
  return -1;
}

int CInoFile::DeleteSection(int index) {
  // Through GetSection, so only a visible section can be deleted; 0 otherwise.
  CInoSection* section = GetSection(index);
  if (section == nullptr) return 0;
  delete section;
  m_sections.RemoveAt(index, 1);
  return 1;
}

namespace {

// The part of `name` after its leading decimal digits when that part is
// `suffix` and there is at least one digit, else null.
const char* DigitsThen(const char* name, const char* suffix) {
  if (name == nullptr || suffix == nullptr) return nullptr;
  const char* p = name;
  while (*p >= '0' && *p <= '9') ++p;
  return p != name && std::strcmp(p, suffix) == 0 ? p : nullptr;
}

}  // namespace

// The number before `suffix`: "12.bak" with ".bak" gives 12; "x12.bak" or a number past 4294967295
// gives 0, as does "0.bak".
uint32_t SectionNumber(const char* name, const char* suffix) {
  const char* end = DigitsThen(name, suffix);
  if (end == nullptr) return 0;
  uint64_t n = 0;
  for (const char* p = name; p != end; ++p) {
    n = n * 10 + static_cast<uint64_t>(*p - '0');
    if (n > 0xFFFFFFFFu) return 0;
  }
  return static_cast<uint32_t>(n);
}

int CInoFile::DeleteNumberedSections(const char* suffix) {
  int removed = 0;
  // Walks backwards, so deleting a section does not shift the indices still to be checked.
  for (int i = m_sections.GetSize() - 1; i >= 0; --i) {
    const CInoSection* section = m_sections[i];
    if (IsVisible(section) && DigitsThen(section->GetName(), suffix) != nullptr) removed += DeleteSection(i);
  }
  return removed;
}

int CInoFile::DeleteSectionsNamed(const char* name) {
  int removed = 0;
  // Searches again from the start after each delete, since the indices after it moved down.
  for (int i = FindSectionIndex(name); i >= 0 && DeleteSection(i) == 1; i = FindSectionIndex(name)) ++removed;
  return removed;
}

int CInoFile::Serialize(int document, uint8_t** image) const {
  if (image == nullptr || document < 0 || document >= m_documents.GetSize()) return -1;
  size_t total = kHeaderSize;
  // Takes every section of the document, whatever the filter, and sizes the whole image before
  // writing any of it.
  for (const CInoSection* section : m_sections) {
    if (section->m_nDocument != document) continue;
    total += HeaderRecordLength(std::strlen(section->GetName())) + section->GetDataSize();
  }
  if (total > kMaxImage) return -1;
  auto* block = static_cast<uint8_t*>(std::malloc(total));
  if (block == nullptr) return -1;

  uint8_t* p = block + kHeaderSize;
  for (const CInoSection* section : m_sections) {
    if (section->m_nDocument != document) continue;
    const char* name = section->GetName();
    size_t n = std::strlen(name);
    uint32_t length = HeaderRecordLength(n);
    plat::PutLe16(p, length);
    p[2] = '[';
    std::memcpy(p + 3, name, n);
    p[3 + n] = ']';
    p[4 + n] = 0;
    p[5 + n] = 0x0A;
    if (length > n + 6) p[6 + n] = 0;
    p += length;
    size_t data = section->GetDataSize();
    if (data > 0) std::memcpy(p, section->m_pDataBegin, data);
    p += data;
  }

  plat::PutLe16(block, kHeaderSize);
  plat::PutLe16(block + 2, kHeaderTag);
  // The tick comes from m_pTickSource when one is set, else from the system tick, and fills all
  // four slots from byte 8.
  uint32_t tick = m_pTickSource ? m_pTickSource() : plat::TickCount();
  for (int i = 0; i < 4; ++i) plat::PutLe32(block + 8 + 4 * i, tick);
  // The CRC is computed last, over the finished records only; CheckHeader checks the same span.
  plat::PutLe32(block + 4, static_cast<uint32_t>(crc32(0L, block + kHeaderSize, static_cast<uInt>(total - kHeaderSize))));
  *image = block;
  return static_cast<int>(total);
}

int CInoFile::FileImage(int document, std::vector<uint8_t>& bytes) const {
  bytes.clear();
  if (document < 0 || document >= m_documents.GetSize()) return -4;
  uint8_t* image = nullptr;
  int size = Serialize(document, &image);
  if (size < 0) return -3;
  if (size > 0) {
    // Scrambled after Serialize, so the stored CRC is that of the plain bytes.
    ScrambleBuffer(image, static_cast<size_t>(size));
    bytes.assign(image, image + size);
  }
  std::free(image);
  return size == 0 ? -4 : 1;
}

int CInoFile::SaveDocument(int document, const WCHAR* path) {
  if (document < 0 || document >= m_documents.GetSize()) return -4;
  if (path == nullptr || path[0] == 0) return -1;
  std::vector<uint8_t> image;
  const int made = FileImage(document, image);
  if (made != 1) return made;
  plat::SafeSaveResult result = plat::SafeSaveFile(plat::Utf16ToUtf8(path), image.data(), image.size(), m_saveHooks);
  // Each failed step of the safe save has its own code: create -1, write -2, rename -10.
  switch (result.failed) {
    case plat::SaveStep::kNone: return 1;
    case plat::SaveStep::kCreate: return -1;
    case plat::SaveStep::kWrite: return -2;
    case plat::SaveStep::kRename: return -10;
  }
  return -2;
}

// --- Index forms of the record operations -------------------------------------

const char* CInoFile::FindValue(int section, const char* key) const {
  // The index forms go through SectionAt, not GetSection, so they reach any section whatever the
  // filter.
  const CInoSection* s = SectionAt(section);
  return s ? s->FindValue(key) : nullptr;
}

int CInoFile::SetValue(int section, const char* key, const char* value) {
  // A null key answers -4 before the section is looked up; a missing section answers -1.
  if (key == nullptr) return -4;
  CInoSection* s = SectionAt(section);
  return s ? s->SetValue(key, value) : -1;
}

int CInoFile::DeleteKey(int section, const char* key) {
  if (key == nullptr) return -4;
  CInoSection* s = SectionAt(section);
  return s ? s->DeleteKey(key) : -1;
}
