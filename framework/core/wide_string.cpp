/*
 * Implements CWideString on one malloc'd UTF-16 block that each change replaces or resizes, along
 * with its free concatenation and comparison operators. Most writers go through SetExact or
 * AssignConcat. Both build a fresh block before freeing the old one. GetBuffer and ReleaseBuffer
 * instead resize the block in place with realloc, for callers that write into it directly. The
 * substring methods build their result with CopyRange. Conversions to 8-bit text go through plat
 * helpers, and GetAnsi keeps its result in a second cached block that the destructor frees.
 */
#include "framework/core/wide_string.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Throws std::bad_alloc instead of returning null, so callers never check the result; n counts
// WCHARs, not bytes.
WCHAR* AllocChars(size_t n) {
  void* p = std::malloc(n * sizeof(WCHAR));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<WCHAR*>(p);
}

// Keeps the leading characters of block; on failure it throws before the caller assigns the
// result, so the caller still holds the old block.
WCHAR* ResizeChars(WCHAR* block, size_t n) {
  void* p = std::realloc(block, n * sizeof(WCHAR));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<WCHAR*>(p);
}

}  // namespace

// Every string starts with a one-character block holding only the terminator, which keeps
// m_pBuffer non-null for IsEmpty, operator[] and the delegating constructors.
CWideString::CWideString() : m_pBuffer(AllocChars(1)), m_pAnsi(nullptr), m_nCapacity(1) {
  m_pBuffer[0] = 0;
}

CWideString::CWideString(const CWideString& other) : CWideString() {
  SetExact(other.m_pBuffer, plat::WideLen(other.m_pBuffer));
}

// Delegating to the default constructor first gives other a valid empty block after the swap, so
// the moved-from string stays usable and its destructor frees that block.
CWideString::CWideString(CWideString&& other) noexcept : CWideString() {
  std::swap(m_pBuffer, other.m_pBuffer);
  std::swap(m_nCapacity, other.m_nCapacity);
}

CWideString::CWideString(const WCHAR* text) : CWideString() { AssignWide(text); }

CWideString::~CWideString() {
  std::free(m_pBuffer);
  std::free(m_pAnsi);
}

// Swapping hands this string's old block to other, which frees it when destroyed.
CWideString& CWideString::operator=(CWideString&& other) noexcept {
  if (this != &other) {
    std::swap(m_pBuffer, other.m_pBuffer);
    std::swap(m_nCapacity, other.m_nCapacity);
  }
  return *this;
}

void CWideString::SetExact(const WCHAR* text, size_t n) {
  // A new block first, so that text may point into the old one.
  WCHAR* block = AllocChars(n + 1);
  if (n > 0) std::memcpy(block, text, n * sizeof(WCHAR));
  block[n] = 0;
  std::free(m_pBuffer);
  m_pBuffer = block;
  m_nCapacity = n + 1;
}

// Uses realloc, so the first n characters survive; the caller writes the terminator.
void CWideString::ResizeBlock(size_t n) {
  m_pBuffer = ResizeChars(m_pBuffer, n + 1);
  m_nCapacity = n + 1;
}

void CWideString::SetFormatted(const std::u16string& text) {
  SetExact(text.c_str(), plat::WideLen(text.c_str()));
}

void CWideString::AssignWide(const WCHAR* text) { SetExact(text, plat::WideLen(text)); }

// Converting into a temporary first means the length passed on is the converted length.
void CWideString::AssignAnsi(const char* text) {
  std::u16string wide = plat::AnsiToWide(text);
  SetExact(wide.data(), wide.size());
}

void CWideString::Assign(const CWideString& other) {
  if (&other == this) return;
  SetExact(other.m_pBuffer, plat::WideLen(other.m_pBuffer));
}

// A null p with a positive n is treated as empty, so SetExact copies nothing; e.g. AssignCopy(3,
// u"hello") stores "hel" and returns m_pBuffer + 3.
WCHAR* CWideString::AssignCopy(int n, const WCHAR* p) {
  if (n < 0 || p == nullptr) n = 0;
  SetExact(p, static_cast<size_t>(n));
  return m_pBuffer + n;
}

// Both lengths are measured and both sources copied before the old block is freed, which is what
// lets Append pass m_pBuffer as p.
void CWideString::AssignConcat(const WCHAR* p, const WCHAR* q) {
  size_t np = plat::WideLen(p), nq = plat::WideLen(q);
  WCHAR* block = AllocChars(np + nq + 1);
  if (np > 0) std::memcpy(block, p, np * sizeof(WCHAR));
  if (nq > 0) std::memcpy(block + np, q, nq * sizeof(WCHAR));
  block[np + nq] = 0;
  std::free(m_pBuffer);
  m_pBuffer = block;
  m_nCapacity = np + nq + 1;
}

// Each append allocates a new block of exact size, so building a string from k pieces copies the
// text k times.
void CWideString::Append(const WCHAR* text) { AssignConcat(m_pBuffer, text); }

void CWideString::AppendChar(WCHAR c) {
  const WCHAR one[2] = {c, 0};
  AssignConcat(m_pBuffer, one);
}

// Example: "abc" has capacity 4; GetBuffer(10) needs 11, grows the block and zeroes indexes 4 to
// 10, so a later ReleaseBuffer(-1) still finds a terminator inside the block. A smaller request
// returns the block unchanged.
WCHAR* CWideString::GetBuffer(int minChars) {
  size_t need = static_cast<size_t>(minChars < 0 ? 0 : minChars) + 1;
  if (need > m_nCapacity) {
    size_t old = m_nCapacity;
    m_pBuffer = ResizeChars(m_pBuffer, need);
    m_nCapacity = need;
    std::memset(m_pBuffer + old, 0, (need - old) * sizeof(WCHAR));
  }
  return m_pBuffer;
}

