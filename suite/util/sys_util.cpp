/*
 * System helpers for the suite on a POSIX system, in groups. Windows are process handles, and
 * their programs are closed by signals; controls are placed by anchor flags through a desktop
 * interface. SystemTime converts to and from 100-nanosecond file-time counts via timegm and
 * gmtime_r, and locale-aware dates and times come from strftime pictures read with nl_langinfo and
 * then edited piece by piece. The rest are character-preserving buffer copies and folder creation,
 * inspection and deletion. Several results are computed once into function statics, and GetTicks64
 * keeps its wrap count in statics shared by all callers.
 */
#include "suite/util/sys_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/kit/display.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/thread.h"

// ---- system and windows

int OsClassFor(int major, int minor, const char* platformType) {
  // Classes run from 0 to 4: major below 3 gives 0, and major 3 gives 1 only for the named
  // platform type, else 0. Major 4 gives 2 below minor 21 and 3 from it, so (4, 20) is 2 and (4,
  // 21) is 3; major 5 and above give 4.
  if (major < 3) return 0;
  if (major == 3) return platformType && std::strcmp(platformType, "PocketPC") == 0 ? 1 : 0;
  if (major == 4) return minor < 21 ? 2 : 3;
  return 4;
}

int GetOsClass() {
  // The fixed arguments (5, 0) make this 4 on every call; the static evaluates it once.
  static const int osClass = OsClassFor(5, 0, "Linux");
  return osClass;
}

bool IsPlainTopLevelWindow(const plat::WindowHandle* window) {
  // A null handle counts as plain; otherwise the window must still exist.
  return !window || WindowExists(*window);
}

std::string GetModulePathOfWindow(const plat::WindowHandle& window, uint32_t* pid) {
  // The pid is reported even when the window has gone and the path comes back empty.
  if (pid) *pid = window.pid;
  if (!WindowExists(window)) return std::string();
  return plat::ProgramPathOfProcess(window.pid);
}

bool IsWindowOfProgram(const plat::WindowHandle& window, const std::string& programPath) {
  const std::string path = GetModulePathOfWindow(window);
  // Paths must have equal length and match with ASCII letters folded to lower case; an empty path,
  // such as that of a gone window, never matches.
  if (path.empty() || path.size() != programPath.size()) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(path[i]) != lower(programPath[i])) return false;
  }
  return true;
}

bool WindowExists(const plat::WindowHandle& window) {
  // A window is its pid plus, when recorded, the process start time, so a pid reused by a later
  // process no longer matches; a startTime of 0 skips that check.
  if (window.pid == 0 || !plat::ProcessAlive(window.pid)) return false;
  return window.startTime == 0 || plat::ProcessStartTime(window.pid) == window.startTime;
}

namespace {

// Waits up to three periods for the window to go; false when it stays or
// the stop event is set.
bool WaitForWindowGone(const plat::WindowHandle& window, plat::NamedEvent* stop,
                       uint32_t periodMs, bool& stopped) {
  // Each of the three rounds waits one period, either on the stop event or by sleeping, and then
  // checks the window. A wait result of 0 is taken as the stop event firing, and the answer is
  // then whether the window has gone by that moment.
  for (int i = 0; i < 3; ++i) {
    if (stop) {
      if (plat::WaitForAnyEvent({stop}, periodMs) == 0) {
        stopped = true;
        return !WindowExists(window);
      }
    } else {
      plat::Sleep(periodMs);
    }
    if (!WindowExists(window)) return true;
  }
  return false;
}

}  // namespace

bool CloseProgramOfWindow(const plat::WindowHandle& window, bool polite, plat::NamedEvent* stop,
                          uint32_t periodMs) {
  // A window already gone counts as closed, and the calling process is never signalled.
  if (!WindowExists(window)) return true;
  if (window.pid == plat::CurrentProcessId()) return false;
  const pid_t pid = static_cast<pid_t>(window.pid);
  if (polite) {
    bool stopped = false;
    // The polite path sends SIGTERM, then SIGHUP, each followed by up to three periods of waiting;
    // a stop event that fires while the window stays ends the attempt with false, before SIGKILL
    // is reached.
    for (int sig : {SIGTERM, SIGHUP}) {
      ::kill(pid, sig);
      if (WaitForWindowGone(window, stop, periodMs, stopped)) return true;
      if (stopped) return false;
    }
  }
  // Last comes SIGKILL, followed by up to 100 checks 10 ms apart, about one second, for the
  // process to disappear.
  if (WindowExists(window)) ::kill(pid, SIGKILL);
  for (int i = 0; i < 100 && WindowExists(window); ++i) plat::Sleep(10);
  return !WindowExists(window);
}

