// Clip file names and stamps: the bytes as a clip path for ParseClipTime and
// as a stamp for NextSecondStamp.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "clips/time_stamp.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"

namespace torvane::fuzz {
namespace {

bool IsDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int Field(const std::string& stamp, size_t pos, size_t width) {
  return std::atoi(stamp.substr(pos, width).c_str());
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// A 17-digit stamp whose fields name a real second of a four-digit year.
bool IsCalendarStamp(const std::string& stamp) {
  if (stamp.size() != 17 || !IsDigits(stamp)) return false;
  int year = Field(stamp, 0, 4), month = Field(stamp, 4, 2), day = Field(stamp, 6, 2);
  return year >= 1000 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) &&
         Field(stamp, 8, 2) < 24 && Field(stamp, 10, 2) < 60 && Field(stamp, 12, 2) < 60;
}

void CheckClipName(const std::string& path) {
  const clips::ClipTime time = clips::ParseClipTime(path);
  // The name's milliseconds are read but never kept.
  TORVANE_FUZZ_CHECK(time.millisecond == 0);
  TORVANE_FUZZ_CHECK(time.day_of_week == 0);
}

void CheckStamp(const std::string& stamp) {
  platform::Platform& platform = platform::Platform::Default();
  const std::string next = clips::NextSecondStamp(platform, stamp);
  if (stamp.size() != 17 || !IsDigits(stamp)) return;

  // A clip file named after the stamp gives back its six fields.
  const clips::ClipTime time = clips::ParseClipTime("R:\\Rec\\Event" + stamp + ".avi");
  TORVANE_FUZZ_CHECK(time.year == Field(stamp, 0, 4));
  TORVANE_FUZZ_CHECK(time.month == Field(stamp, 4, 2));
  TORVANE_FUZZ_CHECK(time.day == Field(stamp, 6, 2));
  TORVANE_FUZZ_CHECK(time.hour == Field(stamp, 8, 2));
  TORVANE_FUZZ_CHECK(time.minute == Field(stamp, 10, 2));
  TORVANE_FUZZ_CHECK(time.second == Field(stamp, 12, 2));
  const clips::ClipTime upper = clips::ParseClipTime("r:\\rec\\QZDST" + stamp + ".AVI");
  TORVANE_FUZZ_CHECK(upper.year == time.year && upper.month == time.month &&
                     upper.day == time.day && upper.hour == time.hour &&
                     upper.minute == time.minute && upper.second == time.second);

  if (next == stamp) {
    // Only a stamp that names no second the conversions accept, or the last
    // second they can represent, has no next one.
    TORVANE_FUZZ_CHECK(!IsCalendarStamp(stamp) || stamp.compare(0, 14, "99991231235959") == 0);
    return;
  }
  // The next second keeps the three millisecond digits.
  TORVANE_FUZZ_CHECK(next.size() == 17);
  TORVANE_FUZZ_CHECK(IsDigits(next));
  TORVANE_FUZZ_CHECK(next.compare(14, 3, stamp, 14, 3) == 0);
  if (IsCalendarStamp(stamp)) {
    // One second later, and no more than a carry away: the next second of
    // a real one is again a real one, later in the text's order.
    TORVANE_FUZZ_CHECK(IsCalendarStamp(next));
    TORVANE_FUZZ_CHECK(next > stamp);
    const bool carries = Field(stamp, 12, 2) == 59;
    if (!carries) {
      TORVANE_FUZZ_CHECK(next.compare(0, 12, stamp, 0, 12) == 0);
      TORVANE_FUZZ_CHECK(Field(next, 12, 2) == Field(stamp, 12, 2) + 1);
    } else {
      TORVANE_FUZZ_CHECK(Field(next, 12, 2) == 0);
    }
  }
}

}  // namespace
}  // namespace torvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  torvane::fuzz::CheckClipName(text);
  torvane::fuzz::CheckStamp(text);
  return 0;
}
