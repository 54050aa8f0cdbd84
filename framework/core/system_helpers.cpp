/*
 * Collects small helpers along with a few values computed once per process. It provides integer
 * geometry that saturates or wraps instead of overflowing, POSIX file and folder calls behind
 * wide-string paths, a registry lookup of a mini-game's executable, time-and-random identifiers,
 * and a device-family lookup from an OEM string. Function-local statics cache the clock style and
 * the device family after their first call. CreateTimeGuid keeps its random parts and counter
 * under a mutex, so concurrent callers get distinct counter values.
 */
#include "framework/core/system_helpers.h"

#include "platform/system/bytes.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>

#include "framework/core/registry_key.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/random.h"
#include "platform/system/text.h"
#include "platform/system/time.h"

// ------------------------------------------------------------------ geometry

namespace {

// Truncates toward zero; values beyond the int range stop at its ends.
int TruncateToInt(double v) {
  // The negated test also catches NaN, which compares false with everything. NaN becomes 0, and
  // anything at or below -2^31 becomes INT32_MIN, so no out-of-range double reaches the cast.
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int>(v);
}

}  // namespace

void RotatePoint(ZPoint& out, int x, int y, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  // Rotating (10, 0) by pi/2 gives x = 10*cos, a tiny positive number that truncates to 0, and y =
  // 10.
  out.x = TruncateToInt(x * c - y * s);
  out.y = TruncateToInt(y * c + x * s);
}

double GetDistance(const ZPoint& a, const ZPoint& b) {
  // Both coordinates are widened to double before subtracting, so far-apart points cannot overflow
  // int.
  double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Integer results wrap around on overflow, as 32-bit arithmetic does.
int GetSquaredDistance(const ZPoint& a, const ZPoint& b) {
  // Unsigned arithmetic wraps modulo 2^32 where signed overflow would be undefined. Squaring a
  // wrapped difference gives the same result modulo 2^32 as squaring the true one.
  uint32_t dx = static_cast<uint32_t>(a.x) - static_cast<uint32_t>(b.x);
  uint32_t dy = static_cast<uint32_t>(a.y) - static_cast<uint32_t>(b.y);
  return static_cast<int>(dx * dx + dy * dy);
}

int Square(int n) {
  // Example: Square(65536) is 2^32, which wraps to 0.
  uint32_t u = static_cast<uint32_t>(n);
  return static_cast<int>(u * u);
}

// -------------------------------------------------------------------- locale

bool Is24HourClock() {
  // Read from the platform on the first call only; later locale changes are not seen.
  static const bool h24 = plat::Is24HourClock();
  return h24;
}

// --------------------------------------------------------------------- files

bool FileExists(const WCHAR* path) {
  if (!path || !path[0]) return false;
  // Existence means the file could be opened for reading, so an unreadable file counts as absent.
  return plat::ReadOnlyFile(plat::Utf16ToUtf8(path)).IsOpen();
}

void AddTrailingBackslash(CWideString& path) {
  int n = path.GetLength();
  if (n == 0 || path[n - 1] != u'/') path.AppendChar(u'/');
}

bool CreateFolder(const WCHAR* path, const void* /*securityAttributes*/) {
  if (!path) return false;
  std::u16string p(path);
  // The length test keeps short paths such as "/" whole. mkdir fails, and the result is false,
  // when the folder already exists.
  if (p.size() > 2 && p.back() == u'/') p.pop_back();
  return ::mkdir(plat::Utf16ToUtf8(p).c_str(), 0755) == 0;
}

// ---------------------------------------------------------------- mini-games

const WCHAR kProductKeyPath[] = u"SOFTWARE\\Varnholt\\Zephyrholms VGA";

bool GetPlugInExecutable(CWideString& nameInPathOut, const WCHAR* productKey) {
  CWideString keyPath(productKey);
  keyPath.AppendChar(u'\\');
  // The sub-key path is productKey, a backslash, then the incoming name; that name is afterwards
  // overwritten by the value read.
  keyPath.Append(nameInPathOut);
  CRegistryKey key(RegRoot::kLocalMachine, keyPath.c_str(), true);
  key.GetString(nameInPathOut, u"exe", u"");
  // An empty value means no executable is registered, so the file check is skipped.
  if (nameInPathOut.IsEmpty()) return false;
  return FileExists(nameInPathOut.c_str());
}

// --------------------------------------------------------------- identifiers


ZRESULT CreateTimeGuid(ZGuid* out) {
  if (!out) return Z_E_INVALIDARG;
  // The parts chosen at the first call, shared by the whole process.
  static std::mutex mu;
  // Initialised once under the mutex; after that, counter grows by one per call and wraps as a
  // uint32.
  static bool chosen = false;
  static uint32_t counter, tickPart, rand1, rand2;
  // The time is read outside the lock, so two calls can carry times in a different order than
  // their counters.
  uint64_t now = plat::SystemTimeAsFileTime();
  uint32_t count;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (!chosen) {
      counter = static_cast<uint32_t>(plat::Rand()) + 1;
      tickPart = plat::TickCount() * static_cast<uint32_t>(plat::Rand());
      rand1 = static_cast<uint32_t>(plat::Rand());
      rand2 = static_cast<uint32_t>(plat::Rand());
      chosen = true;
    } else {
      ++counter;
    }
    // Copied while still locked, so each call keeps the counter value it produced.
    count = counter;
  }
  uint8_t* b = out->bytes;
  plat::PutLe16(b + 0, static_cast<uint32_t>(now));
  plat::PutLe16(b + 2, static_cast<uint32_t>(now >> 16));
  plat::PutLe16(b + 4, static_cast<uint32_t>(now >> 32));
  plat::PutLe16(b + 6, (static_cast<uint32_t>(now >> 48) & 0xFFF0u) | 2u);
  plat::PutLe16(b + 8, count);
  plat::PutLe16(b + 10, tickPart);
  plat::PutLe16(b + 12, rand1);
  plat::PutLe16(b + 14, rand2);
  return Z_OK;
}

