// Free helpers over the platform that the screen saver, the services host
// and the options program share: the class of the running system, program
// and window lookups, closing another program, control placement, time
// conversions and path helpers. Stateless apart from the caches named.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system/desktop.h"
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

// ---- windows on the desktop
// Through plat::DesktopWindows (the X11 desktop, platform/x11, or a test's
// own); a window is the window system's (plat::NativeWindow), its
// rectangle its outer edges. A window that is gone makes each call false.

// Looks every 50 ms for a window of the suite with the class and title
// (plat::FindWindow; empty matches any) whose process shows a window on the
// desktop, until one does (true, with the window and the window shown) or
// timeoutMs have passed, counted on GetTicks64 (false).
bool WaitForVisibleWindow(plat::DesktopWindows& desktop, const std::u16string& className,
                          const std::u16string& title, uint32_t timeoutMs,
                          plat::WindowHandle* window = nullptr, plat::NativeWindow* shown = nullptr);
// The window's rectangle in its parent's coordinates; false for a window
// without a parent (the root) or one that is gone.
bool GetWindowRectInParent(plat::DesktopWindows& desktop, plat::NativeWindow window,
                           AnchorRect& rect);
// Turns a rectangle on the screen into the window's own coordinates.
bool ScreenRectToClient(plat::DesktopWindows& desktop, plat::NativeWindow window,
                        AnchorRect& rect);
// AnchorControl on a window in its parent (the parent's size is the
// client size); true when it moved the window.
bool AnchorControl(plat::DesktopWindows& desktop, plat::NativeWindow window, uint32_t flags,
                   int left, int top, int rightMargin, int bottomMargin);
// The height of a list: 150 in the small screen's units.
int ListHeight();
// Moves the window to the rectangle's left, top and width, keeping its
// height (PlaceWindowKeepHeight) or with the list height
// (PlaceWindowListHeight); its place among its siblings stays.
bool PlaceWindowKeepHeight(plat::DesktopWindows& desktop, plat::NativeWindow window,
                           const AnchorRect& rect);
bool PlaceWindowListHeight(plat::DesktopWindows& desktop, plat::NativeWindow window,
                           const AnchorRect& rect);
// Keeps the window's place and width and gives it the list height.
bool SetListHeight(plat::DesktopWindows& desktop, plat::NativeWindow window);
// AnchorControl, then the list height.
bool AnchorListControl(plat::DesktopWindows& desktop, plat::NativeWindow window, uint32_t flags,
                       int left, int top, int rightMargin, int bottomMargin);
// Puts the window below every other window of its parent, without moving
// or activating it (on a managed desktop the window manager restacks its
// frame). Which window gets the focus is the window manager's business.
bool SendWindowToBack(plat::DesktopWindows& desktop, plat::NativeWindow window);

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

// Dates and times as the user's locale writes them (LC_TIME of the
// environment, read at each call): pictures are strftime's, the texts in
// the locale's character set (UTF-8 on a UTF-8 desktop). A time that is
// no valid date gives the empty text.
//
// The locale's picture of a date: short (its date format, "%m/%d/%y" in
// the C locale) or long (its date-and-time format without the time of day
// and the zone, with the whole weekday and month names: "%A %B %e %Y").
std::string DateFormatPicture(bool longDate);
// The picture without every conversion `token` ("%A") and the spaces,
// commas, points, colons, hyphens and slashes behind it.
std::string RemoveDateFormatToken(const std::string& picture, const std::string& token);
// The date in the locale's short or long form (the weekday from the date
// itself).
std::string FormatDate(const SystemTime& time, bool longDate);
// The long date without the weekday (its "%A", then its "%a").
std::string FormatLongDateWithoutWeekday(const SystemTime& time);
// The time of day in the locale's form, with or without the seconds (and
// what stands between the minutes and them).
std::string FormatTime(const SystemTime& time, bool withSeconds);
// The time in a picture of the caller's, in the locale.
std::string FormatSystemTime(const SystemTime& time, const std::string& picture);

// ---- texts

// Copies at most capacity - 1 characters of the text into the buffer and
// ends it with a zero; never cuts a character in half (a UTF-16 surrogate
// pair, a UTF-8 sequence). The number of characters copied; nothing is
// written without a buffer or with capacity 0.
size_t CopyStringToBuffer(std::u16string_view text, char16_t* buffer, size_t capacity);
size_t CopyStringToBuffer(std::string_view text, char* buffer, size_t capacity);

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
// Deletes the folder with everything in it: what is read-only is made
// writable first, a symbolic link is removed itself and never followed,
// and another file system mounted below is left alone (and so is the
// folder above it). True when the folder is gone; a path that is no folder
// (a file, a link to a folder) gives false and stays.
bool DeleteFolderTree(const std::string& path);
// The folder of the running program's file, ending in '/' (false, and
// empty, when the program's path cannot be read); read once. Not the
// writable folder of the suite's programs (suite/game_services.h).
bool GetProgramFolder(std::string& folder);
// The file name after the last '/' or '\\' (the whole path without one).
using plat::FileNameOfPath;

// ---- power-on password

// The registry key (below our registry's one root) that stands in for the
// current user's "ControlPanel\Owner".
extern const char16_t kOwnerKey[];
// True when "PowrPass" under kOwnerKey holds 1 to 1000 bytes whose first
// byte is not 0.
bool IsPowerOnPasswordSet();
