// torvane timeline: the coverage of the recording over time, as a picture.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "database_records.h"
#include "progress.h"
#include "slot_clips.h"
#include "stamp.h"
#include "time_options.h"
#include "timeline.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

// Nothing ties this text to the code: the options named here have to be kept in step with the
// lists handed to ParseOptions and with the ranges RunTimelineCommand checks.
const char kTimelineUsage[] =
    "usage: torvane timeline [--db-dir DIR [--set-dom]] [--mode N] [--camera N,...]\n"
    "                        [--sub S] [--from T] [--to T] [--max-clip SECONDS]\n"
    "                        [--refresh] --output FILE.svg|FILE.html\n"
    "\n"
    "Draws the coverage of the recording: one lane per camera and sub-index, each\n"
    "clip's span a bar (neighbouring spans without a gap as one bar), gaps left\n"
    "empty, removed clips and the end of each lane's last clip (probed from its\n"
    "file) marked, under a time axis. A clip covers from its start to the next\n"
    "clip's start, or to its probed end for the last clip, and at most the maximum\n"
    "clip length (docs/time.md). The file is self-contained: an SVG picture, or an\n"
    "HTML page with the picture inline and a hover title on each bar naming its\n"
    "clips, their spans and paths.\n"
    "\n"
    "  --db-dir DIR       the library reads the database files from DIR. The tool then\n"
    "                     also reads the files itself, without writing, for the\n"
    "                     removed clips and the sub-indices they hold; without it only\n"
    "                     sub-index 0 (or --sub) is drawn and removed clips are not\n"
    "  --set-dom          on Windows, let --db-dir set DOM in the Windows directory's\n"
    "                     VokMulti.INI for the run (restored afterwards)\n"
    "  --mode N           database mode for SeLogMode (1 = Cam files, the default;\n"
    "                     other values = Backup files)\n"
    "  --camera N,...     the cameras to draw, 1-64 as on the recorder (default every\n"
    "                     camera that has a video database)\n"
    "  --sub S            only sub-index S 0-99 (default every sub-index of the file)\n"
    "  --from T, --to T   the time axis (default: from the first clip to the end of\n"
    "                     the last); T is a 17-digit stamp or an ISO 8601 time such as\n"
    "                     2024-03-01T12:00 (no time zone: the stamps carry none)\n"
    "  --max-clip S       the maximum clip length in seconds (default: for each lane\n"
    "                     the median spacing of its clips)\n"
    "  --refresh          load with LoadDBNoReLoad (drops leading clips whose files\n"
    "                     are gone) instead of LoadDB\n"
    "  --output FILE      the file to write, .svg or .html\n"
    "  --help             this text\n"
    "  --version          the tool's version\n"
    "\n"
    "Exit status: 0 written, 1 nothing to draw or the file could not be written,\n"
    "2 a wrong argument or a missing folder.\n";

// The highest camera number. Numbers run from 1 in options, messages and file names, while the
// library calls take the number less one.
constexpr int32_t kCameras = 64;