CWideString FormatGuid(const ZGuid& g) {
  const uint8_t* b = g.bytes;
  CWideString s;
  // The first group joins two little-endian halves: bytes 78 56 34 12 print as 12345678.
  s.Format(u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
           plat::Le16(b + 0) | plat::Le16(b + 2) << 16, plat::Le16(b + 4), plat::Le16(b + 6), b[8], b[9], b[10],
           b[11], b[12], b[13], b[14], b[15]);
  return s;
}

// --------------------------------------------------------- power and display

bool IsOnExternalPower() { return plat::IsOnExternalPower(); }

namespace {

// One row of the OEM table. kFamilies is scanned top to bottom and the first prefix match wins, so
// a prefix is only reachable if it comes before every shorter row that begins it.
struct FamilyRow {
  int family;
  const WCHAR* prefix;
};

// Searched in order; the first row whose prefix begins the OEM string wins.
const FamilyRow kFamilies[] = {
    {3, u"PW10"},
    {4, u"PH10"},
    {4, u"PM10"},
    {38, u"PH20"},
    {13, u"Pocket LOOX"},
    {13, u"FUJITSU SIEMENS Pocket LOOX"},
    {48, u"FUJITSU SIEMENS COMPUTERS Pocket LOOX 720"},
    {13, u"FUJITSU SIEMENS COMPUTERS Pocket LOOX"},
    {14, u"Pocket PC J712"},
    {51, u"Dell Axim X50"},
    {16, u"Dell Axim X5"},
    {17, u"Dell Axim X3"},
    {18, u"ASUS"},
    {9, u"TOSHIBA e75"},
    {10, u"Toshiba e31"},
    {11, u"TOSHIBA e80"},
    {49, u"TOSHIBA e40"},
    {15, u"PA3141E-1P03"},
    {12, u"TOSHIBA e"},
    {2, u"HP, Jornada"},
    {2, u"Jornada 565,, 11178, USEnglish, SAA"},
    {0, u"Compaq iPAQ H39"},
    {1, u"Compaq iPAQ H38"},
    {5, u"Compaq iPAQ H"},
    {6, u"CompaqCiPAQ H39"},
    {7, u"CompaqCiPAQ H38"},
    {8, u"CompaqCiPAQ H"},
    {50, u"hp iPAQ rz171"},
    {23, u"hp iPAQ h191"},
    {29, u"hp iPAQ h194"},
    {30, u"hp iPAQ h193"},
    {28, u"hp iPAQ h220"},
    {52, u"hp iPAQ hx241"},
    {28, u"hp iPAQ h221"},
    {54, u"hp iPAQ hx275"},
    {40, u"HP iPAQ rx37"},
    {31, u"hp iPAQ h415"},
    {25, u"hp iPAQ h435"},
    {46, u"HP iPAQ hx47"},
    {24, u"hp iPAQ h500"},
    {42, u"HP iPAQ h631"},
    {55, u"HP iPAQ h634"},
    {43, u"HP iPAQ h636"},
    {56, u"hp iPAQ hx211"},
    {58, u"hp iPAQ hw651"},
    {26, u"MIC, Mio 528"},
    {41, u"Mitac, Mio DigiWalker"},
    {41, u"Anubis - Typhoon"},
    {21, u"Mitac, Mio DigiWalker"},
    {22, u"ROVERPC, RoverBook"},
    {27, u"ViewSonic, PPC V3"},
    {27, u"ViewSonic, ViewPad35"},
    {33, u"MEDION, MDPPC100"},
    {32, u"NEC, SQUALE"},
    {34, u"Symbol"},
    {35, u"Acer n1"},
    {36, u"Acer n3"},
    {37, u"SP230"},
    {44, u"Hitachi SH-G1000"},
    {45, u"PPC4100"},
    {53, u"BenQ P50"},
    {57, u"SAMSUNG SPH-i730"},
};

// The OEM information string of a Linux machine: it names no device family.
const WCHAR kLinuxOemInfo[] = u"Linux";

}  // namespace

int GetDeviceFamilyForOem(const WCHAR* oemInfo) {
  if (!oemInfo) return -1;
  int family = -1;
  for (const FamilyRow& row : kFamilies) {
    size_t n = plat::WideLen(row.prefix);
    // The length check keeps the bounded, case-insensitive compare from reading past a short OEM
    // string.
    if (plat::WideLen(oemInfo) >= n && plat::WideNCmpNoCase(oemInfo, row.prefix, n) == 0) {
      family = row.family;
      break;
    }
  }
  // Family 18 is refined only when the registry key opens: its Name value then picks 20 or 47, and
  // any other name keeps 19.
  if (family == 18) {
    CRegistryKey key(RegRoot::kLocalMachine, u"Platform", true);
    if (key.IsOpen()) {
      family = 19;
      CWideString name;
      key.GetString(name, u"Name", nullptr);
      if (name == u"AD716")
        family = 20;
      else if (name == u"AD730")
        family = 47;
    }
  }
  return family;
}

int GetDeviceFamily() {
  // Computed from the fixed string "Linux", which no table row begins, so the result is -1.
  static const int family = GetDeviceFamilyForOem(kLinuxOemInfo);
  return family;
}

int SetBacklightLevel(int /*level*/, int, int, int) { return 0; }
