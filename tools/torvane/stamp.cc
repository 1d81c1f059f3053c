/*
 * Converts between 17-digit stamps, laid out as YYYYMMDDhhmmssmmm, and signed milliseconds since
 * 1970-01-01, and turns decimal seconds into milliseconds. Both stamp directions go through a
 * count of days, and each day has 86400000 ms, with no time zone or leap second. ParseStamp checks
 * the fields before StampMilliseconds, which checks nothing itself. Functions that return false
 * leave their output untouched.
 */
#include "stamp.h"

#include <cstdio>

namespace torvane::tool {

namespace {

constexpr int64_t kMillisecondsPerDay = 86400000;
constexpr int64_t kMaxSeconds = int64_t{100} * 366 * 86400;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the date (proleptic Gregorian), by eras of 400
// years so that only non-negative divisions occur.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Years are counted from March, which puts the leap day last, so the month formula below needs
  // no leap case. 1970-01-01 becomes year 1969, era 4, day of era 135080, and the result is 0.
  year -= month <= 2 ? 1 : 0;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t year_of_era = year - era * 400;
  int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t day_of_era = days - era * 146097;
  // The corrections take out leap days before the division by 365. For the era's last day, 146096,
  // this gives 145999 / 365 = 399; without the last term it would be 400.
  int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t month_index = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  *month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  *year = year_of_era + era * 400 + (*month <= 2 ? 1 : 0);
}

int Digits(const std::string& text, size_t from, size_t count) {
  int value = 0;
  for (size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

int64_t StampMilliseconds(int year, int month, int day, int hour, int minute, int second,
                          int millisecond) {
  return DaysFromCivil(year, month, day) * kMillisecondsPerDay +
         ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + millisecond;
}

bool ParseStamp(const std::string& text, int64_t* milliseconds) {
  if (text.size() != 17) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  int year = Digits(text, 0, 4);
  int month = Digits(text, 4, 2);
  int day = Digits(text, 6, 2);
  int hour = Digits(text, 8, 2);
  int minute = Digits(text, 10, 2);
  int second = Digits(text, 12, 2);
  int millisecond = Digits(text, 14, 3);
  // The month is tested before DaysInMonth, which uses it as an array index.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  *milliseconds = StampMilliseconds(year, month, day, hour, minute, second, millisecond);
  return true;
}

bool FormatStamp(int64_t milliseconds, std::string* text) {
  int64_t days = milliseconds / kMillisecondsPerDay;
  int64_t rest = milliseconds % kMillisecondsPerDay;
  // Division truncates toward zero, so times before 1970 borrow a day: -1 becomes day -1 with rest
  // 86399999, or 19691231235959999.
  if (rest < 0) {
    rest += kMillisecondsPerDay;
    --days;
  }
  int64_t year = 0;
  int month = 0;
  int day = 0;
  CivilFromDays(days, &year, &month, &day);
  if (year < 1 || year > 9999) return false;
  int millisecond = static_cast<int>(rest % 1000);
  int64_t seconds = rest / 1000;
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%04d%02d%02d%02d%02d%02d%03d", static_cast<int>(year),
                month, day, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60), millisecond);
  *text = buffer;
  return true;
}

bool ParseSeconds(const std::string& text, int64_t* milliseconds) {
  size_t dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  // Twelve digits at most keep the sum below from overflowing before it is compared with
  // kMaxSeconds.
  if (whole.empty() || whole.size() > 12 || fraction.size() > 3) return false;
  if (dot != std::string::npos && fraction.empty()) return false;
  // A second dot ends up in the fraction and is refused here, as is a sign.
  for (char c : whole + fraction) {
    if (c < '0' || c > '9') return false;
  }
  int64_t seconds = 0;
  for (char c : whole) seconds = seconds * 10 + (c - '0');
  if (seconds > kMaxSeconds) return false;
  int64_t thousandths = 0;
  for (size_t i = 0; i < 3; ++i) {
    // Missing places count as zeros, so "1.5" gives 500 thousandths and 1500 in all.
    thousandths = thousandths * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  }
  *milliseconds = seconds * 1000 + thousandths;
  return true;
}

}  // namespace torvane::tool
