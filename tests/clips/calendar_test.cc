/*
 * Tests the day-based arithmetic of TimeSpan and CalendarTime. A span turns days, hours, minutes
 * and seconds into a fraction of days, a time is built from calendar fields, and Plus joins the
 * two into a new time whose fields are read back. Both types carry a valid flag that callers have
 * to look at, because a refused input gives a value that reads as -1 instead of an error. The
 * cases gather around day zero, 30 December 1899, and the ends of the supported range.
 */
#include "clips/calendar.h"

#include <gtest/gtest.h>

#include <string>

#include "clips/time_stamp.h"
#include "platform/platform.h"

namespace torvane::clips {
namespace {

// The platform is handed to each CalendarTime that the tests build.
platform::Platform& Default() { return platform::Platform::Default(); }

// Writes the time as 17 digits so that one comparison covers all fields. The milliseconds are
// fixed at 0, hence the closing "000" of the expected stamps.
std::string Stamp(const CalendarTime& t) {
  return FormatTimeStamp(t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second(), 0);
}

// The doubles are compared exactly, so the span has to round as the plain division does: 90
// minutes are 90/1440 of a day.
TEST(TimeSpanTest, IsCountedInDays) {
  EXPECT_EQ(TimeSpan(0, 0, 0, 1).days(), 1.0 / 86400);
  EXPECT_EQ(TimeSpan(1, 12, 0, 0).days(), 1.5);
  EXPECT_EQ(TimeSpan(0, 0, 90, 0).days(), 90.0 / 1440);
  EXPECT_EQ(TimeSpan(-2, 0, 0, 0).days(), -2.0);
}

// The limit itself is still valid in both directions. One second more is not, so the check has to
// cover the whole sum and not just the day count.
TEST(TimeSpanTest, IsInvalidBeyondTheLongestSpan) {
  EXPECT_TRUE(TimeSpan(3615897, 0, 0, 0).valid());
  EXPECT_TRUE(TimeSpan(-3615897, 0, 0, 0).valid());
  EXPECT_FALSE(TimeSpan(3615897, 0, 0, 1).valid());
  EXPECT_FALSE(TimeSpan(-3615897, 0, 0, -1).valid());
  EXPECT_FALSE(TimeSpan(3615898, 0, 0, 0).valid());
}

TEST(CalendarTimeTest, StartsAtDayZero) {
  CalendarTime time(Default());
  EXPECT_TRUE(time.valid());
  EXPECT_EQ(time.value(), 0.0);
  EXPECT_EQ(Stamp(time), "18991230000000000");
}

// Fields out of range are refused and not carried over: month 13 of 2015 does not become January
// 2016. The invalid state then spreads, as each getter answers -1 and adding a good span does not
// repair it.
TEST(CalendarTimeTest, IsInvalidWhenTheConversionRefusesItsFields) {
  const struct {
    const char* name;
    int fields[6];
  } kCases[] = {
      {"month 13", {2015, 13, 1, 0, 0, 0}},
      {"day 32", {2015, 1, 32, 0, 0, 0}},
      {"year 10000", {10000, 1, 1, 0, 0, 0}},
      {"month -1", {2015, -1, 1, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    const int* f = c.fields;
    CalendarTime time(Default(), f[0], f[1], f[2], f[3], f[4], f[5]);
    EXPECT_FALSE(time.valid()) << c.name;
    EXPECT_EQ(time.Year(), -1) << c.name;
    EXPECT_EQ(time.Month(), -1) << c.name;
    EXPECT_EQ(time.Day(), -1) << c.name;
    EXPECT_EQ(time.Hour(), -1) << c.name;
    EXPECT_EQ(time.Minute(), -1) << c.name;
    EXPECT_EQ(time.Second(), -1) << c.name;
    EXPECT_FALSE(time.Plus(TimeSpan(0, 0, 0, 1)).valid()) << c.name;
  }
}

TEST(CalendarTimeTest, ReadsItsFieldsBack) {
  CalendarTime time(Default(), 2015, 3, 2, 14, 30, 5);
  ASSERT_TRUE(time.valid());
  EXPECT_EQ(time.Year(), 2015);
  EXPECT_EQ(time.Month(), 3);
  EXPECT_EQ(time.Day(), 2);
  EXPECT_EQ(time.Hour(), 14);
  EXPECT_EQ(time.Minute(), 30);
  EXPECT_EQ(time.Second(), 5);
  platform::SystemTime fields;
  ASSERT_TRUE(time.GetFields(&fields));
  // Days of the week count from Sunday as 0, and 2 March 2015 was a Monday.
  EXPECT_EQ(fields.day_of_week, 1);
  EXPECT_EQ(fields.millisecond, 0);
}

// The six numbers are year, month, day, hour, minute and second.
struct PlusCase {
  const char* name;
  int from[6];
  TimeSpan span;
  const char* to;  // stamp of the sum
};

// Before day zero the day is negative while the time of day still counts forward, so 28 December
// 1899 18:00 is written -2.75 but lies at -2 + 0.75 = -1.25 on a straight line. Adding 2.5 days
// gives 1.25, which is 31 December 06:00. Adding to the written value would give -0.25 and the
// wrong day. "years back" goes 42065 days to day zero and 657434 more to 1 January of the year
// 100.
TEST(CalendarTimeTest, AddsSpansAcrossDayZero) {
  const PlusCase kCases[] = {
      {"one second", {2015, 3, 2, 14, 30, 5}, TimeSpan(0, 0, 0, 1), "20150302143006000"},
      {"back one second", {2015, 3, 2, 0, 0, 0}, TimeSpan(0, 0, 0, -1), "20150301235959000"},
      {"a day and a half", {2015, 12, 31, 6, 0, 0}, TimeSpan(1, 12, 0, 0), "20160101180000000"},
      // Before day zero the time of day counts forward from the day's start;
      // the sum still moves forward.
      {"forward before day zero",
       {1899, 12, 29, 6, 0, 0},
       TimeSpan(0, 0, 0, 1),
       "18991229060001000"},
      {"back before day zero", {1899, 12, 29, 6, 0, 0}, TimeSpan(0, 0, 0, -1), "18991229055959000"},
      {"into day zero", {1899, 12, 29, 23, 59, 59}, TimeSpan(0, 0, 0, 1), "18991230000000000"},
      {"to a midnight before day zero",
       {1899, 12, 28, 23, 59, 59},
       TimeSpan(0, 0, 0, 1),
       "18991229000000000"},
      {"out of day zero", {1899, 12, 30, 0, 0, 0}, TimeSpan(0, 0, 0, -1), "18991229235959000"},
      {"across day zero", {1899, 12, 28, 18, 0, 0}, TimeSpan(2, 12, 0, 0), "18991231060000000"},
      {"back across day zero", {1900, 1, 1, 6, 0, 0}, TimeSpan(-3, 0, 0, 0), "18991229060000000"},
      {"long ago", {1600, 2, 28, 23, 59, 59}, TimeSpan(0, 0, 0, 1), "16000229000000000"},
      {"years back",
       {2015, 3, 2, 0, 0, 0},
       TimeSpan(-42065 - 657434, 0, 0, 0),
       "01000101000000000"},
  };
  for (const PlusCase& c : kCases) {
    const int* f = c.from;
    CalendarTime sum = CalendarTime(Default(), f[0], f[1], f[2], f[3], f[4], f[5]).Plus(c.span);
    EXPECT_TRUE(sum.valid()) << c.name;
    EXPECT_EQ(Stamp(sum), c.to) << c.name;
  }
}

// The time is good and the span is one day too long, so the fault of either operand is enough to
// spoil the sum.
TEST(CalendarTimeTest, AnInvalidSpanGivesAnInvalidTime) {
  CalendarTime time(Default(), 2015, 3, 2, 0, 0, 0);
  CalendarTime sum = time.Plus(TimeSpan(3615898, 0, 0, 0));
  EXPECT_FALSE(sum.valid());
  EXPECT_EQ(sum.Year(), -1);
}

TEST(CalendarTimeTest, FieldsPastTheLastDayReadAsMinusOne) {
  CalendarTime last(Default(), 9999, 12, 31, 23, 59, 59);
  ASSERT_TRUE(last.valid());
  CalendarTime after = last.Plus(TimeSpan(0, 0, 0, 1));
  EXPECT_EQ(after.Year(), -1);
  EXPECT_EQ(after.Second(), -1);
  platform::SystemTime fields;
  // A marker value: a failed GetFields must leave the caller's structure untouched.
  fields.year = 7;
  EXPECT_FALSE(after.GetFields(&fields));
  EXPECT_EQ(fields.year, 7);
}

// The last second of every month, plus one second, is the first second of
// the next month: leap years, 1900 and 2000 included.
TEST(CalendarTimeTest, EveryMonthEndPlusOneSecondIsTheNextMonth) {
  const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Stops at 9998 because the second after December 9999 lies past the last day that can be read.
  for (int year = 1900; year <= 9998; ++year) {
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    for (int month = 1; month <= 12; ++month) {
      int last_day = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
      // A second has no exact binary fraction of a day, so the sum may land a hair beside
      // midnight. The fields must still read 00:00:00 of the new day and not 23:59:59 of the old
      // one.
      CalendarTime next =
          CalendarTime(Default(), year, month, last_day, 23, 59, 59).Plus(TimeSpan(0, 0, 0, 1));
      platform::SystemTime fields;
      ASSERT_TRUE(next.GetFields(&fields)) << year << "-" << month;
      ASSERT_EQ(fields.year, month == 12 ? year + 1 : year) << year << "-" << month;
      // December gives 12 % 12 + 1 = 1, and the year check above moves on with it.
      ASSERT_EQ(fields.month, month % 12 + 1) << year << "-" << month;
      ASSERT_EQ(fields.day, 1) << year << "-" << month;
      ASSERT_EQ(fields.hour + fields.minute + fields.second, 0) << year << "-" << month;
    }
  }
}

}  // namespace
}  // namespace torvane::clips
