// The OLE automation date conversions, through the platform of this build:
// the same tables hold for the POSIX conversions and for the system's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/platform.h"

namespace torvane::platform {
namespace {

// Checks the conversions between calendar fields and the day-count double in both directions,
// through the default Platform. Table rows build their input with Fields, convert it with
// SystemTimeToVariantTime, and either compare the double or read it back with
// VariantTimeToSystemTime and compare the text of the result. Further tests cover refused input,
// which must leave the output as it was, and rounding to whole seconds. Two loops at the end step
// over year ends and over the seconds of a day, where floating-point error would show. The tests
// share no state, and each can run alone.
SystemTime Fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  SystemTime time;
  time.year = static_cast<uint16_t>(year);
  time.month = static_cast<uint16_t>(month);
  time.day = static_cast<uint16_t>(day);
  time.hour = static_cast<uint16_t>(hour);
  time.minute = static_cast<uint16_t>(minute);
  time.second = static_cast<uint16_t>(second);
  return time;
}

// Puts the fields into one string, so a single comparison covers them all and a failure prints the
// whole date. The year is padded to at least four digits: 100 reads "0100", while 10000 takes
// five.
std::string Text(const SystemTime& t) {
  char text[64];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u.%03u dow %u", t.year, t.month,
                t.day, t.hour, t.minute, t.second, t.millisecond, t.day_of_week);
  return text;
}

// Without the day of week, which Wine leaves at the day before when the
// rounding carries into the next day.
std::string DateText(const SystemTime& t) {
  std::string text = Text(t);
  return text.substr(0, text.find(" dow"));
}

// Days since 30 December 1899 plus (for negative days, minus) the time of
// day: the exact double the conversion gives.
double Value(double day, int seconds) {
  // The sign belongs to the day and the fraction grows away from zero. Value(-1, 86399) is -1 -
  // 0.99998..., about -1.99999, which means 23:59:59 on 29 December 1899 and not a moment on the
  // 28th.
  return day >= 0 ? day + seconds / 86400.0 : day - seconds / 86400.0;
}

Platform& Default() { return Platform::Default(); }

// One row of the round trip: the input must give exactly this value, and that value must give back
// these fields, day of week included.
struct DateCase {
  const char* name;
  SystemTime input;
  double value;
  const char* back;  // the fields read back from the value
};

TEST(OleDateTest, ConvertsDatesBothWays) {
  const DateCase kCases[] = {
      {"day zero", Fields(1899, 12, 30), 0.0, "1899-12-30 00:00:00.000 dow 6"},
      {"day zero 06:00", Fields(1899, 12, 30, 6), 0.25, "1899-12-30 06:00:00.000 dow 6"},
      {"day before, 06:00 counts forward", Fields(1899, 12, 29, 6), -1.25,
       "1899-12-29 06:00:00.000 dow 5"},
      {"day before", Fields(1899, 12, 29), -1.0, "1899-12-29 00:00:00.000 dow 5"},
      {"last second before day zero", Fields(1899, 12, 29, 23, 59, 59), Value(-1, 86399),
       "1899-12-29 23:59:59.000 dow 5"},
      {"day after", Fields(1899, 12, 31), 1.0, "1899-12-31 00:00:00.000 dow 0"},
      {"1 January 1900", Fields(1900, 1, 1), 2.0, "1900-01-01 00:00:00.000 dow 1"},
      {"1 January 1900 noon", Fields(1900, 1, 1, 12), 2.5, "1900-01-01 12:00:00.000 dow 1"},
      {"28 February 1900", Fields(1900, 2, 28), 60.0, "1900-02-28 00:00:00.000 dow 3"},
      {"1900 has no 29 February", Fields(1900, 3, 1), 61.0, "1900-03-01 00:00:00.000 dow 4"},
      {"29 February 2000", Fields(2000, 2, 29), 36585.0, "2000-02-29 00:00:00.000 dow 2"},
      {"1980", Fields(1980, 1, 1), 29221.0, "1980-01-01 00:00:00.000 dow 2"},
      {"2015-03-02 14:30:05", Fields(2015, 3, 2, 14, 30, 5), Value(42065, 52205),
       "2015-03-02 14:30:05.000 dow 1"},
      {"last day", Fields(9999, 12, 31), 2958465.0, "9999-12-31 00:00:00.000 dow 5"},
      {"last second", Fields(9999, 12, 31, 23, 59, 59), Value(2958465, 86399),
       "9999-12-31 23:59:59.000 dow 5"},
      {"first day", Fields(100, 1, 1), -657434.0, "0100-01-01 00:00:00.000 dow 5"},
      {"first day noon", Fields(100, 1, 1, 12), -657434.5, "0100-01-01 12:00:00.000 dow 5"},
      {"Gregorian all the way back", Fields(1582, 10, 10), -115863.0,
       "1582-10-10 00:00:00.000 dow 0"},
      {"1752", Fields(1752, 9, 3), -53808.0, "1752-09-03 00:00:00.000 dow 0"},
  };
  for (const DateCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // No row expects -999, so a conversion that reports success without writing its output fails
    // even for day zero, where a start of 0 would hide it.
    double value = -999;
    ASSERT_TRUE(Default().SystemTimeToVariantTime(c.input, &value));
    // Exact equality, with no tolerance: the conversion must arrive at the same bits as the
    // literal or as the arithmetic in Value.
    EXPECT_EQ(value, c.value);
    SystemTime back;
    ASSERT_TRUE(Default().VariantTimeToSystemTime(value, &back));
    EXPECT_EQ(Text(back), c.back);
  }
}

