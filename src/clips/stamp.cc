/*
 * Converts clip times between digit or ISO text, separate calendar fields and one count of
 * milliseconds since 1970. Reading checks the shape of the text first, then turns digits into
 * fields, and lets FieldsMilliseconds refuse impossible dates before StampMilliseconds adds up the
 * count. Writing runs the other way: SplitMilliseconds breaks the count into fields, and the two
 * format functions print them. Both directions meet in DaysFromCivil and CivilFromDays, which are
 * inverses. No state is kept between calls, and a failed parse or format leaves the caller's
 * output untouched.
 */
#include "clips/stamp.h"

#include <cstdio>

namespace torvane::clips {

namespace {

constexpr int64_t kMillisecondsPerDay = 86400000;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1 to 12, since it indexes the table unchecked.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the date (proleptic Gregorian), by eras of 400
// years so that only non-negative divisions occur.
}  // namespace

int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Years are counted from March, so that the leap day falls at the very end: January and February
  // belong to the year before.
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // gives era -1 and year 399 of that era.
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t year_of_era = year - era * 400;
  // March is month 0 and February 11; five months from March have 153 days, and the formula
  // spreads them as 31, 30, 31, 30, 31. For 1 January 1970 the month is 10 and the result 306.
  int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t day_of_era = days - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters only on the era's final
  // day: 146096 gives 145999 / 365 = 399, where without it the year would come out as 400.
  int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t month_index = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  *month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  *year = year_of_era + era * 400 + (*month <= 2 ? 1 : 0);
}

namespace {

int Digits(std::string_view text, size_t from, size_t count) {
  int value = 0;
  // Nothing is checked here; callers have passed the same range through AllDigits.
  for (size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

bool AllDigits(std::string_view text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// A calendar time's fields, as the stamps write them.
struct Fields {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The milliseconds of fields that name a real date and time of the years
// 0001 to 9999; false for any other.
bool FieldsMilliseconds(const Fields& f, int64_t* milliseconds) {
  // The month is tested before DaysInMonth uses it. Negative times of day and years above 9999
  // need no test, because the fields come from at most four unsigned digits.
  if (f.year < 1 || f.month < 1 || f.month > 12 || f.day < 1 ||
      f.day > DaysInMonth(f.year, f.month) || f.hour > 23 || f.minute > 59 || f.second > 59) {
    return false;
  }
  *milliseconds =
      StampMilliseconds(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond);
  return true;
}

// The fields of a time; false outside the years 0001 to 9999.
bool SplitMilliseconds(int64_t milliseconds, Fields* f) {
  int64_t days = milliseconds / kMillisecondsPerDay;
  int64_t rest = milliseconds % kMillisecondsPerDay;
  // Times before 1970 leave a negative remainder, so a day is borrowed: -1 becomes day -1 with
  // 86399999 ms, the last millisecond of 31 December 1969.
  if (rest < 0) {
    rest += kMillisecondsPerDay;
    --days;
  }
  int64_t year = 0;
  CivilFromDays(days, &year, &f->month, &f->day);
  // Tested while still 64 bits wide, before the narrowing below.
  if (year < 1 || year > 9999) return false;
  f->year = static_cast<int>(year);
  f->millisecond = static_cast<int>(rest % 1000);
  int64_t seconds = rest / 1000;
  f->hour = static_cast<int>(seconds / 3600);
  f->minute = static_cast<int>(seconds / 60 % 60);
  f->second = static_cast<int>(seconds % 60);
  return true;
}

}  // namespace

std::string FormatTimeStamp(int year, int month, int day, int hour, int minute, int second,
                            int millisecond) {
  // Room for seven ints of any value: out-of-range fields make a longer text.
  char text[7 * 12 + 1];
  std::snprintf(text, sizeof(text), "%04i%02i%02i%02i%02i%02i%03i", year, month, day, hour, minute,
                second, millisecond);
  return text;
}

int64_t StampMilliseconds(int year, int month, int day, int hour, int minute, int second,
                          int millisecond) {
  return DaysFromCivil(year, month, day) * kMillisecondsPerDay +
         ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + millisecond;
}

bool IsStampShaped(std::string_view text) { return text.size() == 17 && AllDigits(text, 0, 17); }

bool ParseStamp(std::string_view text, int64_t* milliseconds) {
  if (!IsStampShaped(text)) return false;
  Fields fields;
  fields.year = Digits(text, 0, 4);
  fields.month = Digits(text, 4, 2);
  fields.day = Digits(text, 6, 2);
  fields.hour = Digits(text, 8, 2);
  fields.minute = Digits(text, 10, 2);
  fields.second = Digits(text, 12, 2);
  fields.millisecond = Digits(text, 14, 3);
  return FieldsMilliseconds(fields, milliseconds);
}

bool ParseTime(const std::string& text, int64_t* milliseconds) {
  // Seventeen digits that name no date fall through, and are then refused for lacking the dash.
  if (ParseStamp(text, milliseconds)) return true;
  // yyyy-mm-dd, then [T or blank] hh:mm, then :ss, then .f to .fff
  if (text.size() < 10 || !AllDigits(text, 0, 4) || text[4] != '-' || !AllDigits(text, 5, 2) ||
      text[7] != '-' || !AllDigits(text, 8, 2)) {
    return false;
  }
  Fields fields;
  fields.year = Digits(text, 0, 4);
  fields.month = Digits(text, 5, 2);
  fields.day = Digits(text, 8, 2);
  size_t at = 10;
  if (at < text.size()) {
    if ((text[at] != 'T' && text[at] != ' ') || text.size() < at + 6 ||
        !AllDigits(text, at + 1, 2) || text[at + 3] != ':' || !AllDigits(text, at + 4, 2)) {
      return false;
    }
    fields.hour = Digits(text, at + 1, 2);
    fields.minute = Digits(text, at + 4, 2);
    at += 6;
    if (at < text.size()) {
      if (text[at] != ':' || text.size() < at + 3 || !AllDigits(text, at + 1, 2)) return false;
      fields.second = Digits(text, at + 1, 2);
      at += 3;
    }
    if (at < text.size()) {
      // At least one character is left, so this cannot wrap. A lone point gives 0, which AllDigits
      // would accept, hence the explicit lower bound.
      size_t digits = text.size() - at - 1;
      if ((text[at] != '.' && text[at] != ',') || digits < 1 || digits > 3 ||
          !AllDigits(text, at + 1, digits)) {
        return false;
      }
      fields.millisecond = Digits(text, at + 1, digits);
      // Scales a short fraction to milliseconds: ".5" is read as 5 and becomes 500.
      for (size_t i = digits; i < 3; ++i) fields.millisecond *= 10;
    }
  }
  return FieldsMilliseconds(fields, milliseconds);
}

bool FormatStamp(int64_t milliseconds, std::string* text) {
  Fields f;
  if (!SplitMilliseconds(milliseconds, &f)) return false;
  *text = FormatTimeStamp(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond);
  return true;
}

bool FormatIsoTime(int64_t milliseconds, std::string* text) {
  Fields f;
  if (!SplitMilliseconds(milliseconds, &f)) return false;
  // The text takes 23 characters, as SplitMilliseconds keeps the year to four digits.
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%03d", f.year, f.month,
                f.day, f.hour, f.minute, f.second, f.millisecond);
  *text = buffer;
  return true;
}

}  // namespace torvane::clips