// Widths above 400 give scale 2 and the rest 1: 480 gives 2, and 240 gives 1.
int ScreenScaleFor(int screenWidth) { return screenWidth > 400 ? 2 : 1; }

int GetScreenScale() {
  static const int scale = ScreenScaleFor(plat::kScreenWidth);
  return scale;
}

// ---- control placement

bool AnchorControl(AnchorRect& rect, int clientWidth, int clientHeight, uint32_t flags, int left,
                   int top, int rightMargin, int bottomMargin) {
  // Each flagged edge is set from the arguments: left and top directly, right and bottom as client
  // size minus margin. The keep flags then rebuild the opposite edge from the old size, with left
  // or top taking precedence. Example: old {10,10,110,40}, client width 300, flags right and keep
  // width, rightMargin 20 give right 280 and left 180.
  const AnchorRect old = rect;
  AnchorRect r = rect;
  if (flags & kAnchorLeft) r.left = left;
  if (flags & kAnchorTop) r.top = top;
  if (flags & kAnchorRight) r.right = clientWidth - rightMargin;
  if (flags & kAnchorBottom) r.bottom = clientHeight - bottomMargin;
  const int width = old.right - old.left;
  const int height = old.bottom - old.top;
  if (flags & kAnchorKeepWidth) {
    if (flags & kAnchorLeft)
      r.right = r.left + width;
    else if (flags & kAnchorRight)
      r.left = r.right - width;
  }
  if (flags & kAnchorKeepHeight) {
    if (flags & kAnchorTop)
      r.bottom = r.top + height;
    else if (flags & kAnchorBottom)
      r.top = r.bottom - height;
  }
  // An unchanged rectangle gives false and leaves rect as it was, so callers can skip the move.
  if (r == old) return false;
  rect = r;
  return true;
}

// ---- windows on the desktop

bool WaitForVisibleWindow(plat::DesktopWindows& desktop, const std::u16string& className,
                          const std::u16string& title, uint32_t timeoutMs,
                          plat::WindowHandle* window, plat::NativeWindow* shown) {
  // Polls every 50 ms until a matching window's process has a shown native window; a window that
  // exists but is not yet shown keeps the loop going. Elapsed time is measured with GetTicks64,
  // and a timeout of 0 allows a single attempt.
  const uint64_t start = GetTicks64();
  for (;;) {
    plat::WindowHandle found;
    if (plat::FindWindow(className, title, &found)) {
      const plat::NativeWindow native = desktop.ShownWindowOfProcess(found.pid);
      if (native != 0) {
        if (window) *window = found;
        if (shown) *shown = native;
        return true;
      }
    }
    if (GetTicks64() - start >= timeoutMs) return false;
    plat::Sleep(50);
  }
}

