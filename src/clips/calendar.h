// The little calendar arithmetic of clip times: a point in time as an OLE
// automation date and a length of time in days, each with a validity flag.
#ifndef TORVANE_CLIPS_CALENDAR_H_
#define TORVANE_CLIPS_CALENDAR_H_

#include <cstdint>

#include "platform/platform.h"

namespace torvane::clips {

// The six fields in the platform's structure (day of week and millisecond
// 0). Its fields are 16-bit: values out of that range wrap, as they would
// there.
platform::SystemTime MakeSystemTime(int year, int month, int day, int hour, int minute, int second);

// A length of time, held in whole seconds and read as a count of days.
class TimeSpan {
 public:
  // The largest length a span may have, in days, either way.
  static constexpr double kMaxDays = 3615897.0;

  // days * 86400 + hours * 3600 + minutes * 60 + seconds seconds; invalid
  // when that lies beyond kMaxDays either way.
  TimeSpan(int days, int hours, int minutes, int seconds);

  bool valid() const { return valid_; }
  int64_t seconds() const { return seconds_; }
  // days + hours / 24 + minutes / 1440 + seconds / 86400.
  double days() const { return static_cast<double>(seconds_) / 86400.0; }

 private:
  int64_t seconds_;
  bool valid_;
};

// A point in time: days since 30 December 1899 00:00 with the time of day as
// the fraction. For dates before that day the fraction counts forward from
// the start of the day (-1.25 is 29 December 1899 06:00), so such values are
// not continuous; Plus() accounts for that.
class CalendarTime {
 public:
  // Day zero, valid.
  explicit CalendarTime(platform::Platform& platform);
  // The six fields through the platform's SystemTimeToVariantTime (day of
  // week and millisecond 0); invalid when the conversion refuses them.
  CalendarTime(platform::Platform& platform, int year, int month, int day, int hour, int minute,
               int second);

  bool valid() const { return valid_; }
  double value() const { return value_; }

  // This time moved by `span`, counted in whole seconds, so that the sum is
  // exact on every day: a fraction of a day added to a negative value can
  // round onto the wrong side of a midnight. The sum has the form the
  // platform's conversion gives (a day number and the time of day as its
  // fraction); it is valid even where GetFields() then refuses it. Invalid
  // when either operand is invalid.
  CalendarTime Plus(const TimeSpan& span) const;

  // All fields at once, rounded to the nearest second (day of week filled
  // in, millisecond 0). False when the time is invalid or the platform's
  // VariantTimeToSystemTime refuses it; `*time` is then untouched.
  bool GetFields(platform::SystemTime* time) const;

  // Each field alone, or -1 when GetFields() would fail.
  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;

 private:
  CalendarTime(platform::Platform& platform, double value, bool valid)
      : platform_(&platform), value_(value), valid_(valid) {}

  platform::Platform* platform_;
  double value_;
  bool valid_;
};

}  // namespace torvane::clips

#endif  // TORVANE_CLIPS_CALENDAR_H_