// Example: with capacity 11, ReleaseBuffer(20) keeps 10 characters; ReleaseBuffer(-1) on "ab"
// gives length 2 and shrinks the block to 3.
void CWideString::ReleaseBuffer(int n) {
  size_t len;
  if (n < 0) {
    // Up to the first 0, but never past the block.
    len = 0;
    while (len + 1 < m_nCapacity && m_pBuffer[len] != 0) ++len;
  } else {
    len = static_cast<size_t>(n);
    if (len + 1 > m_nCapacity) len = m_nCapacity - 1;
  }
  ResizeBlock(len);
  m_pBuffer[len] = 0;
}

// m_nCapacity is unchanged, so a later GetBuffer within it needs no reallocation.
void CWideString::Empty() { m_pBuffer[0] = 0; }

int CWideString::GetLength() const { return static_cast<int>(plat::WideLen(m_pBuffer)); }

// The caller keeps first + n within the text; dest's block is resized rather than replaced and its
// old content overwritten.
void CWideString::CopyRange(int first, int n, CWideString& dest) const {
  if (n <= 0) return;
  dest.ResizeBlock(static_cast<size_t>(n));
  std::memcpy(dest.m_pBuffer, m_pBuffer + first, static_cast<size_t>(n) * sizeof(WCHAR));
  dest.m_pBuffer[n] = 0;
}

CWideString CWideString::Left(int n) const {
  int len = GetLength();
  if (n >= len) return *this;
  CWideString result;
  if (n > 0) CopyRange(0, n, result);
  return result;
}

// The copy starts at len - n: Right(2) of "hello" copies from index 3, giving "lo".
CWideString CWideString::Right(int n) const {
  int len = GetLength();
  if (n >= len) return *this;
  CWideString result;
  if (n > 0) CopyRange(len - n, n, result);
  return result;
}

// Example: "hello" with Mid(3, 10) cuts count to 2 and gives "lo"; Mid(0, 5) returns a plain copy.
CWideString CWideString::Mid(int first, int count) const {
  int len = GetLength();
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first >= len) return CWideString();
  if (count > len - first) count = len - first;
  if (first == 0 && count == len) return *this;
  CWideString result;
  CopyRange(first, count, result);
  return result;
}

// A first beyond the length makes the count negative, but the two-argument Mid returns empty
// before using it.
CWideString CWideString::Mid(int first) const {
  if (first < 0) first = 0;
  return Mid(first, GetLength() - first);
}

int CWideString::Find(WCHAR c, int start) const {
  int len = GetLength();
  if (start < 0) start = 0;
  if (start >= len) return -1;
  for (int i = start; i < len; ++i)
    if (m_pBuffer[i] == c) return i;
  return -1;
}

// Searching from m_pBuffer + start and subtracting m_pBuffer turns the hit into an index into the
// whole string.
int CWideString::Find(const WCHAR* text, int start) const {
  int len = GetLength();
  if (start < 0) start = 0;
  if (start > len || text == nullptr) return -1;
  const WCHAR* hit = plat::WideStr(m_pBuffer + start, text);
  return hit ? static_cast<int>(hit - m_pBuffer) : -1;
}

// The loop stops at the terminator, so an oldChar of 0 could never match; it returns 0 at once.
int CWideString::Replace(WCHAR oldChar, WCHAR newChar) {
  if (oldChar == newChar || oldChar == 0) return 0;
  int count = 0;
  for (WCHAR* p = m_pBuffer; *p; ++p) {
    if (*p == oldChar) {
      *p = newChar;
      ++count;
    }
  }
  return count;
}

char* CWideString::ToAnsi() const {
  std::string ansi = plat::WideToAnsi(m_pBuffer);
  char* block = static_cast<char*>(std::malloc(ansi.size() + 1));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, ansi.c_str(), ansi.size() + 1);
  return block;
}

// realloc on the initially null m_pAnsi acts as malloc; each call reconverts the current text, so
// a pointer from an earlier call may no longer be valid.
const char* CWideString::GetAnsi() {
  std::string ansi = plat::WideToAnsi(m_pBuffer);
  void* p = std::realloc(m_pAnsi, ansi.size() + 1);
  if (p == nullptr) throw std::bad_alloc();
  m_pAnsi = static_cast<char*>(p);
  std::memcpy(m_pAnsi, ansi.c_str(), ansi.size() + 1);
  return m_pAnsi;
}

std::string CWideString::ToUtf8() const { return plat::Utf16ToUtf8(m_pBuffer); }

// WideLen on the converted text stops at its first 0, so anything after an embedded zero is
// dropped.
CWideString CWideString::FromUtf8(const char* utf8) {
  CWideString s;
  std::u16string wide = plat::Utf8ToUtf16(utf8);
  s.SetExact(wide.data(), plat::WideLen(wide.c_str()));
  return s;
}

bool CWideString::operator==(const CWideString& other) const {
  return plat::WideCmp(m_pBuffer, other.m_pBuffer) == 0;
}

bool CWideString::operator==(const WCHAR* text) const { return plat::WideCmp(m_pBuffer, text) == 0; }

bool operator==(const WCHAR* text, const CWideString& s) { return s == text; }
bool operator!=(const WCHAR* text, const CWideString& s) { return !(s == text); }

CWideString operator+(const CWideString& a, const CWideString& b) {
  CWideString r;
  r.AssignConcat(a.c_str(), b.c_str());
  return r;
}

CWideString operator+(const CWideString& a, const WCHAR* b) {
  CWideString r;
  r.AssignConcat(a.c_str(), b);
  return r;
}

CWideString operator+(const WCHAR* a, const CWideString& b) {
  CWideString r;
  r.AssignConcat(a, b.c_str());
  return r;
}
