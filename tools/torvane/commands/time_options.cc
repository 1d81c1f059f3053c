/*
 * Turns the text of the time options into a TimeSelection of int64 times, and times back into text
 * in raw or ISO form. ReadTimeOptions checks the options and how they combine, using ReadTime for
 * the points in time. ShowStamp goes through ShowTime once its text has parsed as a stamp, and
 * MaxClipFor settles the clip length for one table.
 */
#include "commands/time_options.h"

#include "clips/stamp.h"
#include "time/seconds.h"

namespace torvane::tool {

namespace {

const char kTimeForms[] =
    "a 17-digit stamp yyyymmddhhmmssmmm or an ISO 8601 time such as 2024-03-01T12:03:17 or "
    "\"2024-03-01 12:03:17.250\" (no time zone: the stamps carry none)";

}  // namespace

bool ReadTime(const CommandLine& line, const std::string& name, int64_t* time, std::string* error) {
  if (clips::ParseTime(line.Value(name), time)) return true;
  *error = name + " must be " + kTimeForms + ", not \"" + line.Value(name) + "\"";
  return false;
}

std::string ShowStamp(const std::string& stamp, TimeForm form) {
  int64_t time = 0;
  // Text that does not parse comes back unchanged, so odd names stay visible in ISO form too.
  if (form == TimeForm::kRaw || !clips::ParseStamp(stamp, &time)) return stamp;
  return ShowTime(time, form);
}

std::string ShowTime(int64_t milliseconds, TimeForm form) {
  std::string text;
  bool ok = form == TimeForm::kIso ? clips::FormatIsoTime(milliseconds, &text)
                                   : clips::FormatStamp(milliseconds, &text);
  // A time that cannot be formatted gives an empty string, not an error.
  return ok ? text : std::string();
}

bool ReadTimeOptions(const CommandLine& line, TimeSelection* selection, std::string* error) {
  // Filled locally and copied out at the end, so a failure leaves `*selection` as it was.
  TimeSelection result;
  if (line.Has("--time")) {
    std::string form = line.Value("--time");
    if (form == "iso") {
      result.form = TimeForm::kIso;
    } else if (form != "raw") {
      *error = "--time must be raw or iso, not \"" + form + "\"";
      return false;
    }
  }
  if (line.Has("--max-clip")) {
    if (!ParseSeconds(line.Value("--max-clip"), &result.max_clip) || result.max_clip <= 0) {
      *error = "--max-clip must be a number of seconds above 0 such as 60 or 0.5, not \"" +
               line.Value("--max-clip") + "\"";
      return false;
    }
  }
  if (line.Has("--at")) {
    if (line.Has("--from") || line.Has("--to")) {
      *error = "--at cannot be combined with --from or --to";
      return false;
    }
    if (!ReadTime(line, "--at", &result.at, error)) return false;
    result.at_given = true;
  }
  if (line.Has("--from") && !ReadTime(line, "--from", &result.from, error)) return false;
  if (line.Has("--to") && !ReadTime(line, "--to", &result.to, error)) return false;
  result.interval_given = line.Has("--from") || line.Has("--to");
  // A bound not given keeps its default, kEarliest or kLatest, so --from alone is compared with
  // kLatest. Equal times are refused because [from, to) would hold nothing.
  if (result.interval_given && result.from >= result.to) {
    *error = "--from must be before --to";
    return false;
  }
  *selection = result;
  return true;
}

int64_t MaxClipFor(const TimeSelection& selection, const TextTable& names) {
  return selection.max_clip != kNoMaxClip ? selection.max_clip : MedianClipSpacing(names);
}

}  // namespace torvane::tool
