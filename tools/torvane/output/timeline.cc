/*
 * Draws a timeline as text, in stages that share times counted in milliseconds. TimelineBars cuts
 * clip spans to the axis and joins those that touch into bars; MakeTimeAxis picks a round step
 * from a table and places labelled ticks on calendar boundaries; Painter turns lanes and axis into
 * SVG elements appended to one string. RenderTimeline runs the painter and puts the XML or HTML
 * frame around its result. The lanes must hold their finished bars before the drawing starts,
 * while the painter makes the axis itself from the timeline's range.
 */
#include "output/timeline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "clips/stamp.h"

namespace torvane::tool {

namespace {

// Times are 64-bit counts of milliseconds, and the type carries through the products below: 25
// days already exceed a signed 32-bit count.
constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
constexpr int kLastYear = 9999;  // of the stamps

// Layout, in pixels.
constexpr int kWidth = 1200;
constexpr int kLabelWidth = 160;
// Holds the right half of a label centred on the axis's end: a date of 10 characters at 7 px is 70
// px wide, so 35 px of it lie beyond the plot.
constexpr int kRightMargin = 40;
// 1200 - 160 - 40 = 1000 px, so one pixel stands for a thousandth of the time range.
constexpr int kPlotWidth = kWidth - kLabelWidth - kRightMargin;
constexpr int kHeaderHeight = 64;
constexpr int kLaneHeight = 22;
// Leaves 12 px between lanes, into which the probed-end line reaches 3 px above and below its
// lane.
constexpr int kLanePitch = 34;
constexpr int kAxisHeight = 44;
constexpr int kLegendHeight = 70;
constexpr int kMaxTicks = 10;

// The order of the rules matters: the start's date carries both date-label and start-label, and of
// two rules of equal weight the later one wins, so start-label must stay below date-label for that
// text to be left-aligned.
const char kStyle[] =
    "text{font-family:sans-serif;font-size:12px;fill:#222}"
    ".title{font-size:16px;font-weight:bold}"
    ".lane-bg{fill:#eeeeee}"
    ".bar{fill:#2f6fb0}"
    ".removed{fill:#d62728}"
    ".probed-end{stroke:#111;stroke-width:2}"
    ".grid{stroke:#777;stroke-opacity:0.35;stroke-width:1}"
    ".tick{stroke:#444;stroke-width:1}"
    ".tick-label{text-anchor:middle}"
    ".date-label{text-anchor:middle;fill:#555}"
    ".start-label{text-anchor:start}";

// Estimated width of a character of the axis's labels (12 px sans-serif
// digits), to keep labels from overlapping.
constexpr double kCharWidth = 7;
constexpr double kLabelGap = 8;

// How the ticks of a step fall on the calendar.
enum class StepKind {
  kFixed,        // multiples of the step from midnight
  kDaysOfMonth,  // days 1, 1 + n, 1 + 2n ... of each month, each a whole step before its end
  kMonths,       // the first day of every n-th month from January
  kYears,        // 1 January of every year divisible by n
};

struct AxisStep {
  int64_t nominal;  // its length, for choosing; of months and years their mean length
  StepKind kind;
  // Zero for kFixed, whose ticks are spaced by `nominal`; the calendar kinds divide or advance by
  // it and need at least 1.
  int count;  // of days, months or years
};

constexpr int64_t kMonthMean = 2629746000;  // 365.2425 days / 12
constexpr int64_t kYearMean = 31556952000;

// Round steps of the time axis, ascending.
// clang-format off
const AxisStep kAxisSteps[] = {
    {kSecond, StepKind::kFixed, 0}, {2 * kSecond, StepKind::kFixed, 0},
    {5 * kSecond, StepKind::kFixed, 0}, {10 * kSecond, StepKind::kFixed, 0},
    {15 * kSecond, StepKind::kFixed, 0}, {30 * kSecond, StepKind::kFixed, 0},
    {kMinute, StepKind::kFixed, 0}, {2 * kMinute, StepKind::kFixed, 0},
    {5 * kMinute, StepKind::kFixed, 0}, {10 * kMinute, StepKind::kFixed, 0},
    {15 * kMinute, StepKind::kFixed, 0}, {30 * kMinute, StepKind::kFixed, 0},
    {kHour, StepKind::kFixed, 0}, {2 * kHour, StepKind::kFixed, 0},
    {3 * kHour, StepKind::kFixed, 0}, {6 * kHour, StepKind::kFixed, 0},
    {12 * kHour, StepKind::kFixed, 0}, {kDay, StepKind::kFixed, 0},
    {2 * kDay, StepKind::kDaysOfMonth, 2}, {7 * kDay, StepKind::kDaysOfMonth, 7},
    {14 * kDay, StepKind::kDaysOfMonth, 14},
    {kMonthMean, StepKind::kMonths, 1}, {2 * kMonthMean, StepKind::kMonths, 2},
    {3 * kMonthMean, StepKind::kMonths, 3}, {6 * kMonthMean, StepKind::kMonths, 6},
    {kYearMean, StepKind::kYears, 1}, {2 * kYearMean, StepKind::kYears, 2},
    {5 * kYearMean, StepKind::kYears, 5}, {10 * kYearMean, StepKind::kYears, 10},
    {20 * kYearMean, StepKind::kYears, 20}, {50 * kYearMean, StepKind::kYears, 50},
    {100 * kYearMean, StepKind::kYears, 100}, {200 * kYearMean, StepKind::kYears, 200},
    {500 * kYearMean, StepKind::kYears, 500}, {1000 * kYearMean, StepKind::kYears, 1000},
    {2000 * kYearMean, StepKind::kYears, 2000}};
// clang-format on

int64_t FloorDiv(int64_t a, int64_t b) {
  // Division in C++ cuts toward zero, which would round times before zero up. FloorDiv(-1500,
  // 1000) starts with q = -1 and remainder -500; the signs differ, so the result is -2.
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Text as XML character data or attribute value, in ASCII: each byte stands
// for the character of the same number (the tables' text is narrow), and
// the control characters, which XML cannot carry, become U+FFFD.
std::string Xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Plain char may be signed; without the cast, bytes from 0x80 on could compare as negative and
    // be taken for control characters.
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (byte == '\n' || byte == '\t') {
          // Line breaks must survive here, because the hover texts use them to separate name, path
          // and the first and last clip.
          out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
          out += "&#xFFFD;";
        } else if (byte >= 0x80) {
          char buffer[16];
          // Byte 0xE9 becomes the six characters of the reference to U+00E9, which keeps the
          // output in ASCII.
          std::snprintf(buffer, sizeof(buffer), "&#x%02X;", byte);
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string Iso(int64_t time) {
  std::string text;
  return clips::FormatIsoTime(time, &text) ? text : std::string("?");
}

std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%.2f", value);
  return buffer;
}

// A length of time as people say it: "90 s", "2 min 30 s", "1 h 5 min".
std::string Duration(int64_t milliseconds) {
  // Lengths with a fraction of a second, or under a minute, are given in seconds alone: 90500
  // gives "90.500 s". Whole seconds from a minute up are split into units below: 90000 gives "1
  // min 30 s".
  if (milliseconds % kSecond != 0 || milliseconds < kMinute) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%lld.%03d s",
                  static_cast<long long>(milliseconds / kSecond),
                  static_cast<int>(milliseconds % kSecond));
    std::string text = buffer;
    // "60.000 s" reads better as "60 s".
    if (text.size() > 6 && text.compare(text.size() - 6, 6, ".000 s") == 0) {
      // Takes out the four characters ".000" and leaves the " s": "45.000 s" becomes "45 s".
      text.erase(text.size() - 6, 4);
    }
    return text;
  }
  int64_t seconds = milliseconds / kSecond;
  std::string text;
  // Each unit is taken from the remainder of the next larger one, and units that are zero are left
  // out: 93784 seconds give "1 d 2 h 3 min 4 s".
  if (seconds >= 86400) text += std::to_string(seconds / 86400) + " d ";
  if (seconds % 86400 >= 3600) text += std::to_string(seconds % 86400 / 3600) + " h ";
  if (seconds % 3600 >= 60) text += std::to_string(seconds % 3600 / 60) + " min ";
  if (seconds % 60 != 0) text += std::to_string(seconds % 60) + " s ";
  // Drops the blank after the last unit. The text cannot be empty, since at least 60 seconds reach
  // this point and so some unit was written.
  text.pop_back();
  return text;
}

// Takes the first step that fits, which is the smallest because the table ascends. For one hour
// and 10 ticks, 5 minutes give 12 and fail, 10 minutes give 6 and are chosen. The reference points
// into the static table, so it stays valid after the call.
const AxisStep& ChooseStep(int64_t from, int64_t to, int max_ticks) {
  for (const AxisStep& step : kAxisSteps) {
    // The quotient must stay below the limit, not equal it: a range of exactly 10 steps has 11
    // boundaries when both its ends fall on one.
    if ((to - from) / step.nominal < max_ticks) return step;
  }
  // Reached when even the longest step is too short, or when `max_ticks` is zero or less, which no
  // quotient can be below.
  return kAxisSteps[sizeof(kAxisSteps) / sizeof(kAxisSteps[0]) - 1];
}

// The year and month of a time, read from its ISO form.
void YearAndMonth(int64_t time, int* year, int* month) {
  const std::string iso = Iso(time);
  *year = std::atoi(iso.substr(0, 4).c_str());
  *month = std::atoi(iso.substr(5, 2).c_str());
}

int DaysInMonth(int year, int month) {
  const int64_t first = clips::StampMilliseconds(year, month, 1, 0, 0, 0, 0);
  const int64_t next = month == 12 ? clips::StampMilliseconds(year + 1, 1, 1, 0, 0, 0, 0)
                                   : clips::StampMilliseconds(year, month + 1, 1, 0, 0, 0, 0);
  // The distance between two month starts brings leap years along without a table: February 2024
  // gives 29.
  return static_cast<int>((next - first) / kDay);
}

// The midnights of [from, to] that `step` (not kFixed) puts ticks on, month
// by month from the month of `from`.
std::vector<int64_t> CalendarTicks(const AxisStep& step, int64_t from, int64_t to) {
  std::vector<int64_t> ticks;
  int year = 0;
  int month = 0;
  YearAndMonth(from, &year, &month);
  // The range normally ends the loop through the return below; the year limit ends it when no
  // further tick lies past `to` before the stamps run out.
  while (year <= kLastYear) {
    std::vector<int> days;
    if (step.kind == StepKind::kDaysOfMonth) {
      const int last = DaysInMonth(year, month);
      // A day is taken only if a whole step still fits before the next 1st, so that the last tick
      // does not crowd it. With 7 days in a month of 31 this gives 1, 8, 15 and 22; the 29th
      // fails, as 36 is more than 32.
      for (int day = 1; day == 1 || day + step.count <= last + 1; day += step.count) {
        days.push_back(day);
      }
    } else if ((step.kind == StepKind::kMonths && (month - 1) % step.count == 0) ||
               (step.kind == StepKind::kYears && month == 1 && year % step.count == 0)) {
      days.push_back(1);
    }
    for (int day : days) {
      const int64_t tick = clips::StampMilliseconds(year, month, day, 0, 0, 0, 0);
      // Ticks come in ascending order, so the first one past the end finishes the whole search.
      if (tick > to) return ticks;
      // The walk starts at the 1st of the month that holds `from`, so its early ticks may lie
      // before the range.
      if (tick >= from) ticks.push_back(tick);
    }
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return ticks;
}

// The label of a tick of `step` at `time`.
std::string TickLabel(const AxisStep& step, int64_t time) {
  // The labels are cut from fixed positions: the date is the first 10 characters and the time of
  // day begins at position 11.
  const std::string iso = Iso(time);  // 2024-03-01T12:03:17.250
  switch (step.kind) {
    case StepKind::kFixed:
      if (step.nominal < kMinute) return iso.substr(11, 8);
      if (step.nominal < kDay) return iso.substr(11, 5);
      return iso.substr(0, 10);
    case StepKind::kDaysOfMonth:
      return iso.substr(0, 10);
    case StepKind::kMonths:
      return iso.substr(0, 7);
    case StepKind::kYears:
      return iso.substr(0, 4);
  }
  return iso;
}

// The time of day of `time` ("08:00", "08:00:30", "08:00:30.250"), with at
// least the seconds when `seconds`.
std::string TimeOfDay(int64_t time, bool seconds) {
  const std::string iso = Iso(time);
  // The finest part that is not zero decides the length, so the milliseconds are tested before the
  // seconds.
  if (FloorDiv(time, kSecond) * kSecond != time) return iso.substr(11, 12);
  if (seconds || FloorDiv(time, kMinute) * kMinute != time) return iso.substr(11, 8);
  return iso.substr(11, 5);
}

// One clip's name, span and path, for the hover titles.
std::string ClipText(const TextTable& names, const TextTable& paths, const ClipSpan& span) {
  // `entry` indexes both tables, so the name and the path at one place must belong to the same
  // clip.
  std::string text(names.at(span.entry));
  text += "  " + Iso(span.start) + " to " + Iso(span.end);
  if (span.capped) text += " (cut to the maximum clip length)";
  return text + "\n" + std::string(paths.at(span.entry));
}

// Collects the picture in `out_`, which is not cleared between calls, so a painter serves for one
// Paint. It keeps a reference to the timeline, which must outlive it.
class Painter {
 public:
  Painter(const Timeline& timeline, TimelineFormat format)
      : timeline_(timeline), titles_(format == TimelineFormat::kHtml) {}

  std::string Paint() {
    // Two lanes give 64 + 2 * 34 + 44 + 70 = 246 px. The parts painted below must stay within the
    // heights added up here.
    int height = kHeaderHeight + static_cast<int>(timeline_.lanes.size()) * kLanePitch +
                 kAxisHeight + kLegendHeight;
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
            "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(kWidth) +
            " " + std::to_string(height) + "\">\n";
    out_ += "<style>" + std::string(kStyle) + "</style>\n";
    out_ += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out_ += "<text class=\"title\" x=\"12\" y=\"24\">" + Xml(timeline_.title) + "</text>\n";
    out_ += "<text x=\"12\" y=\"46\">" + Xml(Iso(timeline_.from) + " to " + Iso(timeline_.to)) +
            " (" + Xml(Duration(timeline_.to - timeline_.from)) + ")</text>\n";
    // SVG paints in document order, so the axis that follows lays its translucent grid lines over
    // the bars.
    for (size_t i = 0; i < timeline_.lanes.size(); ++i) PaintLane(timeline_.lanes[i], i);
    PaintAxis(kHeaderHeight + static_cast<int>(timeline_.lanes.size()) * kLanePitch);
    PaintLegend(height - kLegendHeight + 8);
    out_ += "</svg>\n";
    return out_;
  }

 private:
  // Maps `from` to 160 and `to` to 1160. It needs from < to, as it divides by their distance, and
  // does not clamp: callers pass times within the range.
  double X(int64_t time) const {
    double span = static_cast<double>(timeline_.to - timeline_.from);
    return kLabelWidth + static_cast<double>(time - timeline_.from) * kPlotWidth / span;
  }

  // A title element belongs to the shape that encloses it, so callers write it between the shape's
  // opening and closing tags. In an SVG file nothing is written.
  void Title(const std::string& text) {
    if (titles_) out_ += "<title>" + Xml(text) + "</title>";
  }

  // Paints the background first, then bars, removed clips and the probed end, so that the later
  // marks stay visible on top. The data attributes repeat the plain values beside the drawn ones.
  void PaintLane(const TimelineLane& lane, size_t row) {
    int top = kHeaderHeight + static_cast<int>(row) * kLanePitch;
    std::string label = "Camera " + std::to_string(lane.camera);
    if (lane.sub_index != 0) label += ", sub " + std::to_string(lane.sub_index);
    out_ += "<g class=\"lane\" data-camera=\"" + std::to_string(lane.camera) + "\" data-sub=\"" +
            std::to_string(lane.sub_index) + "\" data-clips=\"" + std::to_string(lane.clips) +
            "\" data-max-clip=\"" + std::to_string(lane.max_clip) + "\">\n";
    out_ += "<text class=\"lane-label\" x=\"12\" y=\"" + std::to_string(top + 15) + "\">" +
            Xml(label) + "</text>\n";
    out_ += "<rect class=\"lane-bg\" x=\"" + std::to_string(kLabelWidth) + "\" y=\"" +
            std::to_string(top) + "\" width=\"" + std::to_string(kPlotWidth) + "\" height=\"" +
            std::to_string(kLaneHeight) + "\">";
    std::string summary =
        label + ": " + std::to_string(lane.clips) + " clip" + (lane.clips == 1 ? "" : "s");
    // kNoMaxClip is a marker and not a length, so it must not reach Duration.
    if (lane.max_clip != kNoMaxClip) summary += ", maximum clip length " + Duration(lane.max_clip);
    Title(summary);
    out_ += "</rect>\n";
    for (const TimelineBar& bar : lane.bars) {
      double x = X(bar.start);
      // Short bars are widened to stay visible: on an axis of one day a pixel is 86.4 s, so a clip
      // of 60 s would be 0.69 px wide.
      double width = std::max(1.0, X(bar.end) - x);
      out_ += "<rect class=\"bar\" x=\"" + Number(x) + "\" y=\"" + std::to_string(top + 2) +
              "\" width=\"" + Number(width) + "\" height=\"" + std::to_string(kLaneHeight - 4) +
              "\" data-start=\"" + Iso(bar.start) + "\" data-end=\"" + Iso(bar.end) +
              "\" data-clips=\"" + std::to_string(bar.clips) + "\">";
      // Spares an SVG file the work of building texts that Title would drop.
      if (titles_) {
        std::string text = label + ": " + std::to_string(bar.clips) + " clip" +
                           (bar.clips == 1 ? "" : "s") + ", " + Iso(bar.start) + " to " +
                           Iso(bar.end) + "\n";
        if (bar.clips == 1) {
          text += bar.first_clip;
        } else {
          text += "first: " + bar.first_clip + "\nlast: " + bar.last_clip;
        }
        Title(text);
      }
      out_ += "</rect>\n";
    }
    for (int64_t time : lane.removed) {
      // The list may hold stamps outside the axis, which X would place outside the plot.
      if (time < timeline_.from || time > timeline_.to) continue;
      double x = X(time);
      // The path starts at the tip, 9 px below the lane's top, and closes a triangle pointing down
      // at the exact time.
      out_ += "<path class=\"removed\" d=\"M" + Number(x) + " " + std::to_string(top + 9) +
              " l-5 -9 h10 z\" data-time=\"" + Iso(time) + "\">";
      Title("removed clip " + Iso(time));
      out_ += "</path>\n";
    }
    if (lane.has_last && lane.last.end >= timeline_.from && lane.last.end <= timeline_.to) {
      double x = X(lane.last.end);
      out_ += "<line class=\"probed-end\" x1=\"" + Number(x) + "\" y1=\"" +
              std::to_string(top - 3) + "\" x2=\"" + Number(x) + "\" y2=\"" +
              std::to_string(top + kLaneHeight + 3) + "\" data-time=\"" + Iso(lane.last.end) +
              "\">";
      const std::string& name = lane.last_name;
      // An end equal to the start means that probing found no length; the line then stands at the
      // clip's start and the text says so.
      Title(lane.last.end > lane.last.start
                ? "last clip " + name + " ends at " + Iso(lane.last.end) +
                      ", as probed from its file"
                : "last clip " + name + ": its file gave no end after its start");
      out_ += "</line>\n";
    }
    out_ += "</g>\n";
  }

  void PaintAxis(int top) {
    const TimeAxis axis = MakeTimeAxis(timeline_.from, timeline_.to, kMaxTicks);
    const int lanes_top = kHeaderHeight - 6;
    const std::string label_y = std::to_string(top + 18);
    const std::string date_y = std::to_string(top + 33);
    out_ += "<g class=\"axis\" data-step=\"" + std::to_string(axis.step) + "\">\n";
    out_ += "<line class=\"tick\" x1=\"" + std::to_string(kLabelWidth) + "\" y1=\"" +
            std::to_string(top) + "\" x2=\"" + std::to_string(kLabelWidth + kPlotWidth) +
            "\" y2=\"" + std::to_string(top) + "\"/>\n";
    // The start, labelled left-aligned from its tick; tick labels it would
    // overlap are left out.
    const double start_x = X(timeline_.from);
    // The start gets its tick and label before the others, so its label keeps its place and later
    // ones give way.
    PaintTick(start_x, top, lanes_top);
    out_ += "<text class=\"start-label\" x=\"" + Number(start_x) + "\" y=\"" + label_y + "\">" +
            axis.start_label + "</text>";
    // The start label runs to the right from its tick, so its full width counts: "08:00:30" takes
    // 8 * 7 = 56 px and ends at 216.
    double label_free = start_x + static_cast<double>(axis.start_label.size()) * kCharWidth;
    double date_free = start_x;
    if (axis.times_of_day) {
      out_ += "<text class=\"date-label start-label\" x=\"" + Number(start_x) + "\" y=\"" + date_y +
              "\">" + axis.start_date + "</text>";
      date_free += static_cast<double>(axis.start_date.size()) * kCharWidth;
    }
    out_ += "\n";
    for (const AxisTick& tick : axis.ticks) {
      // A tick exactly on the start was drawn above already.
      if (tick.time == timeline_.from) continue;
      const double x = X(tick.time);
      PaintTick(x, top, lanes_top);
      // Times and dates stand in two rows, each with its own free edge, so a crowded time does not
      // suppress a date.
      PaintLabel("tick-label", tick.label, x, label_y, &label_free);
      if (tick.midnight)
        PaintLabel("date-label", Iso(tick.time).substr(0, 10), x, date_y, &date_free);
      out_ += "\n";
    }
    out_ += "</g>\n";
  }

  void PaintTick(double x, int top, int lanes_top) {
    const std::string at = Number(x);
    out_ += "<line class=\"grid\" x1=\"" + at + "\" y1=\"" + std::to_string(lanes_top) +
            "\" x2=\"" + at + "\" y2=\"" + std::to_string(top) + "\"/>";
    out_ += "<line class=\"tick\" x1=\"" + at + "\" y1=\"" + std::to_string(top) + "\" x2=\"" + at +
            "\" y2=\"" + std::to_string(top + 5) + "\"/>";
  }

  // A label centred on `x` unless it would reach into the label before it,
  // which ends at `*free`.
  void PaintLabel(const char* css_class, const std::string& text, double x, const std::string& y,
                  double* free) {
    const double half = static_cast<double>(text.size()) * kCharWidth / 2;
    // A label that is left out does not move `*free`, so the next one is measured against the last
    // label drawn. With a label ending at 216, a text 56 px wide needs its centre at 252 or
    // beyond.
    if (x - half < *free + kLabelGap) return;
    out_ += "<text class=\"" + std::string(css_class) + "\" x=\"" + Number(x) + "\" y=\"" + y +
            "\">" + text + "</text>";
    *free = x + half;
  }

  void PaintLegend(int top) {
    int x = kLabelWidth;
    out_ += "<g class=\"legend\">\n";
    // Captures `x` by reference and advances it after each entry. The mark is built from `x`
    // before the call, so mark and text share one position.
    auto item = [&](const std::string& mark, const std::string& text) {
      out_ += mark + "<text x=\"" + std::to_string(x + 26) + "\" y=\"" + std::to_string(top + 13) +
              "\">" + Xml(text) + "</text>\n";
      // 26 px for the mark, 7 px a character and 24 px of space: "removed clip" moves the next
      // entry on by 26 + 84 + 24 = 134 px.
      x += 26 + static_cast<int>(text.size()) * 7 + 24;
    };
    std::string y = std::to_string(top + 2);
    item("<rect class=\"bar\" x=\"" + std::to_string(x) + "\" y=\"" + y +
             "\" width=\"20\" height=\"14\"/>",
         "recorded (clip spans)");
    item("<rect class=\"lane-bg\" x=\"" + std::to_string(x) + "\" y=\"" + y +
             "\" width=\"20\" height=\"14\" stroke=\"#bbb\"/>",
         "gap: no clip covers the time");
    item("<path class=\"removed\" d=\"M" + std::to_string(x + 10) + " " + std::to_string(top + 14) +
             " l-6 -11 h12 z\"/>",
         "removed clip");
    item("<line class=\"probed-end\" x1=\"" + std::to_string(x + 10) + "\" y1=\"" + y + "\" x2=\"" +
             std::to_string(x + 10) + "\" y2=\"" + std::to_string(top + 18) + "\"/>",
         "end of the last clip, probed from its file");
    out_ += "<text x=\"" + std::to_string(kLabelWidth) + "\" y=\"" + std::to_string(top + 40) +
            "\">A clip covers from its start to the next clip's start, at most the maximum "
            "clip length of its lane; neighbouring clips form one bar.</text>\n";
    out_ += "</g>\n";
  }

  const Timeline& timeline_;
  bool titles_;
  std::string out_;
};

}  // namespace

TimelineBars::TimelineBars(int64_t from, int64_t to, const TextTable* names, const TextTable* paths)
    : from_(from), to_(to), names_(names), paths_(paths) {}

// Spans must come in start order, since a new span is compared with the last bar alone.
void TimelineBars::Add(const ClipSpan& span) {
  const bool covers_none = span.start == span.end;
  // A span without length counts when it lies in the closed interval, though it gives no bar;
  // other spans must overlap the interval by more than a shared edge.
  if (covers_none ? span.start >= from_ && span.start <= to_
                  : span.start < to_ && span.end > from_) {
    ++clips_;
  }
  const int64_t start = std::max(span.start, from_);
  const int64_t end = std::min(span.end, to_);
  // Drops spans outside the interval, which the cut turned around or emptied, and spans without
  // length.
  if (end <= start) return;
  // Joins only ends that meet exactly; a gap of one millisecond starts a new bar.
  if (!bars_.empty() && bars_.back().end == start) {
    bars_.back().end = end;
    bars_.back().last_entry = span.entry;
    ++bars_.back().clips;
    last_ = span;
    return;
  }
  // Must run before `last_` is replaced, because it still describes the last clip of the bar being
  // closed.
  CloseBar();
  TimelineBar bar;
  bar.start = start;
  bar.end = end;
  bar.clips = 1;
  bar.first_entry = span.entry;
  bar.last_entry = span.entry;
  // The text is made from the uncut span, so it shows the clip's real times even where the bar is
  // cut. `paths_` must be given whenever `names_` is.
  if (names_ != nullptr) bar.first_clip = ClipText(*names_, *paths_, span);
  bars_.push_back(bar);
  last_ = span;
}

// Writes the last clip's text once a bar is finished, which saves building one for every clip that
// merely extends it. Without tables or bars it does nothing.
void TimelineBars::CloseBar() {
  if (names_ != nullptr && !bars_.empty())
    bars_.back().last_clip = ClipText(*names_, *paths_, last_);
}

// Moves the bars out, so call it once, after the last Add; the clip count can still be read
// afterwards.
std::vector<TimelineBar> TimelineBars::Take() {
  CloseBar();
  return std::move(bars_);
}

std::vector<TimelineBar> MergeSpans(const std::vector<ClipSpan>& spans, int64_t from, int64_t to) {
  TimelineBars bars(from, to);
  for (const ClipSpan& span : spans) bars.Add(span);
  return bars.Take();
}

int64_t TickStep(int64_t from, int64_t to, int max_ticks) {
  return ChooseStep(from, to, max_ticks).nominal;
}

TimeAxis MakeTimeAxis(int64_t from, int64_t to, int max_ticks) {
  const AxisStep& step = ChooseStep(from, to, max_ticks);
  TimeAxis axis;
  axis.step = step.nominal;
  axis.times_of_day = step.kind == StepKind::kFixed && step.nominal < kDay;
  std::vector<int64_t> times;
  if (step.kind == StepKind::kFixed) {
    // Rounds up to the first multiple at or after `from`: 1001 with a step of 1000 gives 2000, and
    // 2000 stays 2000. Every fixed step divides a day evenly, so the multiples also hit each
    // midnight.
    for (int64_t tick = FloorDiv(from + step.nominal - 1, step.nominal) * step.nominal; tick <= to;
         tick += step.nominal) {
      times.push_back(tick);
    }
  } else {
    times = CalendarTicks(step, from, to);
  }
  for (int64_t time : times) {
    // Midnights are flagged only under times of day; on longer steps the label itself already
    // holds the date.
    axis.ticks.push_back(
        {time, TickLabel(step, time), axis.times_of_day && FloorDiv(time, kDay) * kDay == time});
  }
  axis.start_date = Iso(from).substr(0, 10);
  if (axis.times_of_day) {
    // Steps under a minute label their ticks with seconds, so the start shows them too, even when
    // they are zero.
    axis.start_label = TimeOfDay(from, step.nominal < kMinute);
  } else {
    axis.start_label = axis.start_date;
    // A start within a day gets its time after the date, as in "2024-03-01 08:00".
    if (FloorDiv(from, kDay) * kDay != from) axis.start_label += " " + TimeOfDay(from, false);
  }
  return axis;
}

std::string RenderTimeline(const Timeline& timeline, TimelineFormat format) {
  std::string svg = Painter(timeline, format).Paint();
  if (format == TimelineFormat::kSvg) {
    // The ASCII declaration holds because Xml writes bytes from 0x80 on as character references.
    return "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n" + svg;
  }
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         Xml(timeline.title) + "</title>\n<style>body{margin:12px;background:#fff}</style>\n" +
         "</head>\n<body>\n" + svg + "</body>\n</html>\n";
}

}  // namespace torvane::tool