namespace {

AnchorRect ToAnchorRect(const plat::ScreenRect& r) {
  return AnchorRect{r.x, r.y, r.x + r.width, r.y + r.height};
}

plat::ScreenRect ToScreenRect(const AnchorRect& r) {
  return plat::ScreenRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace

bool GetWindowRectInParent(plat::DesktopWindows& desktop, plat::NativeWindow window,
                           AnchorRect& rect) {
  plat::ScreenRect r;
  // A window without a parent, or one whose rectangle cannot be read, fails.
  if (desktop.ParentOf(window) == 0 || !desktop.RectOf(window, r)) return false;
  rect = ToAnchorRect(r);
  return true;
}

bool ScreenRectToClient(plat::DesktopWindows& desktop, plat::NativeWindow window,
                        AnchorRect& rect) {
  int x = 0, y = 0;
  if (!desktop.ScreenOriginOf(window, x, y)) return false;
  // Each edge is shifted by the window's screen origin, so an origin of (100, 50) turns left 120
  // into 20 and top 60 into 10.
  rect = AnchorRect{rect.left - x, rect.top - y, rect.right - x, rect.bottom - y};
  return true;
}

bool AnchorControl(plat::DesktopWindows& desktop, plat::NativeWindow window, uint32_t flags,
                   int left, int top, int rightMargin, int bottomMargin) {
  AnchorRect rect;
  plat::ScreenRect parent;
  // The parent's width and height serve as the client size for the anchoring.
  if (!GetWindowRectInParent(desktop, window, rect) || !desktop.RectOf(desktop.ParentOf(window), parent))
    return false;
  if (!AnchorControl(rect, parent.width, parent.height, flags, left, top, rightMargin, bottomMargin))
    return false;
  // The window is moved only when anchoring changed the rectangle; no change gives false.
  return desktop.MoveWindow(window, ToScreenRect(rect));
}

// 150 at scale 1 and 300 at scale 2.
int ListHeight() { return 150 * GetScreenScale(); }

namespace {

// Moves the window to the rectangle's left, top and width at the height.
bool PlaceWindow(plat::DesktopWindows& desktop, plat::NativeWindow window, const AnchorRect& rect,
                 int height) {
  return desktop.MoveWindow(window, plat::ScreenRect{rect.left, rect.top, rect.right - rect.left, height});
}

}  // namespace

bool PlaceWindowKeepHeight(plat::DesktopWindows& desktop, plat::NativeWindow window,
                           const AnchorRect& rect) {
  plat::ScreenRect now;
  // The current height is read first, so only the position and width change.
  return desktop.RectOf(window, now) && PlaceWindow(desktop, window, rect, now.height);
}

bool PlaceWindowListHeight(plat::DesktopWindows& desktop, plat::NativeWindow window,
                           const AnchorRect& rect) {
  return PlaceWindow(desktop, window, rect, ListHeight());
}

bool SetListHeight(plat::DesktopWindows& desktop, plat::NativeWindow window) {
  plat::ScreenRect now;
  return desktop.RectOf(window, now) && PlaceWindow(desktop, window, ToAnchorRect(now), ListHeight());
}

bool AnchorListControl(plat::DesktopWindows& desktop, plat::NativeWindow window, uint32_t flags,
                       int left, int top, int rightMargin, int bottomMargin) {
  // Anchoring runs first and its result is kept; the list height is applied in any case, and true
  // needs both the move and the height change.
  const bool moved = AnchorControl(desktop, window, flags, left, top, rightMargin, bottomMargin);
  return SetListHeight(desktop, window) && moved;
}

bool SendWindowToBack(plat::DesktopWindows& desktop, plat::NativeWindow window) {
  return desktop.LowerWindow(window);
}

// ---- time

namespace {

template <typename T>
T Clamp(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void CopyTimeOfDay(SystemTime& dest, const SystemTime& source) {
  // Each field is clamped into its range, so hour 25 becomes 23; the date fields of dest stay as
  // they were.
  dest.hour = Clamp<uint16_t>(source.hour, 0, 23);
  dest.minute = Clamp<uint16_t>(source.minute, 0, 59);
  dest.second = Clamp<uint16_t>(source.second, 0, 59);
  dest.milliseconds = Clamp<uint16_t>(source.milliseconds, 0, 999);
}

void CopyDate(SystemTime& dest, const SystemTime& source) {
  dest.year = source.year;
  dest.month = source.month;
  dest.day = source.day;
  dest.dayOfWeek = source.dayOfWeek;
}

// Example: 1:02:03 gives 3723; milliseconds are ignored.
int32_t SecondsOfDay(const SystemTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

void SecondsToTimeOfDay(int32_t seconds, SystemTime& out) {
  // The inverse of SecondsOfDay: 3723 gives 1:02:03, with milliseconds set to 0.
  out.hour = static_cast<uint16_t>(seconds / 3600);
  out.minute = static_cast<uint16_t>((seconds / 60) % 60);
  out.second = static_cast<uint16_t>(seconds % 60);
  out.milliseconds = 0;
}

bool SystemTimeToFileTime(const SystemTime& t, uint64_t& fileTime) {
  // Fields are checked for range first; years before 1601 are refused.
  if (t.year < 1601 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 ||
      t.minute > 59 || t.second > 59 || t.milliseconds > 999)
    return false;
  std::tm tm = plat::ToTm(t);
  const time_t secs = ::timegm(&tm);
  // timegm normalises an impossible day, turning 31 April into 1 May, so a changed tm_mday shows
  // the date did not exist.
  if (tm.tm_mday != t.day) return false;  // 31 April and the like
  // Seconds since the Unix epoch become milliseconds, then 100 ns units (×10000), and the epoch
  // offset is added.
  fileTime = static_cast<uint64_t>(
      (static_cast<int64_t>(secs) * 1000 + t.milliseconds) * 10000 +
      static_cast<int64_t>(plat::kFileTimeUnixEpoch));
  return true;
}

bool FileTimeToSystemTime(uint64_t fileTime, SystemTime& out) {
  // Integer division truncates toward zero, so before the Unix epoch ms is negative.
  const int64_t ms =
      (static_cast<int64_t>(fileTime) - static_cast<int64_t>(plat::kFileTimeUnixEpoch)) / 10000;
  int64_t secs = ms / 1000;
  int64_t rest = ms % 1000;
  // A negative remainder borrows one second: ms −1500 gives secs −1 and rest −500, corrected to
  // secs −2 and rest 500.
  if (rest < 0) {
    rest += 1000;
    --secs;
  }
  const time_t t = static_cast<time_t>(secs);
  std::tm tm{};
  if (!::gmtime_r(&t, &tm)) return false;
  out.year = static_cast<uint16_t>(tm.tm_year + 1900);
  out.month = static_cast<uint16_t>(tm.tm_mon + 1);
  out.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  out.day = static_cast<uint16_t>(tm.tm_mday);
  out.hour = static_cast<uint16_t>(tm.tm_hour);
  out.minute = static_cast<uint16_t>(tm.tm_min);
  out.second = static_cast<uint16_t>(tm.tm_sec);
  out.milliseconds = static_cast<uint16_t>(rest);
  return true;
}

int64_t FileTimeDiffMs(uint64_t a, uint64_t b) {
  // The unsigned difference read as signed gives a negative result when a is earlier; dividing the
  // 100 ns units by 10000 gives milliseconds.
  return static_cast<int64_t>(a - b) / 10000;
}

int64_t SystemTimeDiffMs(const SystemTime& a, const SystemTime& b) {
  uint64_t fa = 0, fb = 0;
  // An invalid time on either side gives 0, the same result as equal times.
  if (!SystemTimeToFileTime(a, fa) || !SystemTimeToFileTime(b, fb)) return 0;
  return FileTimeDiffMs(fa, fb);
}

int64_t TimeOfDayDiffMs(const SystemTime& a, const SystemTime& b) {
  // Only the time fields are compared, and the result may be negative: 10:00:00.000 minus
  // 09:59:59.500 is 500.
  return ((static_cast<int64_t>(a.hour - b.hour) * 60 + (a.minute - b.minute)) * 60 +
          (a.second - b.second)) *
             1000 +
         (a.milliseconds - b.milliseconds);
}

uint64_t AddMsToFileTime(uint64_t fileTime, int64_t ms) {
  // A negative ms wraps through unsigned arithmetic and so subtracts.
  return fileTime + static_cast<uint64_t>(ms * 10000);
}

bool AddMsToSystemTime(SystemTime& time, int64_t ms) {
  uint64_t ft = 0;
  // The round trip through file time normalises the fields and sets dayOfWeek; invalid dates fail.
  return SystemTimeToFileTime(time, ft) && FileTimeToSystemTime(AddMsToFileTime(ft, ms), time);
}

bool IsTwelveHourClock() {
  // Read from the platform once; later locale changes are not seen.
  static const bool twelve = !plat::Is24HourClock();
  return twelve;
}

void HourTo12(int hour, int& hour12, bool& morning) {
  // The hour is reduced into 0–23 first, so −1 becomes 23. Then 0 gives 12 morning, 12 gives 12
  // afternoon, and 13 gives 1 afternoon.
  hour = ((hour % 24) + 24) % 24;
  morning = hour < 12;
  hour12 = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
}

int HourTo24(int hour12, bool morning) {
  // Any hour maps into 1–12 (13 to 1, 0 to 12). In the morning 12 gives 0; in the afternoon 12
  // stays 12 and 5 gives 17.
  hour12 = ((hour12 - 1) % 12 + 12) % 12 + 1;  // into 1..12
  if (morning) return hour12 == 12 ? 0 : hour12;
  return hour12 == 12 ? 12 : hour12 + 12;
}

bool SplitTwoDigits(int value, int& tens, int& ones) {
  // Only 0–99 splits; anything else fails and leaves tens and ones untouched.
  if (value < 0 || value > 99) return false;
  tens = value / 10;
  ones = value % 10;
  return true;
}

TimeDigits TimeToDigits(const SystemTime& t, bool twelveHour) {
  TimeDigits d;
  int hour = t.hour;
  if (twelveHour)
    HourTo12(t.hour, hour, d.morning);
  else
    d.morning = t.hour < 12;
  // The modulo keeps each value within 0–99, so these splits cannot fail. The morning flag is set
  // in the 24-hour form too.
  SplitTwoDigits(hour % 100, d.hourTens, d.hourOnes);
  SplitTwoDigits(t.minute % 100, d.minuteTens, d.minuteOnes);
  SplitTwoDigits(t.second % 100, d.secondTens, d.secondOnes);
  return d;
}

uint64_t Ticks64From(uint32_t reading, uint32_t& last, uint32_t& wraps) {
  // A reading below the last is counted as one wrap of the 32-bit counter. Example: last
  // 0xFFFFFFF0, then reading 5, gives wraps 1 and result 0x100000005. A wrap is missed if calls
  // are more than one full counter period apart.
  if (reading < last) ++wraps;
  last = reading;
  return (static_cast<uint64_t>(wraps) << 32) | reading;
}

uint64_t GetTicks64() {
  // The statics are shared by every caller of GetTicks64.
  static uint32_t last = 0, wraps = 0;
  return Ticks64From(plat::TickCount(), last, wraps);
}

// 13:05:09 gives 130509; dates pack the same way as year, month, day.
int32_t TimeToNumber(const SystemTime& t) { return t.hour * 10000 + t.minute * 100 + t.second; }
int32_t DateToNumber(const SystemTime& t) { return t.year * 10000 + t.month * 100 + t.day; }

void NumbersToSystemTime(int32_t date, int32_t time, SystemTime& out) {
  int year = date / 10000;
  // The year is clamped so that below 1901 gives 1900 and above 9998 gives 9999. Month and day are
  // clamped without regard to month length, milliseconds become 0, and dayOfWeek is left
  // untouched.
  out.year = static_cast<uint16_t>(year < 1901 ? 1900 : (year > 9998 ? 9999 : year));
  out.month = static_cast<uint16_t>(Clamp(date / 100 % 100, 1, 12));
  out.day = static_cast<uint16_t>(Clamp(date % 100, 1, 31));
  out.hour = static_cast<uint16_t>(Clamp(time / 10000, 0, 23));
  out.minute = static_cast<uint16_t>(Clamp(time / 100 % 100, 0, 59));
  out.second = static_cast<uint16_t>(Clamp(time % 100, 0, 59));
  out.milliseconds = 0;
}

bool ShortenWithEllipsis(std::u16string& text, size_t limit) {
  // Text shorter than the limit is untouched; otherwise it is cut to limit − 3 units and "...". A
  // 12-unit text at limit 10 keeps 7 units plus the dots. A limit below 3 leaves no room, so the
  // text is left alone.
  if (limit < 3 || text.size() < limit) return false;
  text = text.substr(0, limit - 3) + u"...";
  return true;
}

// ---- dates and times in the user's locale

namespace {

// The user's LC_TIME, for one call.
class UserTimeLocale {
 public:
  // The empty name takes LC_TIME from the environment, with "C" as fallback. If both fail, loc_
  // stays null and Info and FormatIn return empty strings.
  UserTimeLocale() : loc_(newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0))) {
    if (loc_ == static_cast<locale_t>(0)) loc_ = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  }
  ~UserTimeLocale() {
    if (loc_ != static_cast<locale_t>(0)) freelocale(loc_);
  }
  UserTimeLocale(const UserTimeLocale&) = delete;
  UserTimeLocale& operator=(const UserTimeLocale&) = delete;
  std::string Info(nl_item item) const {
    if (loc_ == static_cast<locale_t>(0)) return std::string();
    const char* text = nl_langinfo_l(item, loc_);
    return text ? text : "";
  }
  locale_t get() const { return loc_; }

 private:
  locale_t loc_;
};

// The pieces of a strftime picture: each conversion ("%A", "%-d", "%%")
// whole, each other character alone.
std::vector<std::string> PicturePieces(const std::string& picture) {
  std::vector<std::string> pieces;
  // Example: "%-d.%m" splits into "%-d", "." and "%m". A lone trailing '%' stays a piece of its
  // own.
  for (size_t i = 0; i < picture.size();) {
    size_t end = i + 1;
    if (picture[i] == '%') {
      // Flags, width and the E or O modifier, then the conversion letter.
      while (end < picture.size() && std::strchr("_-0^#123456789EO", picture[end])) ++end;
      if (end < picture.size()) ++end;
    }
    pieces.push_back(picture.substr(i, end - i));
    i = end;
  }
  return pieces;
}

bool IsDateSeparator(const std::string& piece) {
  // Only single-character pieces can be separators, so a conversion never counts as one.
  return piece.size() == 1 && std::strchr(" ,.:-/", piece[0]) != nullptr;
}

// The picture with the conversions replaced as the map says.
std::string ReplaceConversions(const std::string& picture,
                               const std::vector<std::pair<std::string, std::string>>& map) {
  std::string out;
  for (const std::string& piece : PicturePieces(picture)) {
    std::string replaced = piece;
    // When several entries match, the last one wins.
    for (const auto& [from, to] : map)
      if (piece == from) replaced = to;
    out += replaced;
  }
  return out;
}

// The time with its weekday taken from its date; false for no valid date.
bool WithWeekday(const SystemTime& time, std::tm& tm) {
  SystemTime t = time;
  // Adding 0 ms round-trips through file time, which fills in the weekday and refuses dates that
  // do not exist.
  if (!AddMsToSystemTime(t, 0)) return false;
  tm = plat::ToTm(t);
  return true;
}

std::string FormatIn(const UserTimeLocale& locale, const SystemTime& time,
                     const std::string& picture) {
  std::tm tm{};
  if (picture.empty() || locale.get() == static_cast<locale_t>(0) || !WithWeekday(time, tm))
    return std::string();
  // A longer picture needs a longer buffer; strftime gives 0 when it is too
  // short (or the text empty).
  for (size_t size = 256; size <= 65536; size *= 4) {
    std::string out(size, '\0');
    const size_t n = strftime_l(&out[0], size, picture.c_str(), &tm, locale.get());
    if (n > 0) {
      out.resize(n);
      return out;
    }
  }
  return std::string();
}

// The time-of-day and zone conversions of a date-and-time picture.
const char* const kTimeOfDayConversions[] = {"%H", "%I", "%k", "%l", "%M", "%S", "%p", "%P",
                                             "%r", "%R", "%T", "%X", "%Z", "%z", "%s"};

}  // namespace

// Every piece equal to the token goes, together with the separators directly after it. Removing
// "%A" from "%A, %d %B" leaves "%d %B".
std::string RemoveDateFormatToken(const std::string& picture, const std::string& token) {
  std::string out;
  const std::vector<std::string> pieces = PicturePieces(picture);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i] != token) {
      out += pieces[i];
      continue;
    }
    while (i + 1 < pieces.size() && IsDateSeparator(pieces[i + 1])) ++i;
  }
  return out;
}

