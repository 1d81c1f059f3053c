// The recorder's clip time stamps, 17 digits "yyyymmddhhmmssmmm": their text
// form, their reading, and the civil-day arithmetic that spaces clips in
// time, for the library, the tool and the benchmarks alike. A stamp is
// handled as milliseconds since 1 January 1970 in the proleptic Gregorian
// calendar; no time zone enters it, as none enters the stamps.
#ifndef TORVANE_CLIPS_STAMP_H_
#define TORVANE_CLIPS_STAMP_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace torvane::clips {

// "%04i%02i%02i%02i%02i%02i%03i" of the seven fields, whatever their values
// (fields out of range make a longer text).
std::string FormatTimeStamp(int year, int month, int day, int hour, int minute, int second,
                            int millisecond);

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and the
// date of such a day count.
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day);

// Exactly 17 ASCII digits, the shape of a record's stamp, whether or not
// they name a date.
bool IsStampShaped(std::string_view text);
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
}  // namespace torvane::clips

#endif  // TORVANE_CLIPS_STAMP_H_
