#include "clips/calendar.h"

#include <cmath>
#include <cstdint>

namespace torvane::clips {

namespace {

// A value of the discontinuous form (fraction counted forward from the start
// of a negative day) as a number that grows steadily with time.
double ToContinuous(double value) {
  if (value >= 0) return value;
  double day = std::ceil(value);
  return day - (value - day);
}

// The reverse of ToContinuous().
double FromContinuous(double value) {
  if (value >= 0) return value;
  double day = std::floor(value);
  return day + (day - value);
}

// One field of `time`, or -1 when it has none.
int FieldOf(const CalendarTime& time, uint16_t platform::SystemTime::*field) {
  platform::SystemTime fields;
  return time.GetFields(&fields) ? fields.*field : -1;
}

}  // namespace

platform::SystemTime MakeSystemTime(int year, int month, int day, int hour, int minute,
                                    int second) {
  platform::SystemTime time;
  time.year = static_cast<uint16_t>(year);
  time.month = static_cast<uint16_t>(month);
  time.day = static_cast<uint16_t>(day);
  time.hour = static_cast<uint16_t>(hour);
  time.minute = static_cast<uint16_t>(minute);
  time.second = static_cast<uint16_t>(second);
  return time;
}

TimeSpan::TimeSpan(int days, int hours, int minutes, int seconds)
    : days_(days + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0),
      valid_(days_ >= -kMaxDays && days_ <= kMaxDays) {}

CalendarTime::CalendarTime(platform::Platform& platform)
    : platform_(&platform), value_(0.0), valid_(true) {}

CalendarTime::CalendarTime(platform::Platform& platform, int year, int month, int day, int hour,
                           int minute, int second)
    : platform_(&platform), value_(0.0), valid_(false) {
  double value = 0.0;
  if (platform.SystemTimeToVariantTime(MakeSystemTime(year, month, day, hour, minute, second),
                                       &value)) {
    value_ = value;
    valid_ = true;
  }
}

CalendarTime CalendarTime::Plus(const TimeSpan& span) const {
  if (!valid_ || !span.valid()) return CalendarTime(*platform_, 0.0, false);
  double sum = FromContinuous(ToContinuous(value_) + span.days());
  return CalendarTime(*platform_, sum, std::isfinite(sum));
}

bool CalendarTime::GetFields(platform::SystemTime* time) const {
  if (!valid_) return false;
  platform::SystemTime fields;
  if (!platform_->VariantTimeToSystemTime(value_, &fields)) return false;
  *time = fields;
  return true;
}

int CalendarTime::Year() const { return FieldOf(*this, &platform::SystemTime::year); }
int CalendarTime::Month() const { return FieldOf(*this, &platform::SystemTime::month); }
int CalendarTime::Day() const { return FieldOf(*this, &platform::SystemTime::day); }
int CalendarTime::Hour() const { return FieldOf(*this, &platform::SystemTime::hour); }
int CalendarTime::Minute() const { return FieldOf(*this, &platform::SystemTime::minute); }
int CalendarTime::Second() const { return FieldOf(*this, &platform::SystemTime::second); }

}  // namespace torvane::clips