std::string DateFormatPicture(bool longDate) {
  const UserTimeLocale locale;
  if (!longDate) return locale.Info(D_FMT);
  // The date-and-time picture loses its time and zone conversions and then its trailing
  // separators, with a fixed picture if nothing is left. Abbreviated weekday and month become full
  // ones.
  std::string picture = locale.Info(_DATE_FMT);
  for (const char* token : kTimeOfDayConversions) picture = RemoveDateFormatToken(picture, token);
  while (!picture.empty() && IsDateSeparator(std::string(1, picture.back()))) picture.pop_back();
  if (picture.empty()) picture = "%a %b %e %Y";
  return ReplaceConversions(picture, {{"%a", "%A"}, {"%b", "%B"}, {"%h", "%B"}});
}

std::string FormatSystemTime(const SystemTime& time, const std::string& picture) {
  return FormatIn(UserTimeLocale(), time, picture);
}

std::string FormatDate(const SystemTime& time, bool longDate) {
  return FormatSystemTime(time, DateFormatPicture(longDate));
}

std::string FormatLongDateWithoutWeekday(const SystemTime& time) {
  std::string picture = RemoveDateFormatToken(DateFormatPicture(true), "%A");
  return FormatSystemTime(time, RemoveDateFormatToken(picture, "%a"));
}

