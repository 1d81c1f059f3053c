// torvane timeline: the coverage of the recording over time, as a picture.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clips/stamp.h"
#include "commands/commands.h"
#include "commands/library_options.h"
#include "commands/shared_options.h"
#include "commands/time_options.h"
#include "library/database_check.h"
#include "library/database_files.h"
#include "library/handed_out_tables.h"
#include "library/library_settings.h"
#include "output/progress.h"
#include "output/timeline.h"
#include "platform/platform.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

CommandDecl TimelineDeclaration() {
  CommandDecl timeline;
  timeline.name = "timeline";
  timeline.options = LibraryOptions(/*read_only=*/true);
  // --camera and --sub are declared here and not taken from CameraOption and SubOption because
  // they mean something else: --camera takes a list, and leaving out --sub means every sub-index,
  // not 0.
  timeline.options.insert(
      timeline.options.end(),
      {ModeOption(),
       {"--camera", 'c', "N,...",
        "the cameras to draw, 1-64 as on the recorder (default every camera that has a video "
        "database)"},
       {"--sub", 's', "S", "only sub-index S 0-99 (default every sub-index of the file)"},
       RefreshOption()});
  // --at and --time are not added: the picture covers an interval, and the closing summary is
  // always in ISO form.
  for (const OptionDecl& option : IntervalOptions()) timeline.options.push_back(option);
  timeline.options.push_back(MaxClipOption());
  timeline.options.push_back({"--output", 0, "FILE", "the file to write, .svg or .html", false,
                              "--output FILE.svg|FILE.html", /*required=*/true});
  timeline.options.push_back(QuietOption());
  timeline.about =
      "Draws the coverage of the recording: one lane per camera and sub-index, each\n"
      "clip's span a bar (neighbouring spans without a gap as one bar), gaps left\n"
      "empty, removed clips and the end of each lane's last clip (probed from its\n"
      "file) marked, under a time axis. A clip covers from its start to the next\n"
      "clip's start, or to its probed end for the last clip, and at most the maximum\n"
      "clip length (docs/time.md). The file is self-contained: an SVG picture, or an\n"
      "HTML page with the picture inline and a hover title on each bar naming its\n"
      "clips, their spans and paths.\n"
      "\n"
      "The tool also reads each database file itself, read-only and under its lock,\n"
      "for what the loads never hand out: the removed clips and the sub-indices the\n"
      "file holds. Without --read-only the library's loads repair a database header\n"
      "that has fallen behind its file, as for list.\n";
  timeline.closing =
      "Exit status: 0 written, 1 nothing to draw, a camera asked for has no\n"
      "database, or the file could not be written, 2 a wrong argument or a\n"
      "missing folder.\n";
  return timeline;
}

// `end` must be in lower case, since only `text` is folded: "Plan.SVG" matches ".svg", but no text
// with letters there would match ".SVG". The folding covers ASCII letters and does not depend on
// the locale.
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
  // The test is <= so that an empty last item is still looked at: for "1,3," the second comma sets
  // `begin` to 4, the length of the text, and the empty rest goes to ParseDecimal instead of being
  // passed over.
  while (begin <= text.size()) {
    size_t comma = text.find(',', begin);
    std::string item = text.substr(begin, comma == std::string::npos ? comma : comma - begin);
    int64_t number = 0;
    if (!ParseDecimal(item, &number) || number < 1 || number > kCameraCount) return false;
    // A repeated number is dropped and the order given is kept, so "3,1,3" gives 3, 1. LoadLanes
    // would otherwise draw the same lanes twice.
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
  // Includes sub-indices known only from removed clips.
  std::set<int32_t> sub_indices;
  // In the order of the report; a sub-index whose removed clips have no readable stamp has no
  // entry.
  std::map<int32_t, std::vector<int64_t>> removed;
};

StoredClips SummariseRecords(const DatabaseReport& report) {
  StoredClips stored;
  stored.sub_indices.insert(report.sub_indices.begin(), report.sub_indices.end());
  for (const auto& [sub_index, stamp] : report.removed_clips) {
    // Inserted before the stamp is parsed, so a sub-index is kept even when its removed clip
    // cannot be placed in time. The clip itself is then left out, as it has no position on the
    // axis.
    stored.sub_indices.insert(sub_index);
    int64_t time = 0;
    if (clips::ParseStamp(stamp, &time)) stored.removed[sub_index].push_back(time);
  }
  return stored;
}

// What the command line asks of timeline.
struct TimelineRequest {
  LibrarySettings settings;
  uint16_t mode = kRecorderMode;
  bool mode_given = false;
  std::vector<int32_t> cameras;  // as given; empty = every camera with a database
  bool sub_given = false;
  int32_t sub_index = 0;
  bool refresh = false;
  bool quiet = false;  // -q: no notes on damaged files
  TimeSelection times;
  std::string output;
  TimelineFormat format = TimelineFormat::kSvg;
};

