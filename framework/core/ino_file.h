// The ".ino" data file: the one container format of every description text,
// settings file and saved game of the suite.
//
// Image layout (little-endian). A file is a sequence of records:
//   0  2    length L of the whole record, even, at least 6
//   2  n+1  key, 8-bit text (Windows-1252), terminated by 0
//   .  m+1  value, 8-bit text, terminated by 0
//   .  1    0x0A
//   .  0/1  one 0 pad byte when n + m + 5 is odd
// A record whose key starts with "[" is a section header: its key is
// "[" name "]" with its 0, followed by 0x0A and the pad; it has no value.
// The records after a header up to the next header belong to that section;
// records before the first header belong to no section.
// Every file the store writes starts with a 24-byte header record:
//   0 length 24, 2 tag 0x102A, 4 CRC-32 (zlib, seed 0) of every byte after
//   the header, 8..23 the tick count at the time of writing, four times.
// A scrambled file has every byte XORed with the store's key, cycling from
// the first byte of the file.
//
// CInoFile is a store: any number of documents (file images) and one flat
// list of sections taken from all of them. Sections parsed from a document
// are read-only and point into its image; sections created or copied in
// memory are writable and own their buffer. A program changes a loaded file
// by copying its sections into writable ones (CopyFrom, AddSectionCopy).
//
// Threads: a store takes no lock. The program's global stores are filled
// before the game thread starts and used under the application lock after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/core/file_limits.h"
#include "framework/core/pointer_array.h"
#include "framework/core/wide_string.h"
#include "platform/kit/surface.h"
#include "platform/system/files.h"
#include "platform/system/safe_save.h"
#include "platform/system/types.h"

class CInoFile;

// Colour value as the descriptions store it: red in the low byte, then green,
// then blue.
using ZColorRef = uint32_t;

