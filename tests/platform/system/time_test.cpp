/*
 * Tests the time functions: a millisecond tick count, Unix time converted to file time (100-ns
 * units counted from 1601), a file time broken into local fields, and whether a clock is 24-hour,
 * judged from a strftime-style format or from the C locale. The UtcZone fixture sets TZ to UTC and
 * calls tzset before each of its tests, then restores both, so local fields equal UTC fields.
 */
#include "platform/system/time.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/thread.h"

namespace {

TEST(Time, TickCountAdvancesInMilliseconds) {
  uint32_t a = plat::TickCount();
  plat::Sleep(30);
  uint32_t b = plat::TickCount();
  // Unsigned subtraction gives the right difference even if the counter wraps between the two
  // reads; the upper bound catches wrong units.
  EXPECT_GE(static_cast<uint32_t>(b - a), 30u);
  EXPECT_LT(static_cast<uint32_t>(b - a), 5000u);
}

TEST(Time, FileTimeCountsFrom1601) {
  EXPECT_EQ(plat::UnixToFileTime(0), 116444736000000000ull);
  // 2000-01-01 00:00:00 UTC.
  EXPECT_EQ(plat::UnixToFileTime(946684800), 125911584000000000ull);
  // 999999999 ns truncates to 9999999 units of 100 ns rather than rounding up to a whole second.
  EXPECT_EQ(plat::UnixToFileTime(0, 999999999), 116444736000000000ull + 9999999ull);
  uint64_t now = plat::SystemTimeAsFileTime();
  uint64_t fromC = plat::UnixToFileTime(static_cast<int64_t>(std::time(nullptr)));
  EXPECT_LT(now > fromC ? now - fromC : fromC - now, 20000000ull);  // within 2 s
}

// Pins the time zone to UTC for the test and restores it afterwards.
class UtcZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    had_ = tz != nullptr;
    // The text is copied because setenv may change what getenv's pointer shows.
    if (tz) old_ = tz;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  // tzset runs again so later tests see the restored zone, not UTC.
  void TearDown() override {
    if (had_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  bool had_ = false;
  std::string old_;
};

TEST_F(UtcZone, FileTimeBreaksDownIntoLocalTime) {
  plat::LocalTime t;
  // 2004-02-29 23:59:58.123 UTC, a Sunday.
  ASSERT_TRUE(plat::FileTimeToLocalTime(plat::UnixToFileTime(1078099198, 123000000), t));
  EXPECT_EQ(t.year, 2004);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.dayOfWeek, 0);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 58);
  EXPECT_EQ(t.milliseconds, 123);
  // Before 1970 is out of range; so is an absurd future.
  EXPECT_FALSE(plat::FileTimeToLocalTime(1000, t));
  EXPECT_FALSE(plat::FileTimeToLocalTime(0xFFFFFFFFFFFFFFFFull, t));
}

TEST_F(UtcZone, CurrentLocalTimeIsPlausible) {
  plat::LocalTime t = plat::GetLocalTime();
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_LE(t.dayOfWeek, 6);
  EXPECT_LE(t.milliseconds, 999);
}

TEST(Time, ClockStyleFromTimeFormat) {
  struct Case {
    const char* format;
    bool h24;
  } cases[] = {
      {"%H:%M:%S", true},     {"%T", true},        {"%R", true},
      {"%k.%M", true},        {"%I:%M:%S %p", false}, {"%r", false},
      {"%l:%M %p", false},    {"%-I:%M %p", false},   {"%OH:%M", true},
      {"", true},             {nullptr, true},        {"%p %I", false},
      {"%%H %I", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::TimeFormatIs24Hour(c.format), c.h24) << (c.format ? c.format : "(null)");
}

TEST(Time, CLocaleIs24Hour) {
  const char* old = std::getenv("LC_ALL");
  std::string saved = old ? old : "";
  ::setenv("LC_ALL", "C", 1);
  EXPECT_TRUE(plat::Is24HourClock());
  if (old)
    ::setenv("LC_ALL", saved.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}

}  // namespace