// Folds the ASCII capitals of `text` only, so `end` has to be given in lower case: "MAP.SVG"
// matches ".svg", but nothing would match ".SVG".
bool EndsWith(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char c = text[text.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

// "1,3,5" as camera numbers 1-64.
bool ParseCameraList(const std::string& text, std::vector<int32_t>* cameras) {
  size_t begin = 0;
  // The bound is inclusive so that the empty item after a trailing comma, as in "1,", still goes
  // to ParseDecimal instead of being dropped unseen.
  while (begin <= text.size()) {
    size_t comma = text.find(',', begin);
    std::string item = text.substr(begin, comma == std::string::npos ? comma : comma - begin);
    int64_t number = 0;
    if (!ParseDecimal(item, &number) || number < 1 || number > kCameras) return false;
    // A repeated number is dropped, as it would draw the camera's lanes twice. The order given is
    // kept and becomes the order of the lanes: "3,1,3" yields 3, 1.
    if (std::find(cameras->begin(), cameras->end(), number) == cameras->end()) {
      cameras->push_back(static_cast<int32_t>(number));
    }
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  return !cameras->empty();
}

// What the tool reads of a database file itself: the sub-indices of its
// records and the stamps of its removed clips by sub-index.
struct StoredClips {
  // Includes sub-indices that hold nothing but removed clips.
  std::set<int32_t> sub_indices;
  // The times stand in record order, not sorted; a sub-index without removed clips has no key.
  std::map<int32_t, std::vector<int64_t>> removed;
};

// The sub-index is noted before the status is looked at, so that a sub-index with only removed
// clips is still loaded and drawn. Status 0 marks a removed clip; one whose stamp does not parse
// is left out without a message.
StoredClips SummariseRecords(const std::vector<StoredRecord>& records) {
  StoredClips stored;
  for (const StoredRecord& record : records) {
    stored.sub_indices.insert(record.sub_index);
    int64_t time = 0;
    if (record.status == 0 && ParseStamp(record.stamp, &time)) {
      stored.removed[record.sub_index].push_back(time);
    }
  }
  return stored;
}

}  // namespace

// Checks the arguments first, then loads camera by camera and sub-index by sub-index, building one
// lane for each and widening the time axis as it goes. Bars are merged and the picture rendered
// only once the axis is final. Returns the exit status.
int RunTimelineCommand(const std::vector<std::string>& args) {
  const std::string command = "timeline";
  CommandLine line;
  int status = ParseOptions(
      command, args,
      {{"--db-dir", "--mode", "--camera", "--sub", "--output", "--from", "--to", "--max-clip"},
       {"--refresh", "--set-dom"}},
      kTimelineUsage, &line);
  // A status of zero or more ends the run with that exit code; only a negative one means that
  // there is work to do.
  if (status >= 0) return status;
  if (!line.positional().empty()) {
    return UsageError(command, "unexpected argument \"" + line.positional()[0] + "\"");
  }
  std::string error;
  int64_t mode = 0;
  int64_t sub_option = 0;
  // Sub-index 0 is both the default and a valid choice, so the code below asks line.Has("--sub")
  // and not the value whether one was picked.
  if (!line.Integer("--mode", 0, 65535, 1, &mode, &error) ||
      !line.Integer("--sub", 0, 99, 0, &sub_option, &error)) {
    return UsageError(command, error);
  }
  TimeSelection times;
  if (!ReadTimeOptions(line, &times, &error)) return UsageError(command, error);
  std::vector<int32_t> cameras;
  if (line.Has("--camera") && !ParseCameraList(line.Value("--camera"), &cameras)) {
    return UsageError(command, "--camera must be camera numbers 1-64 separated by commas, not \"" +
                                   line.Value("--camera") + "\"");
  }
  std::string output = line.Value("--output");
  if (output.empty()) return UsageError(command, "--output FILE.svg or FILE.html is required");
  TimelineFormat format = TimelineFormat::kSvg;
  if (EndsWith(output, ".html") || EndsWith(output, ".htm")) {
    format = TimelineFormat::kHtml;
  } else if (!EndsWith(output, ".svg")) {
    return UsageError(command, "--output must name an .svg or .html file, not \"" + output + "\"");
  }
  // This object and avi_library live until the function returns and so span the loads below. They
  // are destroyed in reverse order, avi_library first.
  DatabaseDirectoryOverride directory_override;
  status = ApplyDatabaseDirectory(command, line, &directory_override);
  if (status != kExitOk) return status;
  AviLibraryScope avi_library;
  if (line.Has("--mode")) SeLogMode(static_cast<uint32_t>(mode));
  // Has to be taken before the list is filled with the default. It decides whether a camera
  // without a database fails the run or is passed over.
  const bool explicit_cameras = !cameras.empty();
  if (!explicit_cameras) {
    for (int32_t number = 1; number <= kCameras; ++number) cameras.push_back(number);
  }
  // An empty folder stands for "no --db-dir" from here on: the tool then reads no database file
  // itself, and `stored` stays empty for each camera.
  std::string folder = line.Has("--db-dir") ? AbsolutePath(line.Value("--db-dir")) : "";
  const bool refresh = line.Has("--refresh");

  Timeline timeline;
  Progress progress("torvane timeline", "clips");
  // The axis starts inside out, so that the first clip seen sets both ends through min and max.
  // Ends still at these values after the loop mean that no time was found.
  int64_t first = kLatest;
  int64_t last = kEarliest;
  for (int32_t camera : cameras) {
    StoredClips stored;
    if (!folder.empty()) {
      std::string path = JoinPath(folder, DatabaseFileName(mode, camera));
      if (!PathExists(path)) {
        if (explicit_cameras) {
          ReportError(command,
                      "camera " + std::to_string(camera) + " has no video database (" + path + ")");
          return kExitFailed;
        }
        continue;
      }
      std::vector<StoredRecord> records;
      // A failed read does not stop the camera: `stored` stays empty, so its lane is drawn without
      // removed clips and, unless --sub names another, for sub-index 0 alone.
      if (ReadStoredRecords(path, camera, &records, &error)) {
        stored = SummariseRecords(records);
      } else {
        ReportError(command, error + "; its removed clips are not marked");
      }
    }
    std::set<int32_t> subs;
    if (line.Has("--sub")) {
      subs.insert(static_cast<int32_t>(sub_option));
    } else {
      subs = stored.sub_indices;
      // Sub-index 0 is tried even when no record names it, so that a camera with no records read
      // still gets one load.
      subs.insert(0);
    }
    for (int32_t sub : subs) {
      int32_t index = camera - 1;
      TorvaneBool loaded = refresh ? LoadDBNoReLoad(index, sub, 1) : LoadDB(index, sub, 1);
      TimelineLane lane;
      // The clips are copied into the lane at once, so that they outlast the next load of the
      // slot. A failed load skips the copying.
      if (loaded == 0 || !ReadSlotClips(index, sub, &lane.clips)) {
        // The file was there a moment ago: say that it could not be drawn.
        if (!folder.empty()) {
          ReportError(command, "camera " + std::to_string(camera) +
                                   ": the library did not load its video database; not drawn");
        } else if (explicit_cameras) {
          ReportError(command, "camera " + std::to_string(camera) + " has no video database");
          return kExitFailed;
        }
        // Gives up the camera's remaining sub-indices as well; lanes already added for it stay. In
        // a run over the default cameras without --db-dir this passes silently, as a camera
        // without a database is expected there.
        break;
      }
      // Sub-index 0 is drawn only when it holds clips or nothing else does.
      if (sub == 0 && lane.clips.size() == 0 && stored.removed.count(0) == 0 && subs.size() > 1 &&
          !line.Has("--sub")) {
        // With subs {0, 3}, an empty 0 is passed over; with {0} alone the empty lane is kept.
        continue;
      }
      lane.camera = camera;
      lane.sub_index = sub;
      // Settled for each lane by itself, as the default is the median spacing of that lane's own
      // clips, and needed before the spans can be cut to it.
      lane.max_clip = MaxClipFor(times, lane.clips.names);
      ClipSpans spans = SpansOf(lane.clips, lane.max_clip);
      lane.spans = spans.spans();
      if (!spans.unplaced().empty()) {
        size_t entry = static_cast<size_t>(spans.unplaced()[0]);
        ReportError(command, "camera " + std::to_string(camera) + " sub-index " +
                                 std::to_string(sub) + ": " +
                                 std::to_string(spans.unplaced().size()) +
                                 " clips are not drawn, their names are not time stamps (the "
                                 "first: \"" +
                                 lane.clips.names[entry] + "\")");
      }
      // The last clip is the last in table order, while the spans are in start order, so it is
      // found by its entry and not taken from the back of the spans. An empty lane gives -1, which
      // matches no span; a last clip whose name is no stamp leaves has_last unset.
      int32_t last_entry = static_cast<int32_t>(lane.clips.size()) - 1;
      for (const ClipSpan& span : lane.spans) {
        first = std::min(first, span.start);
        last = std::max(last, span.end);
        if (span.entry == last_entry) {
          lane.has_last = true;
          lane.last = span;
        }
      }
      auto removed = stored.removed.find(sub);
      if (removed != stored.removed.end()) lane.removed = removed->second;
      // A removed clip has a stamp but no span, so its one time may move either end of the axis.
      // Without this, one older than the first remaining clip would fall outside the default axis.
      for (int64_t time : lane.removed) {
        first = std::min(first, time);
        last = std::max(last, time);
      }
      progress.Add(static_cast<int64_t>(lane.clips.size()));
      // The move leaves `lane` without its clips, so the progress count has to be taken before it.
      timeline.lanes.push_back(std::move(lane));
    }
  }
  progress.Finish();
  // Given ends replace the found ones and do not merely narrow them. This comes before the check
  // for an empty result, so that lanes without clips can still be drawn when both --from and --to
  // are given; with just one of them the other end is still unset and the run fails.
  if (times.from != kEarliest) first = times.from;
  if (times.to != kLatest) last = times.to;
  if (timeline.lanes.empty() || first == kLatest || last == kEarliest) {
    ReportError(command, timeline.lanes.empty() ? "no camera has a video database to draw"
                                                : "no clip to draw, and no --from and --to");
    return kExitFailed;
  }
  // Equal ends are refused too: a --from exactly at the end of the last clip leaves no time to
  // draw.
  if (first >= last) {
    ReportError(command,
                "the time axis would be empty: --from must be before the end of the "
                "last clip, and --to after the start of the first");
    return kExitFailed;
  }
  timeline.from = first;
  timeline.to = last;
  // Has to wait for the loop's end, because a later camera can still widen the axis that the bars
  // are merged for.
  for (TimelineLane& lane : timeline.lanes) lane.bars = MergeSpans(lane.spans, first, last);
  timeline.title = "Coverage of the video databases" +
                   (folder.empty() ? std::string(" that DOM names") : " in " + folder);
  std::string text = RenderTimeline(timeline, format);
  if (!WriteWholeFile(output, std::vector<uint8_t>(text.begin(), text.end()))) {
    ReportError(command, "cannot write " + output);
    return kExitFailed;
  }
  // Counts table entries, not bars: clips outside the axis and clips whose names are no stamps are
  // included.
  size_t clips = 0;
  for (const TimelineLane& lane : timeline.lanes) clips += lane.clips.size();
  std::string summary = output + ": " + std::to_string(timeline.lanes.size()) + " lane" +
                        (timeline.lanes.size() == 1 ? "" : "s") + ", " + std::to_string(clips) +
                        " clips, " + ShowTime(first, TimeForm::kIso) + " to " +
                        ShowTime(last, TimeForm::kIso) + "\n";
  std::fputs(summary.c_str(), stdout);
  return kExitOk;
}

}  // namespace torvane::tool