// Both fields are ignored rather than checked: even 1000 or 65535 milliseconds, or a day of week
// of 7, neither fails the call nor changes the result from that of the plain input.
TEST(OleDateTest, IgnoresMillisecondsAndDayOfWeek) {
  double plain = 0;
  ASSERT_TRUE(Default().SystemTimeToVariantTime(Fields(2015, 3, 2, 14, 30, 5), &plain));
  for (uint16_t millisecond : {250, 999, 1000, 65535}) {
    for (uint16_t day_of_week : {0, 3, 7, 65535}) {
      SystemTime input = Fields(2015, 3, 2, 14, 30, 5);
      input.millisecond = millisecond;
      input.day_of_week = day_of_week;
      double value = 0;
      ASSERT_TRUE(Default().SystemTimeToVariantTime(input, &value));
      EXPECT_EQ(value, plain) << millisecond << " ms, day of week " << day_of_week;
    }
  }
}

// A row whose fields need normalising; the result is what they read as after the trip through the
// double.
struct RollCase {
  const char* name;
  SystemTime input;
  const char* result;
};

// Time fields are taken as signed 16-bit numbers, so 65535 is -1 and 00:00 on 2 March with that
// hour becomes 23:00 on 1 March. A day up to 31 is accepted in any month and runs over: 31
// February 2015 is three days past the 28th, so 3 March. Years 0 to 49 mean 2000 to 2049, and 50
// to 99 mean 1950 to 1999.
TEST(OleDateTest, RollsDaysAndCarriesTimeFields) {
  const RollCase kCases[] = {
      {"day 0 of January", Fields(2015, 1, 0), "2014-12-31 00:00:00.000 dow 3"},
      {"day 0 of March", Fields(2015, 3, 0), "2015-02-28 00:00:00.000 dow 6"},
      {"29 February of a common year", Fields(2015, 2, 29), "2015-03-01 00:00:00.000 dow 0"},
      {"30 February", Fields(2015, 2, 30), "2015-03-02 00:00:00.000 dow 1"},
      {"31 February", Fields(2015, 2, 31), "2015-03-03 00:00:00.000 dow 2"},
      {"30 February of a leap year", Fields(2016, 2, 30), "2016-03-01 00:00:00.000 dow 2"},
      {"31 April", Fields(2015, 4, 31), "2015-05-01 00:00:00.000 dow 5"},
      {"hour 24", Fields(2015, 3, 2, 24), "2015-03-03 00:00:00.000 dow 2"},
      {"hour 25", Fields(2015, 3, 2, 25), "2015-03-03 01:00:00.000 dow 2"},
      {"second 60 at the year's end", Fields(2015, 12, 31, 23, 59, 60),
       "2016-01-01 00:00:00.000 dow 5"},
      {"second 61", Fields(2015, 12, 31, 23, 59, 61), "2016-01-01 00:00:01.000 dow 5"},
      {"hour 24 at the year's end", Fields(2015, 12, 31, 24), "2016-01-01 00:00:00.000 dow 5"},
      {"second 3600", Fields(2015, 3, 2, 0, 0, 3600), "2015-03-02 01:00:00.000 dow 1"},
      {"minute 1440", Fields(2015, 3, 2, 0, 1440), "2015-03-03 00:00:00.000 dow 2"},
      {"hour 65535 is -1", Fields(2015, 3, 2, 65535), "2015-03-01 23:00:00.000 dow 0"},
      {"minute 65535 is -1", Fields(2015, 3, 2, 0, 65535), "2015-03-01 23:59:00.000 dow 0"},
      {"second 65535 is -1", Fields(2015, 3, 2, 0, 0, 65535), "2015-03-01 23:59:59.000 dow 0"},
      {"an hour back over day zero", Fields(1899, 12, 30, 65535), "1899-12-29 23:00:00.000 dow 5"},
      {"two-digit year 0", Fields(0, 1, 1), "2000-01-01 00:00:00.000 dow 6"},
      {"two-digit year 49", Fields(49, 12, 31, 23, 59, 59), "2049-12-31 23:59:59.000 dow 5"},
      {"two-digit year 50", Fields(50, 1, 1), "1950-01-01 00:00:00.000 dow 0"},
      {"two-digit year 99", Fields(99, 1, 1), "1999-01-01 00:00:00.000 dow 5"},
  };
  for (const RollCase& c : kCases) {
    SCOPED_TRACE(c.name);
    double value = 0;
    ASSERT_TRUE(Default().SystemTimeToVariantTime(c.input, &value));
    SystemTime back;
    ASSERT_TRUE(Default().VariantTimeToSystemTime(value, &back));
    EXPECT_EQ(Text(back), c.result);
  }
}

