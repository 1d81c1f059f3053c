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

}  // namespace

TimeSpan::TimeSpan(int days, int hours, int minutes, int seconds)
    : days_(days + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0),
      valid_(days_ >= -kMaxDays && days_ <= kMaxDays) {}

CalendarTime::CalendarTime(platform::Platform& platform)
    : platform_(&platform), value_(0.0), valid_(true) {}

CalendarTime::CalendarTime(platform::Platform& platform, int year, int month, int day, int hour,
                           int minute, int second)
    : platform_(&platform), value_(0.0), valid_(false) {
  platform::SystemTime time;
  // The fields are 16-bit, as the platform's structure has them; values out
  // of that range wrap, as they would there.
  time.year = static_cast<uint16_t>(year);
  time.month = static_cast<uint16_t>(month);
  time.day = static_cast<uint16_t>(day);
  time.hour = static_cast<uint16_t>(hour);
  time.minute = static_cast<uint16_t>(minute);
  time.second = static_cast<uint16_t>(second);
  double value = 0.0;
  if (platform.SystemTimeToVariantTime(time, &value)) {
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

int CalendarTime::Year() const {
  platform::SystemTime time;
  return GetFields(&time) ? time.year : -1;
}

int CalendarTime::Month() const {
  platform::SystemTime time;
  return GetFields(&time) ? time.month : -1;
}

int CalendarTime::Day() const {
  platform::SystemTime time;
  return GetFields(&time) ? time.day : -1;
}

int CalendarTime::Hour() const {
  platform::SystemTime time;
  return GetFields(&time) ? time.hour : -1;
}

int CalendarTime::Minute() const {
  platform::SystemTime time;
  return GetFields(&time) ? time.minute : -1;
}

int CalendarTime::Second() const {
  platform::SystemTime time;
  return GetFields(&time) ? time.second : -1;
}

}  // namespace torvane::clips
