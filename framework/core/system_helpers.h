// Small free functions the games use around the framework: point geometry,
// the user's clock style, file and folder helpers, the lookup of a
// mini-game's program in the registry, identifiers made from the time and
// random numbers, the power source, the device family and the backlight.
#pragma once

#include <cstdint>

#include "framework/core/pointer_array.h"
#include "framework/core/wide_string.h"
#include "platform/system/types.h"

// ---- geometry
// out := (x cos a - y sin a, y cos a + x sin a), each truncated toward zero.
void RotatePoint(ZPoint& out, int x, int y, double angle);
double GetDistance(const ZPoint& a, const ZPoint& b);
int GetSquaredDistance(const ZPoint& a, const ZPoint& b);
int Square(int n);

// ---- locale
// True when the user's locale writes times on the 24-hour clock; read once
// and kept for the life of the process.
bool Is24HourClock();

// ---- files
// True when the file opens for reading: a regular file (plat::ReadOnlyFile;
// folders, FIFOs and devices do not count).
bool FileExists(const WCHAR* path);
// Appends the path separator '/' unless the path ends with one (an empty
// path gets one).
void AddTrailingBackslash(CWideString& path);
// Creates the folder (its parent must exist), first removing one trailing
// '/' from paths longer than 2 characters. True when it was created.
// securityAttributes is ignored.
bool CreateFolder(const WCHAR* path, const void* securityAttributes = nullptr);

// ---- mini-games
// The product key every mini-game's sub-key hangs under.
extern const WCHAR kProductKeyPath[];  // u"SOFTWARE\\Varnholt\\Zephyrholms VGA"
// In: the name of a mini-game's sub-key of the product key (the island's,
// or a program's own); out: the value `exe` of that sub-key (the sub-key is
// created when missing and an absent `exe` is written as ""). True when the
// path is not empty and the file exists.
bool GetPlugInExecutable(CWideString& nameInPathOut, const WCHAR* productKey = kProductKeyPath);

// ---- identifiers
// A 16-byte identifier; each 16-bit group is stored little-endian.
struct ZGuid {
  uint8_t bytes[16];
};
// Fills the identifier from the system time and the process's random
// numbers: bytes 0-5 the low 48 bits of the system time (100-ns units since
// 1601), 6-7 its top 16 bits with the lowest four bits replaced by 2, 8-9 a
// per-process counter (Rand() + 1 at the first call, one more at every
// call), 10-11 tick count x Rand(), 12-13 and 14-15 Rand(), the last three
// chosen at the first call of the process. Z_OK.
ZRESULT CreateTimeGuid(ZGuid* out);
// The identifier in registry format, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}":
// bytes 0-3, 4-5 and 6-7 read as little-endian numbers, then bytes 8-15 in
// order, upper-case hex.
CWideString FormatGuid(const ZGuid& guid);

// ---- power and display
// True when the machine runs on external power (or has no battery).
bool IsOnExternalPower();
// The device family, 0..58, or -1 for an unrecognised device (every Linux
// machine). Computed once and kept for the process.
int GetDeviceFamily();
// The family that an OEM information string names (the first row of the
// family table whose prefix begins the string, ignoring ASCII case; family
// 18 is refined through the registry key "Platform"), or -1.
int GetDeviceFamilyForOem(const WCHAR* oemInfo);
// Sets the display backlight through the device family's interface. No
// family has one on Linux: nothing is touched and the result is 0.
int SetBacklightLevel(int level, int reserved1 = 0, int reserved2 = 0, int reserved3 = 0);
