// The tool's reading of time: the times people type, the span each clip
// covers, the queries by time over a table, the axis of the timeline and
// the concat list of an interval.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "clips/stamp.h"
#include "output/ffconcat.h"
#include "output/timeline.h"
#include "time/clip_span.h"
#include "time/seconds.h"

namespace torvane::tool {
namespace {

int64_t T(const std::string& text) {
  int64_t time = 0;
  EXPECT_TRUE(clips::ParseTime(text, &time)) << text;
  return time;
}

std::string Iso(int64_t time) {
  std::string text;
  EXPECT_TRUE(clips::FormatIsoTime(time, &text));
  return text;
}

TEST(TimeTextTest, StampsAndIsoTimesNameTheSameMillisecond) {
  struct Case {
    const char* text;
    const char* iso;  // nullptr: refused
  };
  const Case kCases[] = {
      {"20240301120317250", "2024-03-01T12:03:17.250"},
      {"2024-03-01T12:03:17", "2024-03-01T12:03:17.000"},
      {"2024-03-01 12:03:17.250", "2024-03-01T12:03:17.250"},
      {"2024-03-01T12:03:17,5", "2024-03-01T12:03:17.500"},
      {"2024-03-01T12:03:17.05", "2024-03-01T12:03:17.050"},
      {"2024-03-01T12:03", "2024-03-01T12:03:00.000"},
      {"2024-03-01", "2024-03-01T00:00:00.000"},
      {"2024-02-29T23:59:59.999", "2024-02-29T23:59:59.999"},
      {"00010101000000000", "0001-01-01T00:00:00.000"},
      {"99991231235959999", "9999-12-31T23:59:59.999"},
      // Digits past the stamps' millisecond would be silently lost.
      {"2024-03-01T12:03:17.2500", nullptr},
      // A zone would say the stamps have one.
      {"2024-03-01T12:03:17Z", nullptr},
      {"2024-03-01T12:03:17+01:00", nullptr},
      {"2023-02-29", nullptr},
      {"2024-03-01T24:00:00", nullptr},
      {"2024-03-01T12:60", nullptr},
      {"2024-03-01T12", nullptr},
      {"2024-03-01T", nullptr},
      {"2024-3-1", nullptr},
      {"2024-03-01T12:03:17.", nullptr},
      {"2024030112031725", nullptr},
      {"202403011203172500", nullptr},
      {"", nullptr},
  };
  for (const Case& c : kCases) {
    int64_t time = 0;
    bool parsed = clips::ParseTime(c.text, &time);
    if (c.iso == nullptr) {
      EXPECT_FALSE(parsed) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(Iso(time), c.iso) << c.text;
    // The stamp form comes back digit for digit: no floating point between.
    std::string stamp;
    ASSERT_TRUE(clips::FormatStamp(time, &stamp));
    int64_t again = 0;
    ASSERT_TRUE(clips::ParseStamp(stamp, &again));
    EXPECT_EQ(again, time) << c.text;
  }
  // 17 digits that a double cannot hold apart stay apart.
  EXPECT_EQ(T("20240301120317001") - T("20240301120317000"), 1);
}

// A table as a load leaves it: clip names, and the last clip's end as
// probed from its file.
struct Table {
  std::vector<std::string> names;
  std::string last_end;
};

// Camera 1 of a recording made with torvane record: clips every 60 s from
// 12:00 to 12:04, a gap, clips from 12:10 to 12:12 whose last file gave one
// second.
Table RecordingWithGap() {
  return {{"20240301120000000", "20240301120100000", "20240301120200000", "20240301120300000",
           "20240301120400000", "20240301121000000", "20240301121100000", "20240301121200000"},
          "20240301121201000"};
}

TEST(ClipSpanTest, ASpanRunsToTheNextStartAndAGapStaysAGap) {
  Table table = RecordingWithGap();
  EXPECT_EQ(MedianClipSpacing(table.names), 60000);
  ClipSpans spans(table.names, table.last_end, MedianClipSpacing(table.names));
  ASSERT_EQ(spans.spans().size(), 8u);
  const std::vector<ClipSpan>& s = spans.spans();
  EXPECT_EQ(Iso(s[0].end), "2024-03-01T12:01:00.000");
  // The clip before the gap covers one median spacing, not the gap.
  EXPECT_EQ(Iso(s[4].end), "2024-03-01T12:05:00.000");
  EXPECT_TRUE(s[4].capped);
  // The last clip ends where its file ends.
  EXPECT_EQ(Iso(s[7].end), "2024-03-01T12:12:01.000");
  EXPECT_FALSE(s[7].capped);

  // Without a bound the clip before the gap covers the gap.
  ClipSpans unbounded(table.names, table.last_end, kNoMaxClip);
  EXPECT_EQ(Iso(unbounded.spans()[4].end), "2024-03-01T12:10:00.000");
}

TEST(ClipSpanTest, QueriesByTime) {
  Table table = RecordingWithGap();
  ClipSpans spans(table.names, table.last_end, MedianClipSpacing(table.names));
  struct At {
    const char* time;
    int32_t entry;  // -1: none covers it
  };
  const At kAt[] = {
      {"2024-03-01T12:00:00", 0},      // exactly at the first start
      {"20240301120100000", 1},        // exactly at a start: that clip, not the one before
      {"2024-03-01 12:00:59.999", 0},  // the last millisecond of a span
      {"2024-03-01T12:03:17", 3},
      {"2024-03-01T12:04:59.999", 4},
      {"2024-03-01T12:05:00", -1},  // inside the gap
      {"2024-03-01T12:07", -1},
      {"2024-03-01T12:10", 5},
      {"2024-03-01T12:12:00.999", 7},  // inside the last clip, as probed
      {"2024-03-01T12:12:01", -1},     // after the last clip
      {"2024-03-02", -1},
      {"2024-03-01T11:59:59.999", -1},  // before the first
      {"0001-01-01", -1},
  };
  for (const At& c : kAt) {
    const ClipSpan* span = spans.At(T(c.time));
    EXPECT_EQ(span == nullptr ? -1 : span->entry, c.entry) << c.time;
  }

  struct Interval {
    const char* from;
    const char* to;
    std::vector<int32_t> entries;
  };
  const Interval kIntervals[] = {
      // --from inside a clip that started earlier: that clip comes first.
      {"2024-03-01T12:01:30", "2024-03-01T12:03:00", {1, 2}},
      {"2024-03-01T12:01:00", "2024-03-01T12:03:00.001", {1, 2, 3}},
      // Across the gap.
      {"2024-03-01T12:04:30", "2024-03-01T12:10:30", {4, 5}},
      // Inside the gap only.
      {"2024-03-01T12:05", "2024-03-01T12:09:59.999", {}},
      // Around the whole recording.
      {"2024-03-01", "2024-03-02", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"2024-03-01T12:12:00.500", "2024-03-01T13:00", {7}},
      {"2024-03-01T12:12:01", "2024-03-01T13:00", {}},
      {"2024-03-01T11:00", "2024-03-01T12:00", {}},
  };
  for (const Interval& c : kIntervals) {
    std::vector<int32_t> entries;
    for (const ClipSpan& span : spans.Overlapping(T(c.from), T(c.to))) {
      entries.push_back(span.entry);
    }
    EXPECT_EQ(entries, c.entries) << c.from << " to " << c.to;
  }
}

// ForEachSpan reads a table in time order without holding it, and must
// give the very spans ClipSpans gives, in the same order, on every kind of
// table.
TEST(ClipSpanTest, ForEachSpanGivesTheSpansOfClipSpans) {
  const Table kTables[] = {
      RecordingWithGap(),
      {{}, ""},
      {{"20240301120000000"}, "20240301120030000"},
      // Equal starts in order, one of them the last clip.
      {{"20240301120000000", "20240301120000000", "20240301120100000", "20240301120100000"},
       "20240301120200000"},
      // Names that are no stamps, among equal starts and at the end.
      {{"20240301120000000", "garbage", "20240301120000000", "20240301120100000", "x"},
       "20240301120130000"},
      // A clock that went back.
      {{"20240301120200000", "20240301120000000", "20240301120100000", "20240301120000000"},
       "20240301120230000"},
  };
  for (const Table& table : kTables) {
    for (int64_t max_clip : {kNoMaxClip, int64_t{20000}}) {
      const ClipSpans expected(table.names, table.last_end, max_clip);
      std::vector<ClipSpan> visited;
      const UnplacedClips unplaced =
          ForEachSpan(TextVector(table.names), table.last_end, max_clip,
                      [&](const ClipSpan& span) { visited.push_back(span); });
      ASSERT_EQ(visited.size(), expected.spans().size());
      for (size_t i = 0; i < visited.size(); ++i) {
        const ClipSpan& a = visited[i];
        const ClipSpan& b = expected.spans()[i];
        EXPECT_EQ(a.entry, b.entry) << i;
        EXPECT_EQ(Iso(a.start), Iso(b.start)) << i;
        EXPECT_EQ(Iso(a.end), Iso(b.end)) << i;
        EXPECT_EQ(a.capped, b.capped) << i;
      }
      EXPECT_EQ(unplaced.count, static_cast<int64_t>(expected.unplaced().size()));
      EXPECT_EQ(unplaced.first, expected.unplaced().empty() ? -1 : expected.unplaced()[0]);
    }
  }
}

TEST(ClipSpanTest, UnusualTables) {
  // The last clip whose file gave no later end covers no time, but an
  // interval around its start lists it.
  {
    ClipSpans spans({"20240301120000000", "20240301120100000"}, "20240301120100000", kNoMaxClip);
    EXPECT_EQ(spans.At(T("2024-03-01T12:01")), nullptr);
    ASSERT_EQ(spans.Overlapping(T("2024-03-01T12:00:30"), T("2024-03-01T12:02")).size(), 2u);
    // The empty time stamp, as a probe can leave it, is no end either.
    ClipSpans empty_end({"20240301120000000"}, "00000000000000000", kNoMaxClip);
    EXPECT_EQ(empty_end.spans()[0].end, empty_end.spans()[0].start);
  }
  // Names that are not stamps get no span and are named.
  {
    ClipSpans spans({"20240301120000000", "garbage", "20240301120100000"}, "", kNoMaxClip);
    EXPECT_EQ(spans.unplaced(), std::vector<int32_t>{1});
    ASSERT_EQ(spans.spans().size(), 2u);
    EXPECT_EQ(spans.At(T("2024-03-01T12:00:30"))->entry, 0);
  }
  // A clock that went back: spans follow time, never overlap, and the
  // second of two equal starts covers nothing.
  {
    ClipSpans spans(
        {"20240301120200000", "20240301120000000", "20240301120100000", "20240301120000000"}, "",
        kNoMaxClip);
    EXPECT_EQ(spans.At(T("2024-03-01T12:00:10"))->entry, 1);
    EXPECT_EQ(spans.At(T("2024-03-01T12:01:10"))->entry, 2);
    // Entry 0 is latest in time and not the table's last: no end is known.
    EXPECT_EQ(spans.At(T("2024-03-01T12:02:10")), nullptr);
    std::vector<int32_t> entries;
    for (const ClipSpan& span : spans.Overlapping(T("2024-03-01T12:00"), T("2024-03-01T12:03"))) {
      entries.push_back(span.entry);
    }
    EXPECT_EQ(entries, (std::vector<int32_t>{1, 3, 2, 0}));
  }
  // The median of an even count is the lower middle spacing; one clip has
  // none.
  EXPECT_EQ(MedianClipSpacing({"20240301120000000", "20240301120010000", "20240301120030000",
                               "20240301120100000", "20240301120140000"}),
            20000);
  EXPECT_EQ(MedianClipSpacing({"20240301120000000"}), kNoMaxClip);
}

TEST(FfconcatTest, ListsTheIntervalTrimmedToItsEnds) {
  Table table = RecordingWithGap();
  ClipSpans spans(table.names, table.last_end, 60000);
  std::vector<std::string> paths;
  for (const std::string& name : table.names) paths.push_back("/rec/Cam1/Event" + name + ".avi");
  paths[2] = "/rec/it's here/Event.avi";
  int64_t from = T("2024-03-01T12:01:30.250");
  int64_t to = T("2024-03-01T12:10:20");
  std::vector<ConcatPiece> pieces = ConcatPieces(spans.Overlapping(from, to), paths, from, to);
  std::vector<std::string> left_out;
  std::string text = WriteConcatList(pieces, &left_out);
  EXPECT_TRUE(left_out.empty());
  EXPECT_EQ(text,
            "ffconcat version 1.0\n"
            "file '/rec/Cam1/Event20240301120100000.avi'\n"
            "inpoint 30.250\n"
            "outpoint 60.000\n"
            "file '/rec/it'\\''s here/Event.avi'\n"
            "outpoint 60.000\n"
            "file '/rec/Cam1/Event20240301120300000.avi'\n"
            "outpoint 60.000\n"
            "file '/rec/Cam1/Event20240301120400000.avi'\n"
            "outpoint 60.000\n"
            "file '/rec/Cam1/Event20240301121000000.avi'\n"
            "outpoint 20.000\n");

  // Paths that ffmpeg would not read as the file they name are left out,
  // each with its reason; the others stay.
  pieces[0].path = "/rec/two\nlines.avi";
  pieces[1].path = "file:/rec/Event.avi";
  pieces[2].path = "rec/Cam1/Event.avi";
  text = WriteConcatList(pieces, &left_out);
  ASSERT_EQ(left_out.size(), 3u);
  EXPECT_NE(left_out[0].find("line break"), std::string::npos) << left_out[0];
  EXPECT_NE(left_out[1].find("file:/rec/Event.avi"), std::string::npos) << left_out[1];
  EXPECT_EQ(text,
            "ffconcat version 1.0\n"
            "file '/rec/Cam1/Event20240301120400000.avi'\n"
            "outpoint 60.000\n"
            "file '/rec/Cam1/Event20240301121000000.avi'\n"
            "outpoint 20.000\n");
}

TEST(ConcatListTest, NamesOnlyPathsThatFfmpegReadsAsPlainFiles) {
  const struct {
    const char* path;
    bool plain;
  } kCases[] = {
      {"/rec/Cam1/Event.avi", true},
      {"/rec/http:/x.avi", true},
      {"C:\\Rec\\Event.avi", true},
      {"c:/Rec/Event.avi", true},
      {"\\\\server\\rec\\x.avi", true},
      {"file:/rec/x.avi", false},
      {"http://host:8080/x.avi", false},
      {"rec/Event.avi", false},
      {"C:Event.avi", false},
      {"", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsPlainFilePath(c.path), c.plain) << c.path;
}

TEST(TimelineTest, TouchingSpansMergeAndGapsSplit) {
  Table table = RecordingWithGap();
  ClipSpans spans(table.names, table.last_end, 60000);
  std::vector<TimelineBar> bars =
      MergeSpans(spans.spans(), T("2024-03-01T12:00:30"), T("2024-03-01T12:11:30"));
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(Iso(bars[0].start), "2024-03-01T12:00:30.000");
  EXPECT_EQ(Iso(bars[0].end), "2024-03-01T12:05:00.000");
  EXPECT_EQ(bars[0].clips, 5);
  EXPECT_EQ(Iso(bars[1].start), "2024-03-01T12:10:00.000");
  EXPECT_EQ(Iso(bars[1].end), "2024-03-01T12:11:30.000");
  EXPECT_EQ(bars[1].first_entry, 5);
  EXPECT_EQ(bars[1].last_entry, 6);
}

TEST(TimelineTest, AxisStepsSuitTheRange) {
  struct Case {
    const char* from;
    const char* to;
    int64_t step;
  };
  const Case kCases[] = {
      {"2024-03-01T12:00:00", "2024-03-01T12:00:05", 1000},
      {"2024-03-01T12:00:00", "2024-03-01T12:01:00", 10000},
      {"2024-03-01T12:00", "2024-03-01T12:10", 120000},
      {"2024-03-01T12:00", "2024-03-01T12:09", 60000},
      {"2024-03-01T08:00", "2024-03-01T09:33", 600000},
      {"2024-03-01T00:00", "2024-03-02T00:00", 3 * 3600000},
      {"2024-03-01", "2024-03-31", 7 * 86400000LL},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(TickStep(T(c.from), T(c.to), 10), c.step) << c.from << " to " << c.to;
  }
}

// The labels of the time axis as the picture shows them, left to right:
// the row under the ticks, and the row of dates under that.
struct AxisLabels {
  std::vector<std::string> ticks;
  std::vector<std::string> dates;
};

AxisLabels LabelsOfAxis(const std::string& from, const std::string& to) {
  Timeline timeline;
  timeline.from = T(from);
  timeline.to = T(to);
  const std::string svg = RenderTimeline(timeline, TimelineFormat::kSvg);
  const size_t axis = svg.find("<g class=\"axis\"");
  const std::string group = svg.substr(axis, svg.find("</g>", axis) - axis);
  AxisLabels labels;
  const std::regex text("<text class=\"([a-z -]+)\"[^>]*>([^<]*)</text>");
  for (auto it = std::sregex_iterator(group.begin(), group.end(), text);
       it != std::sregex_iterator(); ++it) {
    const std::string css = (*it)[1];
    (css.find("date-label") != std::string::npos ? labels.dates : labels.ticks).push_back((*it)[2]);
  }
  return labels;
}

TEST(TimelineTest, AxisTicksFallOnCalendarBoundariesAndTheStartIsLabelled) {
  using Labels = std::vector<std::string>;
  struct Case {
    const char* from;
    const char* to;
    Labels ticks;  // the start's label first
    Labels dates;
  };
  const Case kCases[] = {
      // Seconds: the start as precise as it is, and the tick it would
      // overlap not labelled.
      {"2024-03-01T12:00:07.5",
       "2024-03-01T12:00:12",
       {"12:00:07.500", "12:00:09", "12:00:10", "12:00:11", "12:00:12"},
       {"2024-03-01"}},
      // Hours across a midnight, which is dated.
      {"2024-03-01T20:10",
       "2024-03-02T05:00",
       {"20:10", "21:00", "22:00", "23:00", "00:00", "01:00", "02:00", "03:00", "04:00", "05:00"},
       {"2024-03-01", "2024-03-02"}},
      // Midnights, across a leap day.
      {"2024-02-27T13:30",
       "2024-03-04T06:00",
       {"2024-02-27 13:30", "2024-02-29", "2024-03-01", "2024-03-02", "2024-03-03", "2024-03-04"},
       {}},
      // Weeks of the month: the 1st, 8th, 15th and 22nd; the 22 January
      // tick is too close to the start to be labelled.
      {"2024-01-20",
       "2024-03-10",
       {"2024-01-20", "2024-02-01", "2024-02-08", "2024-02-15", "2024-02-22", "2024-03-01",
        "2024-03-08"},
       {}},
      // Month starts.
      {"2024-01-15T08:00",
       "2024-09-20",
       {"2024-01-15 08:00", "2024-03", "2024-04", "2024-05", "2024-06", "2024-07", "2024-08",
        "2024-09"},
       {}},
      // Half years: January and July.
      {"2021-06-10",
       "2024-02-03",
       {"2021-06-10", "2022-01", "2022-07", "2023-01", "2023-07", "2024-01"},
       {}},
      // Year starts, every second year.
      {"2010-03-01",
       "2024-03-01",
       {"2010-03-01", "2012", "2014", "2016", "2018", "2020", "2022", "2024"},
       {}},
  };
  for (const Case& c : kCases) {
    const AxisLabels labels = LabelsOfAxis(c.from, c.to);
    EXPECT_EQ(labels.ticks, c.ticks) << c.from << " to " << c.to;
    EXPECT_EQ(labels.dates, c.dates) << c.from << " to " << c.to;
  }
}

}  // namespace
}  // namespace torvane::tool
