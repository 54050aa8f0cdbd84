// The idle time as the time picker shows it: hours, minutes and seconds of
// less than a day. Seconds above a day show with the hour clamped alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace options {

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0;
  bool operator==(const TimeOfDay& o) const {
    return hour == o.hour && minute == o.minute && second == o.second;
  }
};

// hour = seconds / 3600 (at most 23), minute = (seconds / 60) mod 60,
// second = seconds mod 60: 100000 shows 23:46:40.
inline TimeOfDay TimeOfDayFromSeconds(uint32_t seconds) {
  TimeOfDay t;
  const uint32_t hours = seconds / 3600;
  t.hour = hours > 23 ? 23 : static_cast<int>(hours);
  t.minute = static_cast<int>((seconds / 60) % 60);
  t.second = static_cast<int>(seconds % 60);
  return t;
}

// True when the picker's fields name a time of day.
inline bool IsTimeOfDay(const TimeOfDay& t) {
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

inline uint32_t SecondsOfDay(const TimeOfDay& t) {
  return static_cast<uint32_t>(t.hour * 3600 + t.minute * 60 + t.second);
}

// The time brought within low..high (both times of day): where the
// picker's arrows stop.
inline TimeOfDay ClampTimeOfDay(const TimeOfDay& t, const TimeOfDay& low, const TimeOfDay& high) {
  const uint32_t s = SecondsOfDay(t);
  if (s < SecondsOfDay(low)) return low;
  if (s > SecondsOfDay(high)) return high;
  return t;
}

// "HH:MM:SS", as the picker shows a time.
inline std::string TimeOfDayText(const TimeOfDay& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

}  // namespace options
