// CWideString: the framework's own string, a heap-owned, zero-terminated
// UTF-16 text with value semantics. Paths, registry names, description texts
// and messages all pass through it.
//
// The length is not stored: it is the number of characters before the first
// 0. After every operation except Empty() and GetBuffer() the block holds
// exactly length + 1 characters. 8-bit text converts through the ANSI code
// page (Windows-1252), one byte per character both ways. Comparisons are
// exact comparisons of 16-bit code units.
//
// A null text pointer handed to any operation counts as the empty text.
#pragma once

#include <string>

#include "platform/system/text.h"
#include "platform/system/types.h"

class CWideString {
 public:
  CWideString();
  CWideString(const CWideString& other);
  CWideString(CWideString&& other) noexcept;
  CWideString(const WCHAR* text);  // NOLINT(google-explicit-constructor)
  virtual ~CWideString();

  CWideString& operator=(const CWideString& other) {
    Assign(other);
    return *this;
  }
  CWideString& operator=(CWideString&& other) noexcept;
  CWideString& operator=(const WCHAR* text) {
    AssignWide(text);
    return *this;
  }

  // --- Assignment and building -------------------------------------------
  void AssignWide(const WCHAR* text);
  // Content := the 8-bit text converted through the ANSI code page; the length
  // is the byte length of the text.
  void AssignAnsi(const char* text);
  // Nothing happens when other is this string.
  void Assign(const CWideString& other);
  // Content := the first n characters of p (p need not be terminated there;
  // n < 0 counts as 0). Returns a pointer to the new terminator.
  WCHAR* AssignCopy(int n, const WCHAR* p);
  // Content := p followed by q (either may be this string's own text).
  void AssignConcat(const WCHAR* p, const WCHAR* q);
  void Append(const WCHAR* text);
  void Append(const CWideString& text) { Append(text.m_pBuffer); }
  void AppendChar(WCHAR c);
  CWideString& operator+=(const WCHAR* text) {
    Append(text);
    return *this;
  }
  CWideString& operator+=(const CWideString& text) {
    Append(text.m_pBuffer);
    return *this;
  }
  CWideString& operator+=(WCHAR c) {
    AppendChar(c);
    return *this;
  }

  // Content := the printf-style formatting of fmt and the arguments, with the
  // device's wide conventions (%s takes wide text; see plat::FormatWide for
  // every rule). The whole result is stored, of any length. A format that
  // comes from data is safe: it cannot read beyond the arguments given.
  template <class... A>
  void Format(const WCHAR* fmt, const A&... args) {
    SetFormatted(plat::FormatW(fmt, args...));
  }

  // Direct access for callers that write into the block: GetBuffer(n) makes
  // room for at least n characters plus a terminator (keeping the content)
  // and returns the block; ReleaseBuffer then fixes the length: n >= 0 sets
  // it to n (at most the room there is), n = -1 takes it up to the first 0.
  // The block is then resized to length + 1 and terminated.
  WCHAR* GetBuffer() { return m_pBuffer; }
  WCHAR* GetBuffer(int minChars);
  void ReleaseBuffer(int n = -1);
  // Writes 0 into the first character; the block keeps its size.
  void Empty();

  // --- Reading -------------------------------------------------------------
  const WCHAR* c_str() const { return m_pBuffer; }
  const WCHAR* GetString() const { return m_pBuffer; }
  int GetLength() const;
  bool IsEmpty() const { return m_pBuffer[0] == 0; }
  // Character i (0 <= i <= length; the terminator reads 0).
  WCHAR operator[](int i) const { return m_pBuffer[i]; }

  // Substrings. Left/Right: n < 0 gives "", n >= length the whole string.
  // Mid(first, count): negative values count as 0, a count past the end is
  // cut there, first beyond the end gives "". Mid(first) runs to the end.
  CWideString Left(int n) const;
  CWideString Right(int n) const;
  CWideString Mid(int first, int count) const;
  CWideString Mid(int first) const;

  // Index of the first occurrence at or after start, or -1. A negative start
  // counts as 0. The character search gives -1 when start >= length; the text
  // search accepts start == length and gives -1 when start > length.
  int Find(WCHAR c, int start = 0) const;
  int Find(const WCHAR* text, int start = 0) const;

  // Replaces every oldChar by newChar in place; returns the number replaced
  // (0 without change when both are equal).
  int Replace(WCHAR oldChar, WCHAR newChar);

  // A new block of length + 1 bytes from the C heap (std::malloc) holding the
  // text in the ANSI code page and a terminating 0; the caller releases it
  // with std::free. Characters the code page cannot show become '?'.
  char* ToAnsi() const;
  // The text in the ANSI code page, kept in the string's own cached copy
  // (valid until the next GetAnsi or the string's destruction).
  const char* GetAnsi();

  // UTF-8 conversions, for file names handed to the C library and for logs.
  std::string ToUtf8() const;
  static CWideString FromUtf8(const char* utf8);
  static CWideString FromUtf8(const std::string& utf8) { return FromUtf8(utf8.c_str()); }

  bool operator==(const CWideString& other) const;
  bool operator==(const WCHAR* text) const;
  bool operator!=(const CWideString& other) const { return !(*this == other); }
  bool operator!=(const WCHAR* text) const { return !(*this == text); }

 private:
  // Copies n characters from index first of this string into dest's block,
  // sized to n + 1; does nothing when n is 0.
  void CopyRange(int first, int n, CWideString& dest) const;
  // Content := exactly the n characters at text (which must not lie in this
  // string's block).
  void SetExact(const WCHAR* text, size_t n);
  void SetFormatted(const std::u16string& text);
  // Resizes the block to hold n characters plus the terminator.
  void ResizeBlock(size_t n);

  WCHAR* m_pBuffer;     // never null; holds the text and its terminator
  char* m_pAnsi;        // cached 8-bit copy, null until GetAnsi
  size_t m_nCapacity;   // characters the block holds, terminator included
};

bool operator==(const WCHAR* text, const CWideString& s);
bool operator!=(const WCHAR* text, const CWideString& s);
CWideString operator+(const CWideString& a, const CWideString& b);
CWideString operator+(const CWideString& a, const WCHAR* b);
CWideString operator+(const WCHAR* a, const CWideString& b);

// Lets CWideString be a formatting argument: Format(u"%s", name).
inline plat::FormatArg FormatArgOf(const CWideString& s) {
  return plat::FormatArg(s.c_str());
}
