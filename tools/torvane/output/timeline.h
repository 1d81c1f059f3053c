// A picture of a recording's coverage over time: one lane per camera and
// sub-index, each clip span a bar, gaps left empty, removed clips and the
// last clip's probed end marked, under a time axis. Written as a
// self-contained SVG file, or an HTML page with the SVG inline and hover
// titles; nothing is fetched from anywhere.
#ifndef TORVANE_TOOLS_TORVANE_OUTPUT_TIMELINE_H_
#define TORVANE_TOOLS_TORVANE_OUTPUT_TIMELINE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "time/clip_span.h"
#include "time/slot_clips.h"

namespace torvane::tool {

// Neighbouring clip spans without a gap between them, as one bar.
struct TimelineBar {
  int64_t start = 0;
  int64_t end = 0;
  int32_t clips = 0;
  int32_t first_entry = 0;  // the bar's first and last clip in the table
  int32_t last_entry = 0;
};

struct TimelineLane {
  int32_t camera = 0;  // 1-64, as on the recorder
  int32_t sub_index = 0;
  SlotClips clips;
  std::vector<ClipSpan> spans;  // of `clips`, ordered by start
  int64_t max_clip = kNoMaxClip;
  std::vector<TimelineBar> bars;
  std::vector<int64_t> removed;  // stamps of the removed clips
  bool has_last = false;         // the table's last clip, whose end was probed
  ClipSpan last;
};

// The bars of `spans` (ordered by start) within [from, to): each span cut
// to the interval, neighbours that touch merged, spans covering no time
// left out.
std::vector<TimelineBar> MergeSpans(const std::vector<ClipSpan>& spans, int64_t from, int64_t to);

struct Timeline {
  std::string title;
  int64_t from = 0;  // the time axis, from < to
  int64_t to = 0;
  std::vector<TimelineLane> lanes;
};

enum class TimelineFormat { kSvg, kHtml };

std::string RenderTimeline(const Timeline& timeline, TimelineFormat format);

// The time from one axis tick to the next: the smallest of the round steps
// (a second to years) that puts at most `max_ticks` ticks on [from, to).
int64_t TickStep(int64_t from, int64_t to, int max_ticks);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_OUTPUT_TIMELINE_H_
