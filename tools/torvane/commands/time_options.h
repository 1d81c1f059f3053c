// The time options that the tool's commands share: which clips by time
// (--at, --from, --to), how long a clip may cover (--max-clip) and how
// times are shown (--time raw|iso).
#ifndef TORVANE_TOOLS_TORVANE_COMMANDS_TIME_OPTIONS_H_
#define TORVANE_TOOLS_TORVANE_COMMANDS_TIME_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "time/clip_span.h"

namespace torvane::tool {

enum class TimeForm {
  kRaw,  // the 17-digit stamps as the tables hold them
  kIso,  // 2024-03-01T12:03:17.250
};

// A table's stamp as shown: as stored for kRaw, or when it is not a stamp;
// in ISO form otherwise.
std::string ShowStamp(const std::string& stamp, TimeForm form);
// A time as shown.
std::string ShowTime(int64_t milliseconds, TimeForm form);

struct TimeSelection {
  bool at_given = false;
  int64_t at = 0;
  bool interval_given = false;  // --from or --to
  int64_t from = kEarliest;
  int64_t to = kLatest;
  int64_t max_clip = kNoMaxClip;  // --max-clip; kNoMaxClip: not given
  TimeForm form = TimeForm::kRaw;
};

// Reads the time options of `line` that the command took: --at T, --from T,
// --to T (T a stamp or an ISO 8601 time), --max-clip SECONDS and --time
// raw|iso. False with a
// message for a wrong value, --at with --from or --to, or --from not
// before --to.
bool ReadTimeOptions(const CommandLine& line, TimeSelection* selection, std::string* error);

// The time option `name` of `line` (a 17-digit stamp or an ISO 8601 time),
// as every command reads a time. False with a message for any other value.
bool ReadTime(const CommandLine& line, const std::string& name, int64_t* time, std::string* error);

// The maximum clip length for one table: --max-clip, or else the median
// spacing of its clips.
int64_t MaxClipFor(const TimeSelection& selection, const TextTable& names);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_COMMANDS_TIME_OPTIONS_H_