// Returns -1 when the request is complete, otherwise the exit status to end with. The caller tests
// for >= 0, so no exit status used here may be negative. On failure `request` may be partly filled
// and must not be used.
int ParseTimelineRequest(const std::string& command, const CommandLine& line,
                         TimelineRequest* request) {
  if (!line.positional().empty()) {
    return UsageError(command, "unexpected argument \"" + line.positional()[0] + "\"");
  }
  std::string error;
  int64_t mode = 0;
  int64_t sub_index = 0;
  // The ranges given here are what the narrowing casts below rely on. The chain stops at the first
  // failure, so `error` holds the message of that option.
  if (!line.Integer("--mode", 0, kHighestMode, kRecorderMode, &mode, &error) ||
      !line.Integer("--sub", 0, kSubIndexCount - 1, 0, &sub_index, &error) ||
      !ReadTimeOptions(line, &request->times, &error)) {
    return UsageError(command, error);
  }
  request->mode = static_cast<uint16_t>(mode);
  request->mode_given = line.Has("--mode");
  request->sub_given = line.Has("--sub");
  request->sub_index = static_cast<int32_t>(sub_index);
  request->refresh = line.Has("--refresh");
  request->quiet = line.Has("--quiet");
  // Without --camera the list stays empty, which LoadLanes takes as every camera that has a
  // database.
  if (line.Has("--camera") && !ParseCameraList(line.Value("--camera"), &request->cameras)) {
    return UsageError(command, "--camera must be camera numbers 1-64 separated by commas, not \"" +
                                   line.Value("--camera") + "\"");
  }
  request->output = line.Value("--output");
  // Catches an empty value as well, which would otherwise reach the test of the file ending.
  if (request->output.empty()) {
    return UsageError(command, "--output FILE.svg or FILE.html is required");
  }
  if (EndsWith(request->output, ".html") || EndsWith(request->output, ".htm")) {
    // kSvg is the default of the request, so the .svg ending is tested just to refuse other names.
    request->format = TimelineFormat::kHtml;
  } else if (!EndsWith(request->output, ".svg")) {
    return UsageError(command,
                      "--output must name an .svg or .html file, not \"" + request->output + "\"");
  }
  if (!ReadLibrarySettings(line, &request->settings, &error)) {
    ReportError(command, error);
    return kExitUsage;
  }
  return -1;
}

// The lanes drawn and the time their clips and removed clips cover.
struct LoadedLanes {
  std::vector<TimelineLane> lanes;
  // `first` and `last` start at opposite extremes so that the first min and max replace them. If
  // they are still there after loading, nothing had a time, which RunTimelineCommand checks for.
  int64_t first = kLatest;
  int64_t last = kEarliest;
};

// Calls `visit` with each span of a lane's clips, read from the tables the
// library keeps.
UnplacedClips ForEachLaneSpan(const HandedOutTables& tables, int64_t max_clip,
                              const std::function<void(const ClipSpan&)>& visit) {
  // LoadLane and DrawLane both come through here with the lane's `max_clip`, so the spans that set
  // the axis are the same ones that become bars. The last clip's end is passed because no
  // following start bounds it.
  const HandedOutTexts names(tables.names);
  return ForEachSpan(names, TextAt(tables.ends, names.size() - 1), max_clip, visit);
}

// Loads one lane's clips and notes what the axis needs of them: the time
// they cover and the last clip's probed end. Nothing of the tables is
// copied: the library keeps them until the lane is drawn. False when the
// library did not load the slot.
bool LoadLane(const std::string& command, const TimelineRequest& request, int32_t camera,
              int32_t sub, TimelineLane* lane, LoadedLanes* loaded) {
  // The library counts cameras from 0 and the command line from 1: camera 1 is index 0. DrawLane
  // does the same subtraction.
  const int32_t index = camera - 1;
  const TorvaneBool answered =
      request.refresh ? LoadDBNoReLoad(index, sub, 1) : LoadDB(index, sub, 1);
  HandedOutTables tables;
  // A successful load is not enough, the tables must be available too. Until here neither `lane`
  // nor `loaded` has been changed, so a failed lane leaves no trace on the axis.
  if (answered == 0 || !GetHandedOutTables(index, sub, &tables)) return false;
  lane->camera = camera;
  lane->sub_index = sub;
  const HandedOutTexts names(tables.names);
  // Worked out per lane, as the median spacing differs between tables, and kept in the lane so
  // that DrawLane uses the same length.
  lane->max_clip = MaxClipFor(request.times, names);
  const int32_t last_entry = names.size() - 1;
  const UnplacedClips unplaced = ForEachLaneSpan(tables, lane->max_clip, [&](const ClipSpan& span) {
    loaded->first = std::min(loaded->first, span.start);
    loaded->last = std::max(loaded->last, span.end);
    // Last means the highest table index, not the latest time. The name is copied into the lane,
    // which then does not depend on the library's tables for it.
    if (span.entry == last_entry) {
      lane->has_last = true;
      lane->last = span;
      lane->last_name = std::string(names.at(last_entry));
    }
  });
  if (unplaced.count > 0) {
    ReportError(command,
                "camera " + std::to_string(camera) + " sub-index " + std::to_string(sub) + ": " +
                    std::to_string(unplaced.count) +
                    " clips are not drawn, their names are not time stamps (the first: \"" +
                    std::string(names.at(unplaced.first)) + "\")");
  }
  // For now this is the size of the table, which LoadLanes uses to spot empty lanes and to count
  // progress. DrawLane replaces it with the number of clips its bars show.
  lane->clips = names.size();  // until the lane is drawn
  return true;
}

