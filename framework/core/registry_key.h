// CRegistryKey: one open key of the suite's registry. The games keep their
// settings, the package list and the mini-game paths in the registry through
// it; a missing value is created with its default on first read.
//
// A key that failed to open keeps a null handle: every read then yields its
// default (after a failed attempt to write it back) and every write fails.
// Like the registry below it, keys may be used from any thread and by several
// programs at once; each read or write is a transaction of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/wide_string.h"
#include "platform/system/registry.h"
#include "platform/system/types.h"

// The root every key path of the suite hangs under.
enum class RegRoot { kLocalMachine };

// What creating a key reported.
constexpr uint32_t REG_DISPOSITION_NONE = 0;
constexpr uint32_t REG_DISPOSITION_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_DISPOSITION_OPENED_EXISTING_KEY = 2;

// GetDWord's "no default": returned for an absent value, never written.
constexpr uint32_t REG_DWORD_NO_DEFAULT = 0xDEF0;

// How a read of a value went (CRegistryKey::ReadDWord).
enum class RegRead {
  kFound,   // the value is there
  kAbsent,  // it was not there (or no number of at most 4 bytes): the default is stored now
  kFailed,  // the registry could not be read (not open, busy for too long, an I/O error)
};

class CRegistryKey {
 public:
  // create set: opens the key, creating it and its missing parents;
  // otherwise opens an existing key only. flushOnClose: make the key's
  // changes durable when it is closed, if it was written through SetString,
  // SetDWord or a GetString default (each write is committed at once in our
  // registry, so the close has nothing left to do; the flag is kept for the
  // callers' sake).
  CRegistryKey(RegRoot root, const WCHAR* subKey, bool create, bool flushOnClose = false);
  // Opens the direct sub-key of an open key (never creates it).
  CRegistryKey(const CRegistryKey& parent, const WCHAR* name, bool flushOnClose = false);
  virtual ~CRegistryKey();
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  bool IsOpen() const { return m_hKey != nullptr; }
  uint32_t GetDisposition() const { return m_dwDisposition; }
  // The open key for operations this class does not wrap (e.g. the atomic
  // counter); null when the key failed to open.
  plat::RegistryKey* GetHandle() const { return m_hKey.get(); }

  // result := the value's text (its bytes taken as UTF-16 text up to the
  // first 0, whatever the value's type). An absent value with a default:
  // the default is written (only where the value is absent: ReadString) and
  // returned; without one (null) the result is empty and nothing is
  // written. A read that failed gives the default too, but writes nothing,
  // so a value the read could not see is never overwritten. A null name
  // gives the empty text.
  void GetString(CWideString& result, const WCHAR* name, const WCHAR* def);
  // GetString with a default that tells an absent value from a registry
  // that cannot be read, as ReadDWord does. kFound: `result` := the stored
  // text. kAbsent: `def` is written, in the same transaction that finds the
  // value absent (a value written meanwhile is kept and read), and `result`
  // := def. kFailed (also for a null name or default, or a key that is not
  // open): nothing is written, `result` := def.
  RegRead ReadString(const WCHAR* name, const WCHAR* def, CWideString& result);
  // Writes the text as a string value. False when either text is null or
  // the write fails.
  bool SetString(const WCHAR* name, const WCHAR* text);

  // The value as a 32-bit number (a value of fewer than 4 bytes is
  // zero-filled). Absent, or longer than 4 bytes: REG_DWORD_NO_DEFAULT as the
  // default is returned without writing; any other default is written as a
  // DWORD (only where the value is absent: ReadDWord) and returned. A read
  // that failed gives the default too, but writes nothing, so a value the
  // read could not see is never overwritten.
  uint32_t GetDWord(const WCHAR* name, uint32_t def);
  // GetDWord that tells an absent value from a registry that cannot be
  // read. kFound: `value` := the stored number. kAbsent: the default is
  // written, in the same transaction that finds the value absent, and
  // `value` := def. kFailed (also for a null name or a key that is not
  // open): nothing is written and `value` is left as it was, so a caller
  // can keep what it read last. `def` is a real default here, never
  // REG_DWORD_NO_DEFAULT: telling the two apart takes the write.
  RegRead ReadDWord(const WCHAR* name, uint32_t def, uint32_t& value);
  // Writes a DWORD value; false when the name is null or the write fails.
  bool SetDWord(const WCHAR* name, uint32_t value);

  // Value names in creation order: GetFirstValueName restarts at index 0,
  // GetNextValueName moves one on; false past the last value.
  bool GetFirstValueName(CWideString& result);
  bool GetNextValueName(CWideString& result);
  // Sub-key names the same way; they share the index with the value names,
  // so starting one enumeration restarts the other. On false the result is
  // the empty text.
  bool GetFirstSubKeyName(CWideString& result);
  bool GetNextSubKeyName(CWideString& result);

  // Every value's name and text (as GetString reads it), in creation order,
  // read at one moment: a key that another program rewrites at the same
  // time is seen whole, as it was before or after. False (and no values)
  // when the key is not open; a read that fails gives no values.
  bool GetAllStrings(std::vector<std::pair<CWideString, CWideString>>& values);

  // Whether SetString, SetDWord or a GetString default wrote to the key.
  bool IsModified() const { return m_bModified; }
  bool GetFlushOnClose() const { return m_bFlushOnClose; }

 private:
  bool ValueNameAt(int index, CWideString& result);
  bool SubKeyNameAt(int index, CWideString& result);

  std::unique_ptr<plat::RegistryKey> m_hKey;
  uint32_t m_dwDisposition = REG_DISPOSITION_NONE;
  int m_nEnumIndex = 0;
  bool m_bFlushOnClose = false;
  bool m_bModified = false;
};

// What can be told of why an operation on the suite home's registry
// failed: why it cannot be opened, in the registry's own words ("the suite
// home ... cannot be written: it is not a folder"), or, when it opens, the
// database named with why the calling thread's last operation that failed
// in it failed (plat::RegistryLastFailure: "another program kept the
// settings database busy for 2 s", SQLite's words for an I/O error or a
// refused write), or that it failed there when the registry has no words.
std::string RegistryFailureReason();

// One user action's work on the suite home's registry, on the calling
// thread while the object lives (a program's start, a window first shown):
// what it writes is one commit (plat::RegistryBatch), kept by Commit() or
// not at all, and its waits for a registry another program holds count
// together, so that its many reads wait the thread's limit once, not once
// each. Without a registry, its writes fail on their own.
class CRegistryCommit {
 public:
  CRegistryCommit();
  ~CRegistryCommit();
  CRegistryCommit(const CRegistryCommit&) = delete;
  CRegistryCommit& operator=(const CRegistryCommit&) = delete;

  // True when what was written is kept (also when nothing was); false,
  // with plat::RegistryLastFailure saying why, when none of it is.
  bool Commit();
  // Whether its writes go into the one commit (a registry was there).
  bool Batched() const { return batch_ != nullptr; }

 private:
  plat::RegistryWaitLimit limit_;
  std::unique_ptr<plat::RegistryBatch> batch_;
};

// Deletes the named sub-key of an open key with everything below it. False
// for a null name, a key that is not open or a sub-key that does not exist.
// (DeleteKeyContents, the same walked name by name, is in suite/util.)
bool DeleteKeyTree(CRegistryKey& parent, const WCHAR* name);

// True when the text can be read: here, when the pointer is not null.
// maxLen (-1 = the whole text) is accepted for the callers' sake.
bool IsReadableText(const WCHAR* text, int maxLen = -1);
