// OLE automation dates.
#include <cmath>
#include <cstdint>

#include "platform/posix/internal.h"

namespace torvane::platform::posix {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Day numbers (days since 30 December 1899) of the first and last day that
// VariantTimeToSystemTime accepts: 1 January 100 and 31 December 9999.
constexpr int64_t kFirstDay = -657434;
constexpr int64_t kLastDay = 2958465;

// In seconds; see VariantTimeToSystemTime.
constexpr double kHalfSecondTolerance = 5e-7;

// Two-digit years: 0-49 are 2000-2049, 50-99 are 1950-1999.
constexpr int kTwoDigitYearMax = 2049;

// Days from 1 January 1970 to 30 December 1899, negated.
constexpr int64_t kEpochOffset = 25569;

// Floor division and modulo, for negative numerators.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Day number of a date of the proleptic Gregorian calendar; the day may lie
// outside its month (0 is the last day of the month before).
int64_t DayNumber(int64_t year, int64_t month, int64_t day) {
  // Counted from 1 March of year 0, so that the leap day ends the year.
  year -= month <= 2;
  int64_t era = FloorDiv(year, 400);
  int64_t year_of_era = year - era * 400;
  int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468 + kEpochOffset;
}

// The reverse of DayNumber() for days 1..31.
void DateOfDayNumber(int64_t day_number, int64_t* year, int64_t* month, int64_t* day) {
  int64_t z = day_number - kEpochOffset + 719468;
  int64_t era = FloorDiv(z, 146097);
  int64_t day_of_era = z - era * 146097;
  int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t mp = (5 * day_of_year + 2) / 153;
  *day = day_of_year - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = year_of_era + era * 400 + (*month <= 2);
}

// The low 16 bits of `value` read as a signed number.
int64_t Signed16(int64_t value) {
  int64_t low = value & 0xFFFF;
  return low >= 0x8000 ? low - 0x10000 : low;
}

bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int64_t DaysInMonth(int64_t year, int64_t month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Brings a day outside its month (1-12) into one by walking whole months,
// as the Windows conversion does. Walking forward, the month after November
// is January of the next year: December is skipped and its days are not
// counted, so 31 November is 1 January. Walking back is the calendar's.
void RollDate(int64_t* year, int64_t* month, int64_t* day) {
  while (*day > DaysInMonth(*year, *month)) {
    *day -= DaysInMonth(*year, *month);
    if (*month >= 11) {
      *month = 1;
      ++*year;
    } else {
      ++*month;
    }
  }
  while (*day <= 0) {
    if (--*month == 0) {
      *month = 12;
      --*year;
    }
    *day += DaysInMonth(*year, *month);
  }
}

}  // namespace

bool SystemTimeToVariantTime(const SystemTime& time, double* variant_time) {
  if (time.month > 12 || time.day > 31 || time.year > 9999) return false;
  int64_t year = time.year;
  if (year < 100) year += year <= kTwoDigitYearMax % 100 ? 2000 : 1900;
  // Month 0 is December of the year before.
  int64_t month = time.month;
  if (month == 0) {
    month = 12;
    --year;
  }

  // The time fields are read as signed 16-bit values. Each carries into the
  // next larger one with the quotient truncated toward zero, and each sum is
  // kept in 16 bits as well: 24:00:00 is the next day's midnight, while an
  // hour of -1 stays in its own day and counts back from its start.
  const int64_t second = static_cast<int16_t>(time.second);
  const int64_t minute = Signed16(static_cast<int16_t>(time.minute) + second / 60);
  const int64_t hour = Signed16(static_cast<int16_t>(time.hour) + minute / 60);
  int64_t day_of_month = Signed16(time.day + hour / 24);
  const int64_t rest = (hour % 24) * 3600 + (minute % 60) * 60 + second % 60;
  RollDate(&year, &month, &day_of_month);

  int64_t seconds = DayNumber(year, month, day_of_month) * kSecondsPerDay + rest;
  int64_t day = FloorDiv(seconds, kSecondsPerDay);
  seconds -= day * kSecondsPerDay;

  // One division, added or (for a negative day, whose time counts forward
  // from its start) subtracted: the rounding this gives is what makes the
  // next second land on a whole second again.
  double fraction = static_cast<double>(seconds) / 86400.0;
  double whole = static_cast<double>(day);
  *variant_time = day >= 0 ? whole + fraction : whole - fraction;
  return true;
}

bool VariantTimeToSystemTime(double variant_time, SystemTime* time) {
  // Also refuses NaN.
  if (!(variant_time > static_cast<double>(kFirstDay - 1) &&
        variant_time < static_cast<double>(kLastDay + 1))) {
    return false;
  }
  double whole = std::trunc(variant_time);
  double fraction = std::fabs(variant_time - whole);
  // To the nearest second, halves up; a day's last half second carries
  // into the next calendar day (for negative values as well: their time of
  // day counts forward). A double near today's dates resolves about 0.6 us,
  // so a time meant to lie on a half second may fall just short of it: half
  // a microsecond of tolerance rounds such halves up as well.
  int64_t seconds =
      static_cast<int64_t>(std::floor(fraction * 86400.0 + 0.5 + kHalfSecondTolerance));
  int64_t day = static_cast<int64_t>(whole);
  if (seconds >= kSecondsPerDay) {
    seconds -= kSecondsPerDay;
    ++day;
  }
  int64_t year = 0, month = 0, day_of_month = 0;
  DateOfDayNumber(day, &year, &month, &day_of_month);

  SystemTime result;
  result.year = static_cast<uint16_t>(year);
  result.month = static_cast<uint16_t>(month);
  // 30 December 1899 was a Saturday (6); Sunday is 0.
  result.day_of_week = static_cast<uint16_t>(day - FloorDiv(day + 6, 7) * 7 + 6);
  result.day = static_cast<uint16_t>(day_of_month);
  result.hour = static_cast<uint16_t>(seconds / 3600);
  result.minute = static_cast<uint16_t>(seconds / 60 % 60);
  result.second = static_cast<uint16_t>(seconds % 60);
  result.millisecond = 0;
  *time = result;
  return true;
}

}  // namespace torvane::platform::posix