// The bars of a lane loaded by LoadLane within [from, to], and how many
// clips they show; false when the library no longer hands its tables out.
bool DrawLane(TimelineFormat format, int64_t from, int64_t to, TimelineLane* lane) {
  // A second pass over the tables is needed because TimelineBars takes the bounds of the axis,
  // which are not known until all lanes have been loaded. The tables are asked for again, and that
  // can fail.
  HandedOutTables tables;
  if (!GetHandedOutTables(lane->camera - 1, lane->sub_index, &tables)) return false;
  const HandedOutTexts names(tables.names);
  const HandedOutTexts paths(tables.paths);
  const bool html = format == TimelineFormat::kHtml;
  // Names and paths feed the hover titles of the HTML page, so an SVG picture gets null pointers
  // instead.
  TimelineBars bars(from, to, html ? &names : nullptr, html ? &paths : nullptr);
  ForEachLaneSpan(tables, lane->max_clip, [&](const ClipSpan& span) { bars.Add(span); });
  lane->bars = bars.Take();
  lane->clips = bars.clips();
  return true;
}

// The lanes of every camera asked for, in that order, each camera's
// sub-indices ascending. kExitOk, or the exit status of a camera asked for
// by number that has no database.
int LoadLanes(const std::string& command, const TimelineRequest& request,
              const DatabaseLocation& location, LoadedLanes* loaded) {
  std::vector<int32_t> cameras = request.cameras;
  if (cameras.empty()) {
    for (int32_t number = 1; number <= kCameraCount; ++number) cameras.push_back(number);
  }
  Progress progress("torvane timeline", "clips");
  for (int32_t camera : cameras) {
    const DatabaseFile file = DatabaseFileOf(request.mode, camera, 0, false);
    // The report is made before LoadLane loads the slot, so it describes the file before a load
    // without --read-only may repair its header.
    const DatabaseReport report =
        DiagnoseDatabase(platform::Platform::Default(), location.folder + file.name, file.lock_name,
                         Depth::kRecords, /*tell_waiting=*/true);
    // A missing database is normal when all cameras are tried, but ends the command when the
    // camera was asked for by number.
    if (report.verdict == Verdict::kMissing) {
      if (request.cameras.empty()) continue;
      progress.Finish();
      ReportError(command, file.Title() + " has no video database: no " + file.name + " in " +
                               PathForUser(location.folder) + " (" + location.origin + ")");
      return kExitFailed;
    }
    // --quiet silences these notes alone; a missing database, a failed load or clips that cannot
    // be placed are still reported.
    if (request.quiet) {
      // Notes only: the picture is drawn all the same.
    } else if (!report.scanned) {
      ReportError(command, PathForUser(report.path) + ": " + VerdictText(report) +
                               "; its removed clips are not marked");
    } else if (IsDamaged(report.verdict)) {
      // Drawn as the library loads it, which may differ from what the file
      // holds: say so.
      ReportError(command, PathForUser(report.path) + ": damaged: " + VerdictText(report));
    }
    const StoredClips stored = SummariseRecords(report);
    // Without --sub this starts as {0}, so sub-index 0 is tried even if the file does not list it.
    // A file that holds 2 and 5 gives 0, 2, 5; the set keeps them ascending and without repeats.
    std::set<int32_t> subs = {request.sub_index};
    if (!request.sub_given) subs.insert(stored.sub_indices.begin(), stored.sub_indices.end());
    for (int32_t sub : subs) {
      TimelineLane lane;
      if (!LoadLane(command, request, camera, sub, &lane, loaded)) {
        ReportError(command, file.Title() + ": the library did not load " +
                                 PathForUser(report.path) + "; not drawn");
        // Ends this camera, not the command: its remaining sub-indices are not tried, lanes loaded
        // before this one stay, and the next camera follows. The exit status is not changed by it.
        break;
      }
      auto removed = stored.removed.find(sub);
      if (removed != stored.removed.end()) lane.removed = removed->second;
      // Sub-index 0 is drawn only when it holds clips or nothing else does.
      if (sub == 0 && lane.clips == 0 && lane.removed.empty() && subs.size() > 1 &&
          !request.sub_given) {
        continue;
      }
      // Removed clips widen the axis too, so one that lies before the first remaining clip still
      // has a place in the picture. They count as points in time, without a length.
      for (int64_t time : lane.removed) {
        loaded->first = std::min(loaded->first, time);
        loaded->last = std::max(loaded->last, time);
      }
      progress.Add(lane.clips);
      loaded->lanes.push_back(std::move(lane));
    }
  }
  return kExitOk;
}

}  // namespace

