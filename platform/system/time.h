// Clocks: a millisecond tick count, system time as 100-ns units since 1601
// (UTC), local time broken down, the user's clock style, and the virtual
// clock of scripted runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>

namespace plat {

// Milliseconds from a steady clock; wraps around after about 49.7 days, so
// compare tick counts by unsigned difference. In virtual time, the virtual
// clock's milliseconds.
uint32_t TickCount();

// The current time as 100-nanosecond intervals since 1 January 1601 (UTC).
uint64_t SystemTimeAsFileTime();

// Converts between Unix seconds and 1601-based 100-ns units.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;  // 1970-01-01
constexpr uint64_t UnixToFileTime(int64_t unixSeconds, uint32_t nanoseconds = 0) {
  return static_cast<uint64_t>(unixSeconds) * 10000000ull + nanoseconds / 100u +
         kFileTimeUnixEpoch;
}

// A broken-down time.
struct LocalTime {
  uint16_t year = 0;
  uint16_t month = 0;         // 1..12
  uint16_t dayOfWeek = 0;     // 0 = Sunday
  uint16_t day = 0;           // 1..31
  uint16_t hour = 0;          // 0..23
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

// The current local time (time zone and daylight saving from the C library).
LocalTime GetLocalTime();

// The broken-down time as the C library's record (daylight saving unknown:
// tm_isdst -1; tm_yday 0).
std::tm ToTm(const LocalTime& time);

// A 1601-based time as local time; false when it is out of the C library's
// range.
bool FileTimeToLocalTime(uint64_t fileTime, LocalTime& out);

// True when the user's locale writes times on the 24-hour clock (its time
// format uses %H, %k, %R or %T rather than %I, %l or %r). The C and POSIX
// locales count as 24-hour. Reads the locale from the environment each call.
bool Is24HourClock();

// The same test on a time format string, as nl_langinfo(T_FMT) gives it.
bool TimeFormatIs24Hour(const char* format);

// ---------------------------------------------------------------------------
// Virtual time. Scripted headless runs switch it on for the whole process:
// then time moves only when the program has finished a frame (the frame
// timers move it and wait on it, kit/frame_timer.h), and the tick count
// reads it, so that a run repeats exactly. The clock starts at 0 when
// switched on and counts microseconds.

// Switches virtual time on (the clock restarts at 0) or off (timers waiting
// on it are released). Process-wide.
void SetVirtualTime(bool on);
bool IsVirtualTime();
// The virtual clock: microseconds, and milliseconds as a tick count.
uint64_t VirtualNowUs();
uint32_t VirtualTickCount();

// The clock itself, for the frame timers that move it and wait on it. Its
// fields are guarded by `mutex`, which is taken before any timer's own; `cv`
// is notified whenever the clock moves or is switched.
struct VirtualClock {
  std::mutex mutex;
  std::condition_variable cv;
  bool on = false;
  uint64_t now = 0;    // microseconds since it was switched on
  uint64_t epoch = 1;  // numbers the switches on and off: each starts a new run
};
// The process's one virtual clock (never destroyed: timers may outlive
// static objects).
VirtualClock& TheVirtualClock();

}  // namespace plat
