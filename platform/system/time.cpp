/*
 * Reads the steady and real-time clocks, converts 1601-based 100-ns counts to local broken-down
 * time through localtime_r, and decides the locale's clock style from its time format. The
 * process-wide virtual clock is a heap object behind a static pointer. Each accessor reads or
 * changes its fields under its mutex, and TickCount reads it instead while it is on.
 */
#include "platform/system/time.h"

#include <chrono>
#include <clocale>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace plat {

uint32_t TickCount() {
  // Scripted headless runs count time in frames, so that they repeat exactly.
  if (IsVirtualTime()) return VirtualTickCount();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Going through 64 bits keeps the low 32 bits of the millisecond count, so the tick count wraps
  // rather than saturating.
  return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

VirtualClock& TheVirtualClock() {
  static VirtualClock* clock = new VirtualClock();
  return *clock;
}

void SetVirtualTime(bool on) {
  VirtualClock& c = TheVirtualClock();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.on = on;
  c.now = 0;
  // Each switch gets a new epoch, and cv wakes every waiter so it can see the clock restarted at 0
  // or switched off.
  ++c.epoch;
  c.cv.notify_all();
}

bool IsVirtualTime() {
  VirtualClock& c = TheVirtualClock();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.on;
}

uint64_t VirtualNowUs() {
  VirtualClock& c = TheVirtualClock();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.now;
}

// Example: 2,500,000 microseconds reads as tick 2500.
uint32_t VirtualTickCount() { return static_cast<uint32_t>(VirtualNowUs() / 1000u); }

uint64_t SystemTimeAsFileTime() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return UnixToFileTime(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec));
}

namespace {

bool Breakdown(time_t secs, uint32_t ms, LocalTime& out) {
  struct tm tm;
  if (!localtime_r(&secs, &tm)) return false;
  out.year = static_cast<uint16_t>(tm.tm_year + 1900);
  out.month = static_cast<uint16_t>(tm.tm_mon + 1);
  out.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  out.day = static_cast<uint16_t>(tm.tm_mday);
  out.hour = static_cast<uint16_t>(tm.tm_hour);
  out.minute = static_cast<uint16_t>(tm.tm_min);
  // A leap second reads as the last second of its minute.
  out.second = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  out.milliseconds = static_cast<uint16_t>(ms);
  return true;
}

}  // namespace

LocalTime GetLocalTime() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalTime t;
  // Breakdown's result is ignored, so a failed localtime_r leaves t all zeros.
  Breakdown(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec / 1000000), t);
  return t;
}

std::tm ToTm(const LocalTime& time) {
  std::tm tm{};
  tm.tm_year = time.year - 1900;
  tm.tm_mon = time.month - 1;
  tm.tm_mday = time.day;
  tm.tm_wday = time.dayOfWeek;
  tm.tm_hour = time.hour;
  tm.tm_min = time.minute;
  tm.tm_sec = time.second;
  tm.tm_isdst = -1;
  return tm;
}

bool FileTimeToLocalTime(uint64_t fileTime, LocalTime& out) {
  if (fileTime < kFileTimeUnixEpoch) return false;
  uint64_t since = fileTime - kFileTimeUnixEpoch;
  // Example: since = 25,000,000 gives 2 seconds, and 5,000,000 / 10,000 = 500 milliseconds.
  uint64_t secs = since / 10000000ull;
  if (secs > 253402300799ull) return false;  // past the year 9999
  return Breakdown(static_cast<time_t>(secs),
                   static_cast<uint32_t>((since % 10000000ull) / 10000ull), out);
}

bool TimeFormatIs24Hour(const char* format) {
  if (!format) return true;
  for (const char* p = format; *p; ++p) {
    if (*p != '%' || !p[1]) continue;
    ++p;
    // Skip glibc flags and field widths: %-I, %_H, %0k, %2H ...
    while (*p && std::strchr("-_0^#123456789EO", *p)) ++p;
    switch (*p) {
      case 'H': case 'k': case 'R': case 'T':
        return true;
      case 'I': case 'l': case 'r':
        return false;
      // A format ending in flags or a width with no conversion letter counts as 24-hour.
      case '\0':
        return true;
      default:
        break;
    }
  }
  return true;
}

bool Is24HourClock() {
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return true;  // unusable locale: the C locale
  bool h24 = TimeFormatIs24Hour(nl_langinfo_l(T_FMT, loc));
  // The locale is freed only after its format string is examined, since that string belongs to
  // loc.
  freelocale(loc);
  return h24;
}

}  // namespace plat