// Works in two passes: LoadLanes loads the lanes and finds the time they cover, then the axis is
// fixed and DrawLane makes the bars for it. Nothing is written until all lanes are drawn. A status
// below 0 from the two parsing steps means go on.
int RunTimelineCommand(const std::vector<std::string>& args) {
  const std::string command = "timeline";
  CommandLine line;
  int status = ParseOptions(TimelineDeclaration(), args, &line);
  if (status >= 0) return status;
  TimelineRequest request;
  status = ParseTimelineRequest(command, line, &request);
  if (status >= 0) return status;
  // Declared before the library is started and destroyed when the function returns, so its scope
  // spans all loading and drawing.
  AviLibraryScope avi_library;
  DatabaseLocation location;
  std::string error;
  if (!StartLibrary(request.settings, request.mode_given, request.mode, &location, &error)) {
    ReportError(command, error);
    return kExitUsage;
  }

  LoadedLanes loaded;
  status = LoadLanes(command, request, location, &loaded);
  if (status != kExitOk) return status;
  Timeline timeline;
  timeline.lanes = std::move(loaded.lanes);
  // The axis: as asked, or from the first clip to the end of the last.
  int64_t first = loaded.first;
  int64_t last = loaded.last;
  // Each bound replaces its own end of the axis, and an end not given comes from the clips. With
  // clips from 11:00 to 13:00, --from 12:00 alone gives 12:00 to 13:00.
  if (request.times.from != kEarliest) first = request.times.from;
  if (request.times.to != kLatest) last = request.times.to;
  // When both --from and --to are given, lanes without a single clip pass this test and are drawn
  // empty.
  if (timeline.lanes.empty() || first == kLatest || last == kEarliest) {
    ReportError(command, timeline.lanes.empty()
                             ? NoDatabaseIn(location, false)
                             : std::string("no clip to draw, and no --from and --to"));
    return kExitFailed;
  }
  // ReadTimeOptions compared the two options with each other, but here one end may come from the
  // clips: --from 14:00 with clips that end at 13:00 is caught here. So is a lone removed clip,
  // whose single time is both `first` and `last`.
  if (first >= last) {
    ReportError(command,
                "the time axis would be empty: --from must be before the end of the last clip, "
                "and --to after the start of the first");
    return kExitFailed;
  }
  timeline.from = first;
  timeline.to = last;
  int64_t clips = 0;
  for (TimelineLane& lane : timeline.lanes) {
    // A lane that can no longer be read ends the command, so no picture with a lane silently
    // missing is written.
    if (!DrawLane(request.format, first, last, &lane)) {
      ReportError(command, "camera " + std::to_string(lane.camera) + " sub-index " +
                               std::to_string(lane.sub_index) +
                               ": the library no longer hands out its clips; not drawn");
      return kExitFailed;
    }
    // Added after DrawLane, so the total counts the clips shown within the axis, not the sizes of
    // the tables.
    clips += lane.clips;
  }
  timeline.title = "Coverage of the video databases in " + PathForUser(location.folder);
  const std::string text = RenderTimeline(timeline, request.format);
  // The text is complete before the file is touched, so the failures above leave an existing
  // output file as it was.
  if (!WriteWholeFile(request.output, std::vector<uint8_t>(text.begin(), text.end()))) {
    ReportError(command, "cannot write " + request.output + ": " + LastErrorReason());
    return kExitFailed;
  }
  const std::string summary = request.output + ": " + std::to_string(timeline.lanes.size()) +
                              " lane" + (timeline.lanes.size() == 1 ? "" : "s") + ", " +
                              std::to_string(clips) + " clips, " + ShowTime(first, TimeForm::kIso) +
                              " to " + ShowTime(last, TimeForm::kIso) + "\n";
  // Goes to standard output even with --quiet, which concerns standard error.
  std::fputs(summary.c_str(), stdout);
  return kExitOk;
}

}  // namespace torvane::tool