// The rows take the first value past each upper limit, and 65535, which is refused here although a
// time field reads it as -1. Zero is not among them, because month 0 and day 0 are accepted.
TEST(OleDateTest, RefusesFieldsOutOfRangeAndLeavesTheOutputAlone) {
  const struct {
    const char* name;
    SystemTime input;
  } kCases[] = {
      {"month 13", Fields(2015, 13, 1)},   {"month 65535", Fields(2015, 65535, 1)},
      {"day 32", Fields(2015, 1, 32)},     {"day 65535", Fields(2015, 1, 65535)},
      {"year 10000", Fields(10000, 1, 1)}, {"year 65535", Fields(65535, 1, 1)},
  };
  for (const auto& c : kCases) {
    // A marker that must survive the refused call, so a caller can keep its earlier value on
    // failure.
    double value = 1234.5;
    EXPECT_FALSE(Default().SystemTimeToVariantTime(c.input, &value)) << c.name;
    EXPECT_EQ(value, 1234.5) << c.name;
  }
}

// Fields that form no date, read the way the Windows conversion reads them
// (observed under Wine), so that both builds give a damaged stamp the same
// time: month 0 is December of the year before; a day past its month is
// walked on month by month, where the month after November is January of
// the next year; time fields carry into the next larger field with the
// quotient truncated toward zero, each sum kept in 16 bits; and no range is
// checked after the carries.
TEST(OleDateTest, FieldsThatFormNoDateAreReadAsTheWindowsConversionReadsThem) {
  // For 31 November 2015 with hour -1, -1 / 24 truncates to 0, so the day stays 31 and walks on to
  // 1 January 2016 (42370); the hour is then taken off, giving 42369.9583. In the wrapping row,
  // second 62 carries 1 into minute 32767, which becomes -32768; that carries -546 into hour 8,
  // and the resulting -538 carries -22 into day 19, leaving day -3 of July.
  const struct {
    const char* name;
    SystemTime input;
    double value;
  } kCases[] = {
      {"month 0", Fields(2015, 0, 1), 41974.0},
      {"month 0 of two-digit year 0", Fields(0, 0, 5), 36499.0},
      {"month 0 of year 100", Fields(100, 0, 5), -657461.0},
      {"31 November", Fields(1999, 11, 31, 16, 37, 22), 36526.692615740743},
      {"31 November, an hour back", Fields(2015, 11, 31, 65535), 42369.958333333336},
      {"second 95 out of November", Fields(1999, 11, 30, 23, 59, 95), 36526.000405092593},
      {"99 hours out of November", Fields(2024, 11, 27, 99), 45658.125},
      {"hours over five Novembers", Fields(2015, 11, 20, 32767), 43848.291666666664},
      {"a minute carry that wraps at 16 bits", Fields(8759, 7, 19, 8, 32767, 62),
       2505376.5778009258},
      {"second 60 out of December", Fields(1999, 12, 31, 23, 59, 60), 36526.0},
      {"hour 24 of the last day", Fields(9999, 12, 31, 24), 2958466.0},
      {"day 0 of the first month", Fields(100, 1, 0), -657435.0},
  };
  for (const auto& c : kCases) {
    double value = 0;
    ASSERT_TRUE(Default().SystemTimeToVariantTime(c.input, &value)) << c.name;
    // The expected values are rounded decimal literals, so this allows a few units in the last
    // place. The rows are not read back: 2958466.0 and -657435.0 come out of this direction but
    // are refused by the other one.
    EXPECT_DOUBLE_EQ(value, c.value) << c.name;
  }
}

