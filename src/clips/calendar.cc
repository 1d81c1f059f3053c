#include "clips/calendar.h"

#include <cmath>
#include <cstdint>

namespace torvane::clips {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMaxSpanSeconds = static_cast<int64_t>(TimeSpan::kMaxDays) * kSecondsPerDay;

// A calendar value as whole seconds since day zero's midnight, a number that
// grows steadily with time: the day is the value truncated toward zero and
// the time of day its distance from it, for negative values as well.
int64_t ToSeconds(double value) {
  double day = std::trunc(value);
  return static_cast<int64_t>(day) * kSecondsPerDay +
         std::llround(std::fabs(value - day) * static_cast<double>(kSecondsPerDay));
}

// The reverse of ToSeconds(), as the platform's conversion forms a value: one
// division, added to the day or, for a negative day, subtracted.
double FromSeconds(int64_t seconds) {
  int64_t day = seconds / kSecondsPerDay;
  int64_t time_of_day = seconds % kSecondsPerDay;
  if (time_of_day < 0) {
    --day;
    time_of_day += kSecondsPerDay;
  }
  double fraction = static_cast<double>(time_of_day) / static_cast<double>(kSecondsPerDay);
  double whole = static_cast<double>(day);
  return day >= 0 ? whole + fraction : whole - fraction;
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
    : seconds_(int64_t{days} * kSecondsPerDay + int64_t{hours} * 3600 + int64_t{minutes} * 60 +
               seconds),
      valid_(seconds_ >= -kMaxSpanSeconds && seconds_ <= kMaxSpanSeconds) {}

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
  return CalendarTime(*platform_, FromSeconds(ToSeconds(value_) + span.seconds()), true);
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
