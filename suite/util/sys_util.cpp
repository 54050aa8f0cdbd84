#include "suite/util/sys_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/kit/display.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/thread.h"

// ---- system and windows

int OsClassFor(int major, int minor, const char* platformType) {
  if (major < 3) return 0;
  if (major == 3) return platformType && std::strcmp(platformType, "PocketPC") == 0 ? 1 : 0;
  if (major == 4) return minor < 21 ? 2 : 3;
  return 4;
}

int GetOsClass() {
  static const int osClass = OsClassFor(5, 0, "Linux");
  return osClass;
}

bool IsPlainTopLevelWindow(const plat::WindowHandle* window) {
  return !window || WindowExists(*window);
}

std::string GetModulePathOfWindow(const plat::WindowHandle& window, uint32_t* pid) {
  if (pid) *pid = window.pid;
  if (!WindowExists(window)) return std::string();
  return plat::ProgramPathOfProcess(window.pid);
}

bool IsWindowOfProgram(const plat::WindowHandle& window, const std::string& programPath) {
  const std::string path = GetModulePathOfWindow(window);
  if (path.empty() || path.size() != programPath.size()) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(path[i]) != lower(programPath[i])) return false;
  }
  return true;
}

bool WindowExists(const plat::WindowHandle& window) {
  if (window.pid == 0 || !plat::ProcessAlive(window.pid)) return false;
  return window.startTime == 0 || plat::ProcessStartTime(window.pid) == window.startTime;
}