// The whole part, cut toward zero, picks the day, and the size of the fraction is the time. So
// -0.25 and 0.25 are the same moment, and nothing between -1 and 0 lies before day zero.
TEST(OleDateTest, ReadsTheFractionForwardFromTheDayForNegativeValues) {
  const struct {
    double value;
    const char* fields;
  } kCases[] = {
      {-0.25, "1899-12-30 06:00:00.000 dow 6"},
      {-1.25, "1899-12-29 06:00:00.000 dow 5"},
      {-1.5, "1899-12-29 12:00:00.000 dow 5"},
      {-2.25, "1899-12-28 06:00:00.000 dow 4"},
      // One second added the plain way goes back a second.
      {-1.25 + 1.0 / 86400, "1899-12-29 05:59:59.000 dow 5"},
      {-0.0, "1899-12-30 00:00:00.000 dow 6"},
  };
  for (const auto& c : kCases) {
    SystemTime fields;
    ASSERT_TRUE(Default().VariantTimeToSystemTime(c.value, &fields)) << c.value;
    EXPECT_EQ(Text(fields), c.fields) << c.value;
  }
}

// Half a second rounds up, and a fraction that rounds to 24 hours moves to the following day. For
// -1.9999999999 the day is -1, so the carry leads to day 0, 30 December, and not to day -2. The
// range is judged before rounding, which is why a value just below 2958466 is accepted and reads
// as year 10000.
TEST(OleDateTest, RoundsToTheNearestSecondWithCarry) {
  const double kStart = Value(42065, 52205);  // 2015-03-02 14:30:05
  const struct {
    double value;
    const char* fields;
  } kCases[] = {
      {kStart + 0.4999 / 86400, "2015-03-02 14:30:05.000"},
      {kStart + 0.5 / 86400, "2015-03-02 14:30:06.000"},
      {kStart - 0.5 / 86400, "2015-03-02 14:30:05.000"},
      {kStart - 0.50001 / 86400, "2015-03-02 14:30:04.000"},
      {Value(42369, 86399) + 0.5 / 86400, "2016-01-01 00:00:00.000"},
      {29221.7508765432, "1980-01-01 18:01:16.000"},
      {29221.9888884444, "1980-01-01 23:44:00.000"},
      {0.99999999999, "1899-12-31 00:00:00.000"},
      // The last half second of a negative day carries into the next day too.
      {-0.9999999999, "1899-12-31 00:00:00.000"},
      {-1.9999999999, "1899-12-30 00:00:00.000"},
      {-657434.99999, "0100-01-01 23:59:59.000"},
      {-657434.999999999, "0100-01-02 00:00:00.000"},
      {2958465.9999999991, "10000-01-01 00:00:00.000"},
  };
  for (const auto& c : kCases) {
    SystemTime fields;
    ASSERT_TRUE(Default().VariantTimeToSystemTime(c.value, &fields)) << c.value;
    EXPECT_EQ(DateText(fields), c.fields) << c.value;
  }
}

