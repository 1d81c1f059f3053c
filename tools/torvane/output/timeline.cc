#include "output/timeline.h"

#include <algorithm>
#include <cstdio>

#include "clips/stamp.h"

namespace torvane::tool {

namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// Layout, in pixels.
constexpr int kWidth = 1200;
constexpr int kLabelWidth = 160;
constexpr int kRightMargin = 40;
constexpr int kPlotWidth = kWidth - kLabelWidth - kRightMargin;
constexpr int kHeaderHeight = 64;
constexpr int kLaneHeight = 22;
constexpr int kLanePitch = 34;
constexpr int kAxisHeight = 44;
constexpr int kLegendHeight = 70;
constexpr int kMaxTicks = 10;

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
    ".date-label{text-anchor:middle;fill:#555}";

// Round steps of the time axis, ascending.
// clang-format off
const int64_t kTickSteps[] = {
    kSecond, 2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour, 2 * kHour, 3 * kHour, 6 * kHour, 12 * kHour,
    kDay, 2 * kDay, 7 * kDay, 14 * kDay, 28 * kDay, 56 * kDay, 91 * kDay, 182 * kDay,
    364 * kDay, 728 * kDay, 1820 * kDay, 3640 * kDay, 36400 * kDay};
// clang-format on

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Text as XML character data or attribute value, in ASCII: each byte stands
// for the character of the same number (the tables' text is narrow), and
// the control characters, which XML cannot carry, become U+FFFD.
std::string Xml(const std::string& text) {
  std::string out;
  for (char c : text) {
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
          out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
          out += "&#xFFFD;";
        } else if (byte >= 0x80) {
          char buffer[16];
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
  if (milliseconds % kSecond != 0 || milliseconds < kMinute) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%lld.%03d s",
                  static_cast<long long>(milliseconds / kSecond),
                  static_cast<int>(milliseconds % kSecond));
    std::string text = buffer;
    // "60.000 s" reads better as "60 s".
    if (text.size() > 6 && text.compare(text.size() - 6, 6, ".000 s") == 0) {
      text.erase(text.size() - 6, 4);
    }
    return text;
  }
  int64_t seconds = milliseconds / kSecond;
  std::string text;
  if (seconds >= 86400) text += std::to_string(seconds / 86400) + " d ";
  if (seconds % 86400 >= 3600) text += std::to_string(seconds % 86400 / 3600) + " h ";
  if (seconds % 3600 >= 60) text += std::to_string(seconds % 3600 / 60) + " min ";
  if (seconds % 60 != 0) text += std::to_string(seconds % 60) + " s ";
  text.pop_back();
  return text;
}

class Painter {
 public:
  Painter(const Timeline& timeline, TimelineFormat format)
      : timeline_(timeline), titles_(format == TimelineFormat::kHtml) {}

  std::string Paint() {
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
    for (size_t i = 0; i < timeline_.lanes.size(); ++i) PaintLane(timeline_.lanes[i], i);
    PaintAxis(kHeaderHeight + static_cast<int>(timeline_.lanes.size()) * kLanePitch);
    PaintLegend(height - kLegendHeight + 8);
    out_ += "</svg>\n";
    return out_;
  }

 private:
  double X(int64_t time) const {
    double span = static_cast<double>(timeline_.to - timeline_.from);
    return kLabelWidth + static_cast<double>(time - timeline_.from) * kPlotWidth / span;
  }

  void Title(const std::string& text) {
    if (titles_) out_ += "<title>" + Xml(text) + "</title>";
  }

  // One clip's name, span and path, for the hover titles.
  std::string ClipText(const TimelineLane& lane, int32_t entry) const {
    size_t i = static_cast<size_t>(entry);
    std::string text = lane.clips.names[i];
    if (i < span_of_entry_.size() && span_of_entry_[i] != nullptr) {
      const ClipSpan& span = *span_of_entry_[i];
      text += "  " + Iso(span.start) + " to " + Iso(span.end);
      if (span.capped) text += " (cut to the maximum clip length)";
    }
    return text + "\n" + lane.clips.paths[i];
  }