constexpr uint32_t ZRGB(uint32_t r, uint32_t g, uint32_t b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// One named section with its packed records.
//
// Pointers returned by FindValue (and the other text results) stay valid
// until the next change of the section: a writable buffer moves when it grows.
class CInoSection {
 public:
  // Longest record the 16-bit length field can describe.
  static constexpr uint32_t kMaxRecord = 65534;
  // Longest section name whose header record still fits kMaxRecord.
  static constexpr uint32_t kMaxName = kMaxRecord - 6;

  CInoSection();
  ~CInoSection();
  CInoSection(const CInoSection&) = delete;
  CInoSection& operator=(const CInoSection&) = delete;

  const char* GetName() const { return m_pName ? m_pName : ""; }
  int GetDocumentIndex() const { return m_nDocument; }
  bool IsWritable() const { return m_bWritable != 0; }
  CInoFile* GetStore() const { return m_pStore; }
  // Bytes of the section's records.
  uint32_t GetDataSize() const { return static_cast<uint32_t>(m_pDataEnd - m_pDataBegin); }
  // Bytes available for records from the first record.
  uint32_t GetCapacity() const { return m_nCapacity; }

  // Walks the records in stored order: start with *offset = 0; each call
  // gives the next record's key and value and advances the offset. False at
  // the end.
  bool NextRecord(uint32_t* offset, const char** key, const char** value) const;

  // --- Records ---------------------------------------------------------------
  // The value of the first record with exactly this key (case-sensitive);
  // null when there is none or no key is given.
  const char* FindValue(const char* key) const;
  // Appends a record at the end; an older record with the same key is not
  // replaced (delete it first). 1, or -4 no key, -5 no value, -2 read-only
  // section, -3 no memory, -6 the record would be longer than kMaxRecord,
  // -7 the key begins with "[" (it would read back as a section header).
  // Any other key and value (8-bit text without a 0 byte, also empty) read
  // back exactly; so does any section name.
  int SetValue(const char* key, const char* value);
  // Removes the first record with the key. 1, or -1 absent, -2 read-only,
  // -4 no key.
  int DeleteKey(const char* key);
  // Removes every record. 1, or -2 read-only.
  int Clear();

  // --- Typed values (see typed_values.h for the text forms) --------------------
  // Getters return the default (or false, leaving the output as it was) when
  // the key is absent; unreadable text reads as 0.
  int GetInt(const char* key, int def) const;
  // The count of numbered keys that an int key claims ("res_count",
  // "enemy_count"...), cut to 0..the records this section can hold (each
  // takes at least six bytes): a file that claims billions costs no more
  // than the entries it has.
  int GetStoredCount(const char* key) const;
  uint32_t GetUInt(const char* key, uint32_t def) const;
  uint32_t GetHex(const char* key, uint32_t def) const;
  double GetDouble(const char* key, double def) const;
  bool GetBool(const char* key, bool def) const;
  bool GetString(const char* key, CWideString& out) const;
  // "x y w h" -> {x, y, x + w, y + h}.
  bool GetRect(const char* key, plat::Rect& out) const;
  // The rectangle of the int keys "x", "y", "w" and "h" (each 0 when absent).
  void GetRectFromKeys(plat::Rect& out) const;
  bool GetFourInts(const char* key, int (&out)[4]) const;
  // "r g b" -> r | g << 8 | b << 16, each to its low 8 bits.
  bool GetColor(const char* key, ZColorRef& out) const;
  bool GetPoint(const char* key, ZPoint& out) const;
  bool GetEightInts(const char* key, int (&out)[8]) const;
  // "n v1 .. vn": the array is emptied, then n values are appended (missing
  // ones read as 0). See TextListCount for how n is bounded.
  bool GetIntArray(const char* key, CIntArray& out) const;
  // "n x1 y1 .. xn yn", as GetIntArray.
  bool GetPointArray(const char* key, CPointArray& out) const;
  // "n v1 .. vn" into a block. *count 0: a new block of n ints (std::malloc;
  // the caller frees it) goes to *block and *count becomes n. *count > 0 with
  // the caller's block: false when n > *count, else *count becomes n. False
  // when the key is absent or there is no block pointer.
  bool GetIntList(const char* key, int** block, int* count) const;
  // Hex digits, two per byte (high digit first; other characters skipped).
  // r = half the value's length, rounded up. With no block or size 0 a new
  // block of r bytes (std::malloc) goes to *block. Returns r, or -1 absent,
  // -2 the caller's block is smaller than r, -3 no memory. Bytes that the
  // text leaves without digits are 0.
  int GetHexBytes(const char* key, uint8_t** block, int size) const;

  // Setters format the value and append it with SetValue, returning its result.
  int SetInt(const char* key, int value);
  int SetUInt(const char* key, uint32_t value);
  int SetDouble(const char* key, double value);
  int SetBool(const char* key, bool value);
  int SetString(const char* key, const CWideString& value);
  int SetString(const char* key, const WCHAR* value);
  int SetRect(const char* key, const plat::Rect& rect);
  int SetFourInts(const char* key, const int (&values)[4]);
  int SetColor(const char* key, ZColorRef color);
  int SetPoint(const char* key, const ZPoint& point);
  int SetEightInts(const char* key, const int (&values)[8]);
  // Writes "n v1 .. vn", the form GetIntList and GetIntArray read; a negative
  // count or no values with a positive count give -5.
  int SetIntList(const char* key, const int* values, int count);
  // Two lower-case hex digits per byte. -4 also for no bytes or count <= 0,
  // -5 no memory.
  int SetHexBytes(const char* key, const uint8_t* bytes, int count);

 private:
  friend class CInoFile;

  // Allocates a writable buffer holding the name record and `room` bytes
  // for records; false when there is no memory.
  bool InitWritable(const char* name, uint32_t nameLength, uint32_t room);

  char* m_pName = nullptr;          // points into the name record
  uint8_t* m_pBuffer = nullptr;     // own block (writable) or into the image
  uint8_t* m_pDataBegin = nullptr;  // first record
  uint8_t* m_pDataEnd = nullptr;    // just past the last record
  uint32_t m_nCapacity = 0;         // bytes for records from data begin
  int m_nDocument = -1;
  int m_bWritable = 0;
  CInoFile* m_pStore = nullptr;
  uint32_t m_nBufferSize = 0;       // allocated bytes of a writable buffer
};

// One document of a store: a loaded file, an image taken from memory or a
// new empty document.
struct CInoDocument {
  CWideString path;         // file path, "mem", or "newfile.ino"
  uint8_t* image = nullptr; // whole unscrambled image (std::malloc), owned
  int size = 0;
  int reserved[2] = {0, 0};
};

// The number of a section named by decimal digits followed by `suffix`
// ("12_msg" is 12 for "_msg"): 1..0xFFFFFFFF, else 0 (another name, the
// number 0, or one too large).
uint32_t SectionNumber(const char* name, const char* suffix);

class CInoFile {
 public:
  static constexpr int kHeaderSize = 24;
  static constexpr uint16_t kHeaderTag = 0x102A;
  static constexpr int kMaxKey = 129;
  // The scramble key of every game program and every scrambled file.
  static const char kDefaultKey[];

  CInoFile();
  virtual ~CInoFile();
  CInoFile(const CInoFile&) = delete;
  CInoFile& operator=(const CInoFile&) = delete;

  // Frees every section and every document; returns 1.
  int RemoveAll();

  // --- Scrambling ------------------------------------------------------------
  void SetScramble(int flag) { m_bScramble = flag ? 1 : 0; }
  int IsScrambled() const { return m_bScramble; }
  // Replaces the key; at most kMaxKey characters are kept. Null is ignored.
  void SetScrambleKey(const char* key);
  const char* GetScrambleKey() const { return m_szKey; }
  // XOR pass with the key when the scramble flag is set (nothing otherwise);
  // false for a null block or size 0. Both are the same operation.
  bool ScrambleBuffer(void* block, size_t size) const;
  bool UnscrambleBuffer(void* block, size_t size) const { return ScrambleBuffer(block, size); }

  // --- Documents -------------------------------------------------------------
  // Loads a whole file as a new document (unscrambled when the flag is set).
  // Files on disk are the ones the suite writes itself (saves, reports,
  // score lists, menu state): they load only whole (IsWholeImage).
  // The document index, or -3 nothing there (missing, a link that leads
  // nowhere), -4 no memory, -5 empty file, -10 damaged (no header, CRC
  // mismatch, a record that does not parse), -11 not a file (a FIFO, a
  // socket, a device: refused at once, never waited on; a folder), -12 a
  // file that cannot be read (no permission, a link loop, a read error),
  // -13 a file larger than `maxBytes` (refused from its size, never read;
  // the default is the largest of the suite's own kinds, a saved game). No
  // document is added on failure.
  int LoadFile(const WCHAR* path, uint64_t maxBytes = kMaxSavedGameBytes);
  // LoadFile's code for what a reader found at a path: 0 for a file it may
  // read (kOpen), else -3, -11, -12 or -13 as above.
  static int LoadResultOf(plat::ReadOnlyFile::Outcome outcome);
  // Adopts a block from the C heap (std::malloc) as a new document named
  // `name`; the store frees it, also when the load fails. Description texts
  // ship without a header and load so: only an image that has the header
  // is checked (CheckHeader). The document index, or -1 no block or
  // size <= 0, -10 CRC mismatch.
  int LoadFromMemory(void* block, int size, const WCHAR* name);
  // Adds an empty document "newfile.ino" and sets the scramble flag; returns
  // its index.
  int NewDocument(int scramble);
  // Adds a new document, takes the source's scramble flag and adds a
  // writable copy (1024 spare bytes) of every section the source's filter
  // shows, in order. The new document's index, or -2 when a copy fails (the
  // new document and its sections are removed again).
  int CopyFrom(const CInoFile& source);
  int GetDocumentCount() const { return m_documents.GetSize(); }
  const CInoDocument* GetDocument(int index) const;

  // Restricts section lookups and enumeration to one document (-1: all).
  // 0 (refused) for an index at or beyond the document count, else 1.
  int SetDocumentFilter(int document);
  int GetDocumentFilter() const { return m_nFilter; }

  // Splits an image into read-only sections of the document (the image must
  // live as long as they do; the "]" of every header becomes 0). Parsing
  // stops at the first record that is not well formed; the sections before
  // it stay. Returns the number of sections found.
  int ParseDocument(int document, uint8_t* image, int size);

  // False only when the image starts with the header record and is shorter
  // than the header or its CRC-32 differs.
  static bool CheckHeader(const void* image, int size);
  // True only for an image as the store writes it: the header record with
  // its CRC-32 intact, then records that all parse to the end.
  static bool IsWholeImage(const void* image, int size);

  // --- Sections --------------------------------------------------------------
  // New empty writable section of the document with room for
  // max(name length + 16, initialSize) bytes. Its index, or -2 (no such
  // document, no name or a name longer than CInoSection::kMaxName, no memory).
  // The room a new section usually starts with for its records (it grows).
  static constexpr uint32_t kSectionRoom = 1024;
  int AddSection(int document, const char* name, uint32_t initialSize);
  // New writable section of the document holding a copy of the source's
  // records under `name` (null: the source's name), with room for
  // max(spare, name length + 16) more bytes. Its index, or -2.
  int AddSectionCopy(int document, const CInoSection* source, const char* name, uint32_t spare);
  int FindSectionIndex(const char* name) const;  // first visible, exact; -1
  CInoSection* FindSection(const char* name) const;
  // Null when out of range or hidden by the filter.
  CInoSection* GetSection(int index) const;
  int GetSectionCount() const { return m_sections.GetSize(); }
  // Enumeration of the visible sections: the index, the name in `name`; -1
  // at the end.
  int GetFirstSectionName(CWideString& name) const;
  int GetNextSectionName(int index, CWideString& name) const;
  // Removes a visible section. 1, or 0 for a bad or hidden index.
  int DeleteSection(int index);
  // Removes every visible section of one numbered kind: a name of decimal
  // digits followed by `suffix` ("1_item", "12_item", "007_item" for
  // "_item"), whatever their number or how many share a name. The number
  // removed.
  int DeleteNumberedSections(const char* suffix);
  // Removes every visible section of the name (FindSectionIndex's match),
  // however many there are: a second one left behind would be found in
  // place of one added after it. The number removed.
  int DeleteSectionsNamed(const char* name);

  // --- Saving ----------------------------------------------------------------
  // The image of one document (header and every section of the document, in
  // store order, whatever the filter): a new block (std::malloc) in *image
  // and its size, or -1 when there is no memory or no such document.
  int Serialize(int document, uint8_t** image) const;
  // Safe save (plat::SafeSaveFile): writes a temporary file of its own
  // beside the target, flushes it and renames it over the target, which
  // stays as it was on any failure. 1, or -1 the temporary
  // file cannot be created, -2 write failed, -3 no memory for the image,
  // -4 empty image (no such document), -10 the final rename failed.
  int SaveDocument(int document, const WCHAR* path);
  // The bytes SaveDocument writes (scrambled when the store scrambles), for
  // a save done elsewhere (plat::BackgroundSaver). 1, or -3 no memory, -4
  // empty image (no such document); `bytes` is then empty.
  int FileImage(int document, std::vector<uint8_t>& bytes) const;

  // The tick count written into the header (default: plat::TickCount).
  void SetTickSource(uint32_t (*source)()) { m_pTickSource = source; }
  // System calls of the safe save (tests force failures here).
  void SetSaveHooks(const plat::SafeSaveHooks& hooks) { m_saveHooks = hooks; }

  // --- Index forms of the record and typed operations ------------------------
  // They take an index of the section list and ignore the filter. An index
  // outside the list gives the default (GetString false, GetHexBytes -1, the
  // setters and DeleteKey -1); the setters and DeleteKey give -4 for a
  // missing key before looking at the index.
  const char* FindValue(int section, const char* key) const;
  int GetInt(int section, const char* key, int def) const;
  uint32_t GetUInt(int section, const char* key, uint32_t def) const;
  double GetDouble(int section, const char* key, double def) const;
  bool GetBool(int section, const char* key, bool def) const;
  bool GetString(int section, const char* key, CWideString& out) const;
  int GetHexBytes(int section, const char* key, uint8_t** block, int size) const;
  int SetValue(int section, const char* key, const char* value);
  int SetInt(int section, const char* key, int value);
  int SetBool(int section, const char* key, bool value);
  int SetUInt(int section, const char* key, uint32_t value);
  int SetDouble(int section, const char* key, double value);
  int SetString(int section, const char* key, const CWideString& value);
  int SetHexBytes(int section, const char* key, const uint8_t* bytes, int count);
  int DeleteKey(int section, const char* key);

 private:
  bool IsVisible(const CInoSection* section) const;
  CInoSection* SectionAt(int index) const;  // ignores the filter
  // Adds a document; its index. The store takes the image.
  int AddDocument(const CWideString& path, uint8_t* image, int size);
  // Common tail of LoadFile and LoadFromMemory: unscramble, check, parse.
  // `own`: a file the suite wrote (IsWholeImage), else CheckHeader.
  int AdoptImage(uint8_t* image, int size, const CWideString& path, bool own);
  void RemoveDocumentAt(int index);  // the last document only (used on failure)

  CPointerArray<CInoSection*> m_sections;
  CPointerArray<CInoDocument*> m_documents;
  int m_nFilter = -1;
  int m_bScramble = 0;
  char m_szKey[kMaxKey + 1];
  uint32_t (*m_pTickSource)() = nullptr;
  plat::SafeSaveHooks m_saveHooks;
};