std::string FormatTime(const SystemTime& time, bool withSeconds) {
  const UserTimeLocale locale;
  // Composite conversions are spelled out first so that %S is a piece of its own; %r takes the
  // locale's AM/PM picture.
  std::string picture = locale.Info(T_FMT);
  // The composite conversions spelled out, so that the seconds can go.
  picture = ReplaceConversions(
      picture, {{"%r", locale.Info(T_FMT_AMPM)}, {"%T", "%H:%M:%S"}, {"%X", "%H:%M:%S"}});
  if (!withSeconds) {
    // The seconds go with what stands between the minutes and them.
    std::vector<std::string> pieces = PicturePieces(picture);
    picture.clear();
    // Dropping %S also trims the separators already written before it: "%H:%M:%S" becomes "%H:%M",
    // and "%I:%M:%S %p" becomes "%I:%M %p".
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i] == "%S") {
        while (!picture.empty() && IsDateSeparator(std::string(1, picture.back()))) picture.pop_back();
        continue;
      }
      picture += pieces[i];
    }
  }
  return FormatIn(locale, time, picture);
}

// ---- texts

namespace {

// How many of the first `limit` characters can be copied without cutting
// one in half: a UTF-16 high surrogate or the start of a UTF-8 sequence
// whose rest lies beyond the limit is left out.
size_t WholeCharacters(std::u16string_view text, size_t limit) {
  // If the last kept unit is a high surrogate whose pair lies past the limit, it is dropped too.
  if (limit < text.size() && limit > 0 && text[limit - 1] >= 0xD800 && text[limit - 1] <= 0xDBFF)
    return limit - 1;
  return limit;
}

size_t WholeCharacters(std::string_view text, size_t limit) {
  // If the byte at the limit is a continuation byte, the cut moves back to its lead byte. For 61
  // C3 A9 at limit 2, A9 continues, so the result is 1 and only "a" is copied.
  if (limit >= text.size()) return limit;
  // Back to the start of the sequence that the limit cuts.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

template <typename Char>
size_t CopyToBuffer(std::basic_string_view<Char> text, Char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  // One place is kept for the terminator: capacity 4 with "hello" copies "hel". A null buffer or
  // capacity 0 copies nothing.
  const size_t n = WholeCharacters(text, std::min(text.size(), capacity - 1));
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
  buffer[n] = 0;
  return n;
}

}  // namespace

size_t CopyStringToBuffer(std::u16string_view text, char16_t* buffer, size_t capacity) {
  return CopyToBuffer(text, buffer, capacity);
}

size_t CopyStringToBuffer(std::string_view text, char* buffer, size_t capacity) {
  return CopyToBuffer(text, buffer, capacity);
}

// ---- paths and folders

PathKind GetPathKind(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a folder reports a folder; an empty path is absent.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return kPathAbsent;
  return S_ISDIR(st.st_mode) ? kPathFolder : kPathFile;
}

bool EnsureFolder(const std::string& path) {
  // The result of mkdir is not what is checked but a second look, so a folder made meanwhile by
  // anyone counts, while a file in the way gives false.
  if (GetPathKind(path) == kPathAbsent) ::mkdir(path.c_str(), 0755);
  return GetPathKind(path) == kPathFolder;
}

bool CreateFolderPath(const std::string& path) { return plat::CreateDirectories(path); }

void AppendPathSeparator(std::string& path) {
  // Either slash counts as a separator; '/' is the one added.
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path.push_back('/');
}

void RemovePathSeparator(std::string& path) {
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
}

bool ClearReadOnlyAttribute(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // Only the owner's write bit is looked at and added.
  if (st.st_mode & S_IWUSR) return true;
  return ::chmod(path.c_str(), st.st_mode | S_IWUSR) == 0;
}

namespace {

// Empties the open folder `dir` (on the device `device`), then leaves it
// to the caller to remove; false when something stays. Deeper than `depth`
// folders it gives up.
bool EmptyFolder(int dir, dev_t device, int depth) {
  // The duplicate is given to the listing, so closedir leaves the caller's dir open. All names are
  // read before anything is removed.
  DIR* listing = ::fdopendir(::dup(dir));
  if (!listing) return false;
  bool all = true;
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(listing))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  ::closedir(listing);
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that vanished in the meantime is not a failure.
      all = all && errno == ENOENT;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      // A file, a link (never followed) or anything else: the folder's
      // write permission is what counts, and the caller gave it.
      all = (::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) && all;
      continue;
    }
    // The walk stays on one device and within the depth; whatever is skipped leaves the result
    // false.
    if (st.st_dev != device || depth == 0) {
      all = false;  // another file system, or too deep: left alone
      continue;
    }
    // A read-only folder cannot be emptied: make it writable and open.
    if ((st.st_mode & (S_IRWXU)) != S_IRWXU) ::fchmodat(dir, name.c_str(), st.st_mode | S_IRWXU, 0);
    // O_NOFOLLOW refuses a link put in place of the folder since the fstatat.
    const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      all = false;
      continue;
    }
    const bool emptied = EmptyFolder(sub, device, depth - 1);
    ::close(sub);
    // A subfolder is removed only once it is emptied, and every failure so far is kept in all.
    all = emptied && ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 && all;
  }
  return all;
}

}  // namespace

