// The recorder's clip time stamps: 17 digits "yyyymmddhhmmssmmm", and the
// arithmetic that spaces clips in time. A stamp is handled as milliseconds
// since 1 January 1970 in the proleptic Gregorian calendar; no time zone
// enters it, as none enters the stamps.
#ifndef TORVANE_TOOLS_TORVANE_TIME_STAMP_H_
#define TORVANE_TOOLS_TORVANE_TIME_STAMP_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace torvane::tool {

// Exactly 17 digits naming a real date and time of the years 0001 to 9999.
bool ParseStamp(std::string_view text, int64_t* milliseconds);
// False when `milliseconds` falls outside the years 0001 to 9999.
bool FormatStamp(int64_t milliseconds, std::string* text);
// Milliseconds of a calendar time; REQUIRES: valid fields.
int64_t StampMilliseconds(int year, int month, int day, int hour, int minute, int second,
                          int millisecond);
// A time as people give it: a 17-digit stamp, or ISO 8601 local time
// "2024-03-01T12:03:17" (a blank may stand for the T; the seconds, or the
// whole time of day, may be left out; up to three decimals of the second
// after '.' or ','). No time zone is applied, as none is in the stamps, and
// one written after the time is refused. False for anything else or a date
// that does not exist.
bool ParseTime(const std::string& text, int64_t* milliseconds);
// The ISO 8601 form "2024-03-01T12:03:17.250", always with milliseconds;
// false outside the years 0001 to 9999.
bool FormatIsoTime(int64_t milliseconds, std::string* text);
// A count of seconds with at most three decimals ("60", "0.5", "1.250"),
// as milliseconds; false for anything else or more than 100 years.
bool ParseSeconds(const std::string& text, int64_t* milliseconds);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_TIME_STAMP_H_
