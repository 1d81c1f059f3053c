#include "clips/time_stamp.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "clips/calendar.h"
#include "dbfile/db_format.h"

namespace torvane::clips {

namespace {

// Positions and widths of the stamp's fields.
constexpr size_t kYearPos = 0, kYearWidth = 4;
constexpr size_t kMonthPos = 4, kDayPos = 6, kHourPos = 8, kMinutePos = 10, kSecondPos = 12;
constexpr size_t kTwoDigits = 2;
constexpr size_t kMillisecondPos = 14, kMillisecondWidth = 3;

// The integer of stamp[pos, pos + width) as atoi reads it; only the
// characters that are there count, so a short stamp gives 0 for what is
// missing.
int StampField(const std::string& stamp, size_t pos, size_t width) {
  if (pos >= stamp.size()) return 0;
  return std::atoi(stamp.substr(pos, width).c_str());
}

}  // namespace

ClipTime ParseClipTime(const std::string& path) {
  std::string name = path.size() > dbfile::kClipFileNameLength
                         ? path.substr(path.size() - dbfile::kClipFileNameLength)
                         : path;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  // The count of fields assigned does not matter: those not reached stay 0.
  if (name.compare(0, 5, "qzdst") == 0) {
    (void)std::sscanf(name.c_str(), "qzdst%4d%2d%2d%2d%2d%2d%3d.avi", &year, &month, &day, &hour,
                      &minute, &second, &millisecond);
  } else {
    (void)std::sscanf(name.c_str(), "event%4d%2d%2d%2d%2d%2d%3d.avi", &year, &month, &day, &hour,
                      &minute, &second, &millisecond);
  }

  // Millisecond 0: the scanned milliseconds are not kept.
  return MakeSystemTime(year, month, day, hour, minute, second);
}

std::string NextSecondStamp(platform::Platform& platform, const std::string& stamp) {
  CalendarTime time(
      platform, StampField(stamp, kYearPos, kYearWidth), StampField(stamp, kMonthPos, kTwoDigits),
      StampField(stamp, kDayPos, kTwoDigits), StampField(stamp, kHourPos, kTwoDigits),
      StampField(stamp, kMinutePos, kTwoDigits), StampField(stamp, kSecondPos, kTwoDigits));
  platform::SystemTime next;
  // Fields that form no date have no next second; the stamp is answered as
  // it came rather than a made-up time.
  if (!time.Plus(TimeSpan(0, 0, 0, 1)).GetFields(&next)) return stamp;
  return FormatTimeStamp(next.year, next.month, next.day, next.hour, next.minute, next.second,
                         StampField(stamp, kMillisecondPos, kMillisecondWidth));
}

}  // namespace torvane::clips