bool DeleteFolderTree(const std::string& path) {
  struct stat st {};
  // lstat refuses a link even if it points to a folder; the top folder is then made writable and
  // entered.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if ((st.st_mode & S_IRWXU) != S_IRWXU) ::chmod(path.c_str(), st.st_mode | S_IRWXU);
  const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  // The depth of 256 limits how many folder levels the removal descends.
  const bool emptied = EmptyFolder(dir, st.st_dev, 256);
  ::close(dir);
  return emptied && ::rmdir(path.c_str()) == 0;
}

bool GetProgramFolder(std::string& folder) {
  // The executable's folder with its trailing '/', computed once; a path without '/' gives an
  // empty result and false.
  static const std::string cached = [] {
    const std::string exe = plat::OwnExecutablePath();
    const size_t cut = exe.rfind('/');
    return cut == std::string::npos ? std::string() : exe.substr(0, cut + 1);
  }();
  folder = cached;
  return !folder.empty();
}

// ---- power-on password

const char16_t kOwnerKey[] = u"HKEY_CURRENT_USER\\ControlPanel\\Owner";

bool IsPowerOnPasswordSet() {
  auto key = plat::OpenRegistryKey(kOwnerKey);
  plat::RegValue value;
  // A missing key or value gives false; set means data of 1 to 1000 bytes whose first byte is not
  // zero.
  if (!key || !key->Query(u"PowrPass", value)) return false;
  return !value.data.empty() && value.data.size() <= 1000 && value.data[0] != 0;
}