TEST(OleDateTest, RefusesValuesOutsideTheRangeAndLeavesTheOutputAlone) {
  // The first two are the limits themselves, and both are excluded: -657434.999999999 and
  // 2958465.9999999991 are still accepted by the rounding test. The huge and infinite values do
  // not fit a 32-bit integer, so the range has to be tested on the double before any such cast.
  const double kCases[] = {-657435.0,
                           2958466.0,
                           1e10,
                           -1e10,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (double value : kCases) {
    // Six different non-zero numbers, so that a write to any one of these fields shows up in the
    // text.
    SystemTime fields = Fields(1, 2, 3, 4, 5, 6);
    EXPECT_FALSE(Default().VariantTimeToSystemTime(value, &fields)) << value;
    EXPECT_EQ(Text(fields), "0001-02-03 04:05:06.000 dow 0") << value;
  }
}

// Wine reads NaN as day zero; the POSIX conversion refuses it.
TEST(OleDateTest, RefusesNotANumber_WineReadsItAsDayZero) {
  SystemTime fields;
  bool accepted =
      Default().VariantTimeToSystemTime(std::numeric_limits<double>::quiet_NaN(), &fields);
#ifdef _WIN32
  // On Windows either outcome passes: a conversion that accepts NaN must give year 1899, and one
  // that refuses it falls through to the check below.
  if (accepted) {
    EXPECT_EQ(fields.year, 1899);
    return;
  }
#endif
  EXPECT_FALSE(accepted);
}

// Adding one second as 1/86400 of a day to the last second of a year lands
// exactly on the value of the next year's first second.
TEST(OleDateTest, TheLastSecondOfEveryYearPlusOneSecondIsTheNextYear) {
  // The range stops at 9998 because year 10000 is refused as input. It starts at 1899, whose last
  // day is 1.0; for negative days, adding a second would move the time back.
  for (int year = 1899; year <= 9998; ++year) {
    double last = 0, next = 0;
    ASSERT_TRUE(Default().SystemTimeToVariantTime(Fields(year, 12, 31, 23, 59, 59), &last));
    ASSERT_TRUE(Default().SystemTimeToVariantTime(Fields(year + 1, 1, 1), &next));
    // Exact on purpose: for 1999 the sum must be 36526.0 itself, not a neighbouring double that
    // merely rounds to the same second.
    ASSERT_EQ(last + 1.0 / 86400, next) << year;
    SystemTime fields;
    ASSERT_TRUE(Default().VariantTimeToSystemTime(last + 1.0 / 86400, &fields));
    ASSERT_EQ(fields.year, year + 1);
    ASSERT_EQ(fields.month, 1);
    ASSERT_EQ(fields.day, 1);
    // The fields are unsigned, so a sum of 0 means that each of the three is 0.
    ASSERT_EQ(fields.hour + fields.minute + fields.second, 0) << year;
  }
}

TEST(OleDateTest, EverySecondOfADayPlusOneSecondIsTheNextSecond) {
  // Doubles are finest near day 0 and coarsest at the top of the range, where neighbours lie about
  // 40 microseconds apart. Day 2958464 is the last but one: a second added to the end of day
  // 2958465 would reach the refused 2958466.
  for (int day : {42065, 0, 2958464}) {
    for (int second = 0; second < 86400; ++second) {
      double value = Value(day, second) + 1.0 / 86400;
      SystemTime fields;
      ASSERT_TRUE(Default().VariantTimeToSystemTime(value, &fields));
      // After second 86399 the time wraps to 0. Only the time of day is compared here, not the
      // date it belongs to.
      int next = (second + 1) % 86400;
      ASSERT_EQ(fields.hour * 3600 + fields.minute * 60 + fields.second, next)
          << "day " << day << " second " << second;
    }
  }
}

}  // namespace
}  // namespace torvane::platform
