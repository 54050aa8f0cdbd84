// Free helpers over the platform that the screen saver, the services host
// and the options program share: the class of the running system, program
// and window lookups, closing another program, control placement, time
// conversions and path helpers. Stateless apart from the caches named.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/files.h"
#include "platform/system/named_event.h"
#include "platform/system/time.h"
#include "platform/system/window_registry.h"

// A system time broken down (year .. milliseconds), as the clock gives it.
using SystemTime = plat::LocalTime;

// ---- system and windows

// 0..4 from the system's version and platform type: below 3 gives 0; 3 gives
// 1 for "PocketPC", else 0; 4 gives 2 below minor version 21, else 3; 5 and
// above give 4.
int OsClassFor(int major, int minor, const char* platformType);
// Our system's class (a desktop of the newest kind: 4), computed once.
int GetOsClass();

// True for no window (so that a walk over a window list ends at its end)
// and for a window whose process is alive. Every window of our directory is
// a plain top-level window (no child, tool or top-most windows are listed).
bool IsPlainTopLevelWindow(const plat::WindowHandle* window);

// The program file of the process that owns the window ("" when the process
// is gone); the process id is stored through pid when given.
std::string GetModulePathOfWindow(const plat::WindowHandle& window, uint32_t* pid = nullptr);

// True when the window's process runs the program file (compared without
// regard to ASCII case).
bool IsWindowOfProgram(const plat::WindowHandle& window, const std::string& programPath);

// True while the window's process lives (the same process: the id and its
// start time match).
bool WindowExists(const plat::WindowHandle& window);

// Closes the program that owns the window. A window that is gone gives true,
// one of this process false. Polite: asks the program to end through its
// normal exit path (which saves; SIGTERM) and checks every period, at most
// three times, whether it ended; then asks once more (SIGHUP) and waits the
// same way; then ends it (SIGKILL). Result: the window is gone. A stop event
// that is set cuts the waits short (the program is then left as it is and
// the result is whether it is gone).
bool CloseProgramOfWindow(const plat::WindowHandle& window, bool polite,
                          plat::NamedEvent* stop = nullptr, uint32_t periodMs = 1700);

// 2 when the screen is wider than 400 pixels, else 1.
int ScreenScaleFor(int screenWidth);
// The scale of the suite's screen (480 pixels wide: 2), for layouts given
// in the small screen's units.
int GetScreenScale();

// ---- control placement

struct AnchorRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const AnchorRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

enum AnchorFlags : uint32_t {
  kAnchorLeft = 1,
  kAnchorTop = 2,
  kAnchorRight = 4,
  kAnchorBottom = 8,
  kAnchorKeepWidth = 16,
  kAnchorKeepHeight = 32,
};

// Where a control of the rectangle (in its parent's client coordinates)
// goes in a parent of the client size: flags 1/2 put the left/top edge at
// the given left/top, 4/8 the right/bottom edge at the margin from the
// parent's right/bottom; 16/32 keep the width/height (following the edge
// that flags 1 or 4, 2 or 8 placed). True when the rectangle changed.
bool AnchorControl(AnchorRect& rect, int clientWidth, int clientHeight, uint32_t flags, int left,
                   int top, int rightMargin, int bottomMargin);

// ---- time

// Hour, minute, second and milliseconds only, clamped to 23, 59, 59, 999.
void CopyTimeOfDay(SystemTime& dest, const SystemTime& source);
void CopyDate(SystemTime& dest, const SystemTime& source);
int32_t SecondsOfDay(const SystemTime& time);
// Hours not reduced modulo 24; milliseconds 0.
void SecondsToTimeOfDay(int32_t seconds, SystemTime& out);
// 100-ns units since 1601 of the broken-down time taken as UTC; false for a
// date that does not exist.
bool SystemTimeToFileTime(const SystemTime& time, uint64_t& fileTime);
bool FileTimeToSystemTime(uint64_t fileTime, SystemTime& out);
int64_t FileTimeDiffMs(uint64_t a, uint64_t b);
// a - b in ms (positive when a is later); 0 when either is no valid date.
int64_t SystemTimeDiffMs(const SystemTime& a, const SystemTime& b);
int64_t TimeOfDayDiffMs(const SystemTime& a, const SystemTime& b);
uint64_t AddMsToFileTime(uint64_t fileTime, int64_t ms);
bool AddMsToSystemTime(SystemTime& time, int64_t ms);
// The user's locale writes times on the 12-hour clock; cached.
bool IsTwelveHourClock();
void HourTo12(int hour, int& hour12, bool& morning);
int HourTo24(int hour12, bool morning);
bool SplitTwoDigits(int value, int& tens, int& ones);
// The digits of a time of day for a picker: the hour in 12-hour form with
// the morning flag when twelveHour (IsTwelveHourClock), else 0..23.
struct TimeDigits {
  int hourTens = 0, hourOnes = 0, minuteTens = 0, minuteOnes = 0, secondTens = 0, secondOnes = 0;
  bool morning = true;
};
TimeDigits TimeToDigits(const SystemTime& time, bool twelveHour);
// The millisecond tick count widened to 64 bits: a reading lower than the
// last one counts a wrap. Ticks64From is the same on given readings.
uint64_t GetTicks64();
uint64_t Ticks64From(uint32_t reading, uint32_t& last, uint32_t& wraps);
int32_t TimeToNumber(const SystemTime& time);
int32_t DateToNumber(const SystemTime& time);
// The reverse of the two, clamped into valid ranges.
void NumbersToSystemTime(int32_t date, int32_t time, SystemTime& out);
// Cuts a text that reaches the limit to limit - 3 characters and "...";
// true when it cut.
bool ShortenWithEllipsis(std::u16string& text, size_t limit);

// ---- paths and folders

enum PathKind { kPathAbsent = 0, kPathFile = 1, kPathFolder = 2 };
PathKind GetPathKind(const std::string& path);
// Creates the folder when nothing of that name exists; true when the path
// is a folder afterwards.
bool EnsureFolder(const std::string& path);
// Creates the folder with its missing parents.
bool CreateFolderPath(const std::string& path);
void AppendPathSeparator(std::string& path);
void RemovePathSeparator(std::string& path);
// Makes a read-only file writable for its owner.
bool ClearReadOnlyAttribute(const std::string& path);
// The file name after the last '/' or '\\' (the whole path without one).
using plat::FileNameOfPath;

// ---- power-on password

// The registry key (below our registry's one root) that stands in for the
// current user's "ControlPanel\Owner".
extern const char16_t kOwnerKey[];
// True when "PowrPass" under kOwnerKey holds 1 to 1000 bytes whose first
// byte is not 0.
bool IsPowerOnPasswordSet();
