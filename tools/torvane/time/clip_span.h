// The time a clip covers, worked out from one loaded table, and the time
// queries over it. The rule, stated once for every command (docs/time.md):
// a clip covers from its start (its clip name, the stamp of its record) to
// the start of the next clip of the same table, or, for the table's last
// clip, to the end that the load probed from its file; and never longer
// than the maximum clip length, so that a gap in the recording stays a gap.
#ifndef TORVANE_TOOLS_TORVANE_TIME_CLIP_SPAN_H_
#define TORVANE_TOOLS_TORVANE_TIME_CLIP_SPAN_H_

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "time/text_table.h"

namespace torvane::tool {

// Times are milliseconds on the stamps' own scale (stamp.h).
inline constexpr int64_t kEarliest = std::numeric_limits<int64_t>::min();
inline constexpr int64_t kLatest = std::numeric_limits<int64_t>::max();
// The maximum clip length that puts no bound on a span.
inline constexpr int64_t kNoMaxClip = 0;

struct ClipSpan {
  int64_t start = 0;
  int64_t end = 0;      // start <= end; start == end: the clip covers no time
  int32_t entry = 0;    // the clip's place in the table
  bool capped = false;  // cut to the maximum clip length
};

// The median time from one clip's start to the next in start order, over
// the clip names that are stamps; of an even count the lower middle one.
// kNoMaxClip when there are fewer than two distinct starts.
int64_t MedianClipSpacing(const TextTable& names);
int64_t MedianClipSpacing(const std::vector<std::string>& names);

// The spans of one table, ordered by start (by table order among equal
// starts), with the queries that find clips by time by binary search.
class ClipSpans {
 public:
  // `names` is the clip-name table, `last_end` the end-time entry of the
  // table's last clip. `max_clip` bounds every span (kNoMaxClip: no
  // bound). Clip names that are not stamps get no span; their entries are
  // in unplaced(). When equal names occur, the first in table order takes
  // the span and the others cover no time. The names are read, not kept.
  ClipSpans(const TextTable& names, std::string_view last_end, int64_t max_clip);
  ClipSpans(const std::vector<std::string>& names, const std::string& last_end, int64_t max_clip);

  const std::vector<ClipSpan>& spans() const { return spans_; }
  const std::vector<int32_t>& unplaced() const { return unplaced_; }

  // The clip covering `time` (start <= time < end), or null.
  const ClipSpan* At(int64_t time) const;
  // The clips whose spans overlap [from, to), in start order: a clip that
  // started before `from` and runs past it is the first; a clip that covers
  // no time is listed when its start lies in the interval.
  // REQUIRES: from < to.
  std::vector<ClipSpan> Overlapping(int64_t from, int64_t to) const;

 private:
  std::vector<ClipSpan> spans_;
  std::vector<int32_t> unplaced_;
};

// What ForEachSpan found of the names that are no stamps.
struct UnplacedClips {
  int64_t count = 0;
  int32_t first = -1;  // the first of them in table order, -1 without any
};

// Calls `visit` with each span of `names`, as ClipSpans gives them, in the
// same order. A table in time order, the usual case, is read twice and
// none of it kept; one out of order is held as ClipSpans.
UnplacedClips ForEachSpan(const TextTable& names, std::string_view last_end, int64_t max_clip,
                          const std::function<void(const ClipSpan&)>& visit);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_TIME_CLIP_SPAN_H_
