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
#include "time/text_table.h"

namespace torvane::tool {

// Neighbouring clip spans without a gap between them, as one bar.
struct TimelineBar {
  int64_t start = 0;
  int64_t end = 0;
  int32_t clips = 0;
  int32_t first_entry = 0;  // the bar's first and last clip in the table
  int32_t last_entry = 0;
  // Of the HTML page: the hover texts of the first and the last clip
  // (name, span, path); empty in an SVG file.
  std::string first_clip;
  std::string last_clip;
};

// One lane as it is drawn: what it shows of the time axis, with nothing
// kept of its tables.
struct TimelineLane {
  int32_t camera = 0;  // 1-64, as on the recorder
  int32_t sub_index = 0;
  int64_t clips = 0;  // the clips drawn: those within the time axis
  int64_t max_clip = kNoMaxClip;
  std::vector<TimelineBar> bars;
  std::vector<int64_t> removed;  // stamps of the removed clips
  bool has_last = false;         // the table's last clip, whose end was probed
  ClipSpan last;
  std::string last_name;  // of `last`
};

// The bars of spans given one at a time in start order, within [from, to):
// each span cut to the interval, neighbours that touch merged, spans
// covering no time left out; and how many clips the interval [from, to]
// shows: those that overlap it, and those covering no time that start
// within it. With `names` and `paths` (the slot's tables, which must
// outlive it) each bar gets the hover texts of its first and last clips.
class TimelineBars {
 public:
  TimelineBars(int64_t from, int64_t to, const TextTable* names = nullptr,
               const TextTable* paths = nullptr);

  void Add(const ClipSpan& span);
  // The bars, once every span is added.
  std::vector<TimelineBar> Take();
  int64_t clips() const { return clips_; }

 private:
  void CloseBar();

  int64_t from_;
  int64_t to_;
  const TextTable* names_;
  const TextTable* paths_;
  std::vector<TimelineBar> bars_;
  ClipSpan last_;  // the last clip of the last bar
  int64_t clips_ = 0;
};

// TimelineBars of `spans` (ordered by start).
std::vector<TimelineBar> MergeSpans(const std::vector<ClipSpan>& spans, int64_t from, int64_t to);

struct Timeline {
  std::string title;
  int64_t from = 0;  // the time axis, from < to
  int64_t to = 0;
  std::vector<TimelineLane> lanes;
};

enum class TimelineFormat { kSvg, kHtml };

std::string RenderTimeline(const Timeline& timeline, TimelineFormat format);

// The time from one axis tick to the next, as a nominal length for the
// steps of months and years: the smallest of the round steps (a second to
// millennia) that puts at most `max_ticks` ticks on [from, to).
int64_t TickStep(int64_t from, int64_t to, int max_ticks);

// A tick of the time axis and its label.
struct AxisTick {
  int64_t time = 0;
  std::string label;      // "12:30", "12:30:15", "2024-03-08", "2024-03", "2024"
  bool midnight = false;  // a day starts here, on an axis of times of day
};

// The time axis of [from, to]: ticks at the step TickStep chooses, each on
// a calendar boundary (whole seconds, minutes and hours counted from
// midnight, midnights, the 1st, 8th, 15th and 22nd of a month, month
// starts, year starts), and a label for its start, which is rarely a tick.
struct TimeAxis {
  int64_t step = 0;           // as TickStep gives it
  bool times_of_day = false;  // the ticks are times of day, with dates under them
  // The start's time in the form of the ticks' labels, as precise as it
  // needs ("08:00:30" on an axis of minutes); its date where the ticks are
  // days or longer.
  std::string start_label;
  std::string start_date;       // "2024-03-01"
  std::vector<AxisTick> ticks;  // ascending, within [from, to]
};
TimeAxis MakeTimeAxis(int64_t from, int64_t to, int max_ticks);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_OUTPUT_TIMELINE_H_