namespace {

// Waits up to three periods for the window to go; false when it stays or
// the stop event is set.
bool WaitForWindowGone(const plat::WindowHandle& window, plat::NamedEvent* stop,
                       uint32_t periodMs, bool& stopped) {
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
  if (!WindowExists(window)) return true;
  if (window.pid == plat::CurrentProcessId()) return false;
  const pid_t pid = static_cast<pid_t>(window.pid);
  if (polite) {
    bool stopped = false;
    for (int sig : {SIGTERM, SIGHUP}) {
      ::kill(pid, sig);
      if (WaitForWindowGone(window, stop, periodMs, stopped)) return true;
      if (stopped) return false;
    }
  }
  if (WindowExists(window)) ::kill(pid, SIGKILL);
  for (int i = 0; i < 100 && WindowExists(window); ++i) plat::Sleep(10);
  return !WindowExists(window);
}

int ScreenScaleFor(int screenWidth) { return screenWidth > 400 ? 2 : 1; }

int GetScreenScale() {
  static const int scale = ScreenScaleFor(plat::kScreenWidth);
  return scale;
}

// ---- control placement

bool AnchorControl(AnchorRect& rect, int clientWidth, int clientHeight, uint32_t flags, int left,
                   int top, int rightMargin, int bottomMargin) {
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
  if (r == old) return false;
  rect = r;
  return true;
}

// ---- time

namespace {

template <typename T>
T Clamp(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void CopyTimeOfDay(SystemTime& dest, const SystemTime& source) {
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

int32_t SecondsOfDay(const SystemTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

void SecondsToTimeOfDay(int32_t seconds, SystemTime& out) {
  out.hour = static_cast<uint16_t>(seconds / 3600);
  out.minute = static_cast<uint16_t>((seconds / 60) % 60);
  out.second = static_cast<uint16_t>(seconds % 60);
  out.milliseconds = 0;
}

bool SystemTimeToFileTime(const SystemTime& t, uint64_t& fileTime) {
  if (t.year < 1601 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 ||
      t.minute > 59 || t.second > 59 || t.milliseconds > 999)
    return false;
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  const time_t secs = ::timegm(&tm);
  if (tm.tm_mday != t.day) return false;  // 31 April and the like
  fileTime = static_cast<uint64_t>(
      (static_cast<int64_t>(secs) * 1000 + t.milliseconds) * 10000 +
      static_cast<int64_t>(plat::kFileTimeUnixEpoch));
  return true;
}

bool FileTimeToSystemTime(uint64_t fileTime, SystemTime& out) {
  const int64_t ms =
      (static_cast<int64_t>(fileTime) - static_cast<int64_t>(plat::kFileTimeUnixEpoch)) / 10000;
  int64_t secs = ms / 1000;
  int64_t rest = ms % 1000;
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
  return static_cast<int64_t>(a - b) / 10000;
}

int64_t SystemTimeDiffMs(const SystemTime& a, const SystemTime& b) {
  uint64_t fa = 0, fb = 0;
  if (!SystemTimeToFileTime(a, fa) || !SystemTimeToFileTime(b, fb)) return 0;
  return FileTimeDiffMs(fa, fb);
}

int64_t TimeOfDayDiffMs(const SystemTime& a, const SystemTime& b) {
  return ((static_cast<int64_t>(a.hour - b.hour) * 60 + (a.minute - b.minute)) * 60 +
          (a.second - b.second)) *
             1000 +
         (a.milliseconds - b.milliseconds);
}

uint64_t AddMsToFileTime(uint64_t fileTime, int64_t ms) {
  return fileTime + static_cast<uint64_t>(ms * 10000);
}

bool AddMsToSystemTime(SystemTime& time, int64_t ms) {
  uint64_t ft = 0;
  return SystemTimeToFileTime(time, ft) && FileTimeToSystemTime(AddMsToFileTime(ft, ms), time);
}

bool IsTwelveHourClock() {
  static const bool twelve = !plat::Is24HourClock();
  return twelve;
}

void HourTo12(int hour, int& hour12, bool& morning) {
  hour = ((hour % 24) + 24) % 24;
  morning = hour < 12;
  hour12 = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
}

int HourTo24(int hour12, bool morning) {
  hour12 = ((hour12 - 1) % 12 + 12) % 12 + 1;  // into 1..12
  if (morning) return hour12 == 12 ? 0 : hour12;
  return hour12 == 12 ? 12 : hour12 + 12;
}

bool SplitTwoDigits(int value, int& tens, int& ones) {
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
  SplitTwoDigits(hour % 100, d.hourTens, d.hourOnes);
  SplitTwoDigits(t.minute % 100, d.minuteTens, d.minuteOnes);
  SplitTwoDigits(t.second % 100, d.secondTens, d.secondOnes);
  return d;
}

uint64_t Ticks64From(uint32_t reading, uint32_t& last, uint32_t& wraps) {
  if (reading < last) ++wraps;
  last = reading;
  return (static_cast<uint64_t>(wraps) << 32) | reading;
}

uint64_t GetTicks64() {
  static uint32_t last = 0, wraps = 0;
  return Ticks64From(plat::TickCount(), last, wraps);
}

int32_t TimeToNumber(const SystemTime& t) { return t.hour * 10000 + t.minute * 100 + t.second; }
int32_t DateToNumber(const SystemTime& t) { return t.year * 10000 + t.month * 100 + t.day; }

void NumbersToSystemTime(int32_t date, int32_t time, SystemTime& out) {
  int year = date / 10000;
  out.year = static_cast<uint16_t>(year < 1901 ? 1900 : (year > 9998 ? 9999 : year));
  out.month = static_cast<uint16_t>(Clamp(date / 100 % 100, 1, 12));
  out.day = static_cast<uint16_t>(Clamp(date % 100, 1, 31));
  out.hour = static_cast<uint16_t>(Clamp(time / 10000, 0, 23));
  out.minute = static_cast<uint16_t>(Clamp(time / 100 % 100, 0, 59));
  out.second = static_cast<uint16_t>(Clamp(time % 100, 0, 59));
  out.milliseconds = 0;
}

bool ShortenWithEllipsis(std::u16string& text, size_t limit) {
  if (limit < 3 || text.size() < limit) return false;
  text = text.substr(0, limit - 3) + u"...";
  return true;
}

// ---- paths and folders

PathKind GetPathKind(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return kPathAbsent;
  return S_ISDIR(st.st_mode) ? kPathFolder : kPathFile;
}

bool EnsureFolder(const std::string& path) {
  if (GetPathKind(path) == kPathAbsent) ::mkdir(path.c_str(), 0755);
  return GetPathKind(path) == kPathFolder;
}

bool CreateFolderPath(const std::string& path) { return plat::CreateDirectories(path); }

void AppendPathSeparator(std::string& path) {
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path.push_back('/');
}

void RemovePathSeparator(std::string& path) {
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
}

bool ClearReadOnlyAttribute(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (st.st_mode & S_IWUSR) return true;
  return ::chmod(path.c_str(), st.st_mode | S_IWUSR) == 0;
}

// ---- power-on password

const char16_t kOwnerKey[] = u"HKEY_CURRENT_USER\\ControlPanel\\Owner";

bool IsPowerOnPasswordSet() {
  auto key = plat::OpenRegistryKey(kOwnerKey);
  plat::RegValue value;
  if (!key || !key->Query(u"PowrPass", value)) return false;
  return !value.data.empty() && value.data.size() <= 1000 && value.data[0] != 0;
}