  void PaintLane(const TimelineLane& lane, size_t row) {
    int top = kHeaderHeight + static_cast<int>(row) * kLanePitch;
    span_of_entry_.assign(lane.clips.size(), nullptr);
    for (const ClipSpan& span : lane.spans) {
      span_of_entry_[static_cast<size_t>(span.entry)] = &span;
    }
    std::string label = "Camera " + std::to_string(lane.camera);
    if (lane.sub_index != 0) label += ", sub " + std::to_string(lane.sub_index);
    out_ += "<g class=\"lane\" data-camera=\"" + std::to_string(lane.camera) + "\" data-sub=\"" +
            std::to_string(lane.sub_index) + "\" data-clips=\"" +
            std::to_string(lane.clips.size()) + "\" data-max-clip=\"" +
            std::to_string(lane.max_clip) + "\">\n";
    out_ += "<text class=\"lane-label\" x=\"12\" y=\"" + std::to_string(top + 15) + "\">" +
            Xml(label) + "</text>\n";
    out_ += "<rect class=\"lane-bg\" x=\"" + std::to_string(kLabelWidth) + "\" y=\"" +
            std::to_string(top) + "\" width=\"" + std::to_string(kPlotWidth) + "\" height=\"" +
            std::to_string(kLaneHeight) + "\">";
    std::string summary = label + ": " + std::to_string(lane.clips.size()) + " clip" +
                          (lane.clips.size() == 1 ? "" : "s");
    if (lane.max_clip != kNoMaxClip) summary += ", maximum clip length " + Duration(lane.max_clip);
    Title(summary);
    out_ += "</rect>\n";
    for (const TimelineBar& bar : lane.bars) {
      double x = X(bar.start);
      double width = std::max(1.0, X(bar.end) - x);
      out_ += "<rect class=\"bar\" x=\"" + Number(x) + "\" y=\"" + std::to_string(top + 2) +
              "\" width=\"" + Number(width) + "\" height=\"" + std::to_string(kLaneHeight - 4) +
              "\" data-start=\"" + Iso(bar.start) + "\" data-end=\"" + Iso(bar.end) +
              "\" data-clips=\"" + std::to_string(bar.clips) + "\">";
      if (titles_) {
        std::string text = label + ": " + std::to_string(bar.clips) + " clip" +
                           (bar.clips == 1 ? "" : "s") + ", " + Iso(bar.start) + " to " +
                           Iso(bar.end) + "\n";
        if (bar.clips == 1) {
          text += ClipText(lane, bar.first_entry);
        } else {
          text += "first: " + ClipText(lane, bar.first_entry) +
                  "\nlast: " + ClipText(lane, bar.last_entry);
        }
        Title(text);
      }
      out_ += "</rect>\n";
    }
    for (int64_t time : lane.removed) {
      if (time < timeline_.from || time > timeline_.to) continue;
      double x = X(time);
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
      const std::string& name = lane.clips.names[static_cast<size_t>(lane.last.entry)];
      Title(lane.last.end > lane.last.start
                ? "last clip " + name + " ends at " + Iso(lane.last.end) +
                      ", as probed from its file"
                : "last clip " + name + ": its file gave no end after its start");
      out_ += "</line>\n";
    }
    out_ += "</g>\n";
  }

  void PaintAxis(int top) {
    int64_t step = TickStep(timeline_.from, timeline_.to, kMaxTicks);
    int lanes_top = kHeaderHeight - 6;
    out_ += "<g class=\"axis\" data-step=\"" + std::to_string(step) + "\">\n";
    out_ += "<line class=\"tick\" x1=\"" + std::to_string(kLabelWidth) + "\" y1=\"" +
            std::to_string(top) + "\" x2=\"" + std::to_string(kLabelWidth + kPlotWidth) +
            "\" y2=\"" + std::to_string(top) + "\"/>\n";
    bool first = true;
    for (int64_t tick = FloorDiv(timeline_.from + step - 1, step) * step; tick <= timeline_.to;
         tick += step) {
      std::string x = Number(X(tick));
      std::string iso = Iso(tick);  // 2024-03-01T12:03:17.250
      std::string label;
      bool date_line = false;
      if (step >= kDay) {
        label = iso.substr(0, 10);
      } else {
        label = step < kMinute ? iso.substr(11, 8) : iso.substr(11, 5);
        date_line = first || FloorDiv(tick, kDay) * kDay == tick;
      }
      out_ += "<line class=\"grid\" x1=\"" + x + "\" y1=\"" + std::to_string(lanes_top) +
              "\" x2=\"" + x + "\" y2=\"" + std::to_string(top) + "\"/>";
      out_ += "<line class=\"tick\" x1=\"" + x + "\" y1=\"" + std::to_string(top) + "\" x2=\"" + x +
              "\" y2=\"" + std::to_string(top + 5) + "\"/>";
      out_ += "<text class=\"tick-label\" x=\"" + x + "\" y=\"" + std::to_string(top + 18) + "\">" +
              label + "</text>";
      if (date_line) {
        out_ += "<text class=\"date-label\" x=\"" + x + "\" y=\"" + std::to_string(top + 33) +
                "\">" + iso.substr(0, 10) + "</text>";
      }
      out_ += "\n";
      first = false;
    }
    out_ += "</g>\n";
  }

  void PaintLegend(int top) {
    int x = kLabelWidth;
    out_ += "<g class=\"legend\">\n";
    auto item = [&](const std::string& mark, const std::string& text) {
      out_ += mark + "<text x=\"" + std::to_string(x + 26) + "\" y=\"" + std::to_string(top + 13) +
              "\">" + Xml(text) + "</text>\n";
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
  std::vector<const ClipSpan*> span_of_entry_;  // of the lane being painted
};

}  // namespace

std::vector<TimelineBar> MergeSpans(const std::vector<ClipSpan>& spans, int64_t from, int64_t to) {
  std::vector<TimelineBar> bars;
  for (const ClipSpan& span : spans) {
    int64_t start = std::max(span.start, from);
    int64_t end = std::min(span.end, to);
    if (end <= start) continue;
    if (!bars.empty() && bars.back().end == start) {
      bars.back().end = end;
      bars.back().last_entry = span.entry;
      ++bars.back().clips;
      continue;
    }
    TimelineBar bar;
    bar.start = start;
    bar.end = end;
    bar.clips = 1;
    bar.first_entry = span.entry;
    bar.last_entry = span.entry;
    bars.push_back(bar);
  }
  return bars;
}

int64_t TickStep(int64_t from, int64_t to, int max_ticks) {
  for (int64_t step : kTickSteps) {
    if ((to - from) / step < max_ticks) return step;
  }
  return kTickSteps[sizeof(kTickSteps) / sizeof(kTickSteps[0]) - 1];
}

std::string RenderTimeline(const Timeline& timeline, TimelineFormat format) {
  std::string svg = Painter(timeline, format).Paint();
  if (format == TimelineFormat::kSvg) {
    return "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n" + svg;
  }
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         Xml(timeline.title) + "</title>\n<style>body{margin:12px;background:#fff}</style>\n" +
         "</head>\n<body>\n" + svg + "</body>\n</html>\n";
}

}  // namespace torvane::tool
