// torvane list: the clips of one camera, or a line for every camera that has
// a database, as the library loads them, written as they are formatted
// straight from the library's tables; and on standard error, one line each,
// what a load could not do.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/database_options.h"
#include "commands/library_options.h"
#include "commands/shared_options.h"
#include "commands/time_options.h"
#include "commands/time_rows.h"
#include "host/host.h"
#include "library/clip_rows.h"
#include "library/database_files.h"
#include "library/library_settings.h"
#include "library/load_report.h"
#include "output/progress.h"
#include "output/row_writers.h"
#include "platform/platform.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

// Describes the options for parsing and for the usage text. Rules between options, such as --paths
// needing --camera, appear here only as help; ParseListRequest enforces them.
CommandDecl ListDeclaration() {
  CommandDecl list;
  list.name = "list";
  list.options = LibraryOptions(/*read_only=*/true);
  list.options.insert(
      list.options.end(),
      {ModeOption(),
       CameraOption(),
       SubOption(),
       AudioOption(),
       RefreshOption(),
       FormatOption("table|csv|json|ffconcat",
                    "table (aligned columns, the default), csv (RFC 4180) or json (an array of "
                    "objects); ffconcat: with --camera, --from and --to, a list for ffmpeg's "
                    "concat demuxer of the clip files that cover the interval, trimmed to it "
                    "(ffmpeg -f concat -safe 0 -i LIST -c copy out.avi)"),
       {"--paths", 0, "P",
        "with --camera: windows, the clip paths as the library hands them out (the default), "
        "or native, as paths of this host",
        false, "--paths windows|native"},
       {"--exists", 0, "", "with --camera: a column saying whether each clip file is there"},
       QuietOption(),
       AtOption()});
  // Added one by one because the interval options come as a group of their own.
  for (const OptionDecl& option : IntervalOptions()) list.options.push_back(option);
  list.options.push_back(MaxClipOption());
  list.options.push_back(TimeFormOption());
  list.about =
      "Loads databases through the library and shows what it hands out.\n"
      "Without --camera: one line for every camera that has a database, with\n"
      "its number of clips, its first and last clip name and the last clip's\n"
      "start and end. With --camera: that camera's clips; with --at, --from or\n"
      "--to two more columns, span_start and span_end, give the time each clip\n"
      "covers. What a load could not do (a file it cannot read, a damaged\n"
      "database, every clip pruned) is said on standard error, one line each.\n"
      "\n"
      "Without --read-only the library repairs a database header that has fallen\n"
      "behind its file, and gives an empty file its header, as the recorder\n"
      "expects of it: list then writes to the database. With --read-only nothing\n"
      "is written.\n";
  list.closing =
      "Exit status: 0 listed (possibly nothing: no clips), 1 the camera has no\n"
      "database, or a database could not be read, is damaged or lost every clip\n"
      "to pruning, or no clip covers --at, 2 a wrong argument or a missing folder.\n";
  return list;
}

// What the command line asks of list.
struct ListRequest {
  LibrarySettings settings;
  DatabaseOptions database;  // camera 0 = every camera
  bool audio = false;
  bool refresh = false;
  bool quiet = false;
  Format format = Format::kTable;
  // Kept apart from `format`, which stays at kTable, because ffconcat is written by
  // WriteIntervalConcat and not by WriteRows.
  bool concat = false;  // --format ffconcat
  ClipRowOptions rows;
  TimeSelection times;
};

// Fills `request` and checks how the options go together. Answers -1 to go on, else the exit
// status after the message. The combinations are checked before the library settings, so a misused
// option is reported before a missing folder.
int ParseListRequest(const std::string& command, const CommandLine& line, ListRequest* request) {
  int status = ParseDatabaseOptions(command, line, &request->database);
  if (status >= 0) return status;
  std::string error;
  request->audio = line.Has("--audio");
  request->refresh = line.Has("--refresh");
  request->quiet = line.Has("--quiet");
  request->rows.exists = line.Has("--exists");
  request->concat = line.Value("--format") == "ffconcat";
  // ffconcat has to be ruled out first, as ParseFormat is only asked about the row formats.
  if (line.Has("--format") && !request->concat &&
      !ParseFormat(line.Value("--format"), &request->format)) {
    return UsageError(command, "--format must be table, csv, json or ffconcat, not \"" +
                                   line.Value("--format") + "\"");
  }
  if (!ReadTimeOptions(line, &request->times, &error)) return UsageError(command, error);
  const TimeSelection& times = request->times;
  // Camera 0 means that --camera was not given, and then the rows are cameras, with no clips to
  // pick by time.
  if ((times.at_given || times.interval_given || request->concat) &&
      request->database.camera == 0) {
    return UsageError(command, "--at, --from, --to and --format ffconcat need --camera");
  }
  // The longest span shapes the spans, which only the time options show.
  if (line.Has("--max-clip") && !times.at_given && !times.interval_given) {
    // Together with the check above this also ties --max-clip to --camera.
    return UsageError(command, "--max-clip needs --at, --from or --to");
  }
  // The columns of the clips: without --camera the rows are cameras.
  if ((request->rows.exists || line.Has("--paths")) && request->database.camera == 0) {
    return UsageError(command, "--exists and --paths need --camera");
  }
  // A side still at kEarliest or kLatest is open, and the list has to be trimmed at both ends, so
  // --from alone is refused.
  if (request->concat && (times.from == kEarliest || times.to == kLatest)) {
    return UsageError(command, "--format ffconcat needs --from and --to");
  }
  if (line.Has("--paths")) {
    const std::string paths = line.Value("--paths");
    if (paths == "native") {
      request->rows.paths = PathForm::kNative;
    } else if (paths != "windows") {
      // "windows" needs no assignment, since it is what `rows.paths` holds by default.
      return UsageError(command, "--paths must be windows or native, not \"" + paths + "\"");
    }
  }
  if (!ReadLibrarySettings(line, &request->settings, &error)) {
    // Reported without the pointer to --help that UsageError adds, though the exit status is the
    // same.
    ReportError(command, error);
    return kExitUsage;
  }
  return -1;
}

// Loads one slot through the exports, takes its tables and says what the
// load could not do. False when the export answered false.
bool LoadSlot(const ListRequest& request, const DatabaseLocation& location, int camera,
              FindingReporter& reporter, HandedOutTables* tables) {
  // Cameras are 1-64 on the command line and 0-63 for the exports: camera 1 is index 0.
  const int32_t index = camera - 1;
  const int32_t sub = request.database.sub_index;
  // The exports take 0 for audio; 1 stands for video here.
  const int32_t kind = request.audio ? 0 : 1;
  LoadOutcome outcome;
  outcome.file =
      DatabaseFileOf(request.database.mode, camera, request.database.sub_index, request.audio);
  outcome.path = location.folder + outcome.file.name;
  outcome.sub_index = request.database.sub_index;
  outcome.mode = request.database.mode;
  outcome.refresh = request.refresh;
  outcome.read_only = request.settings.read_only;
  const bool loaded =
      (request.refresh ? LoadDBNoReLoad(index, sub, kind) : LoadDB(index, sub, kind)) != 0;
  // Asked directly after the load, before the tables are taken, so that it concerns the load.
  outcome.problem = LibraryProblem();
  // The tables are only asked for when the load answered true, and both steps must succeed for the
  // slot to count as answered.
  outcome.answered = loaded && GetHandedOutTables(index, sub, &outcome.tables, request.audio);
  // Reported for successful loads too, because a database can load and still be damaged or have
  // lost clips.
  reporter.Report(ExplainLoad(outcome, !reporter.quiet()));
  *tables = outcome.tables;
  return outcome.answered;
}

// Loads the camera's slot, picks its clips by the time options and writes them as an ffconcat list
// or as rows. Findings go to the reporter along the way and can turn the exit status to failed
// even when the output was written.
int ListOneCamera(const std::string& command, const ListRequest& request,
                  const DatabaseLocation& location, FindingReporter& reporter) {
  HandedOutTables tables;
  if (!LoadSlot(request, location, request.database.camera, reporter, &tables)) {
    // When the reporter is already incomplete, the cause has been said, and a "no database"
    // message would only contradict it.
    if (!reporter.incomplete()) {
      const DatabaseFile file = DatabaseFileOf(request.database.mode, request.database.camera,
                                               request.database.sub_index, request.audio);
      ReportError(command, file.Title() + " has no " + (request.audio ? "audio" : "video") +
                               " database: no " + file.name + " in " + LookedIn(location));
    }
    return kExitFailed;
  }
  const PickedClips picked = PickClips(tables, request.times);
  // These clips were loaded but cannot be placed in time. The message gives their number and the
  // first name, so that a long table does not fill standard error.
  if (!picked.unplaced.empty()) {
    reporter.Report({false, std::to_string(picked.unplaced.size()) +
                                " clips have names that are not time stamps and no time finds "
                                "them (the first: \"" +
                                std::string(TextAt(tables.names, picked.unplaced[0])) + "\")"});
  }
  // Only --at treats an empty pick as a failure; an interval that no clip covers goes on and gives
  // an empty list.
  if (request.times.at_given && picked.spans.empty()) {
    ReportError(command, "no clip of camera " + std::to_string(request.database.camera) +
                             " covers " + ShowTime(request.times.at, TimeForm::kIso));
    return kExitFailed;
  }
  if (request.concat) {
    const int status = WriteIntervalConcat(command, tables, picked, request.times, stdout);
    // A failed write keeps its own status. A successful one becomes kExitFailed when the load was
    // incomplete, since the list may then lack clips.
    return status != kExitOk || !reporter.incomplete() ? status : kExitFailed;
  }
  // ClipRows supplies the columns of a clip, and TimedRows wraps it to apply the pick and the time
  // form.
  ClipRows rows(tables, request.rows);
  TimedRows timed(rows, picked, request.times.form);
  if (!WriteRows(timed, request.format, stdout)) {
    ReportError(command, "cannot write the list: " + LastErrorReason());
    return kExitFailed;
  }
  return reporter.incomplete() ? kExitFailed : kExitOk;
}

// Tries every camera in turn and writes one row for each that loads. A missing database is no
// error here as long as some camera has one.
int ListEveryCamera(const std::string& command, const ListRequest& request,
                    const DatabaseLocation& location, FindingReporter& reporter) {
  CameraRows rows;
  Progress progress("torvane list", "clips");
  for (int camera = 1; camera <= kCameraCount; ++camera) {
    HandedOutTables tables;
    // LoadSlot has already reported what there was to say about this camera, so it is simply left
    // out of the rows.
    if (!LoadSlot(request, location, camera, reporter, &tables)) continue;
    rows.Add(camera, tables);
    progress.Add(tables.clips());
  }
  // Ended before any message or row is written, so that the progress display does not mix with
  // them.
  progress.Finish();
  // Skipped when a load was incomplete: databases were then found but could not be used, and
  // saying there are none would mislead.
  if (rows.row_count() == 0 && !reporter.incomplete()) {
    // Nothing found where the configuration points, or where the library
    // fell back to without one: say where that was.
    const std::string folder = platform::Platform::Default().HostPath(location.folder);
    // An empty host path means that the configured folder has no place on this host, which is
    // treated like a folder that does not exist.
    if (location.configured && (folder.empty() || !IsDirectory(folder))) {
      reporter.Report({true, "no database folder " + LookedIn(location)});
    } else {
      reporter.Report({true, NoDatabaseIn(location, request.audio)});
    }
  }
  // A default pick, because ParseListRequest lets no time selection through without --camera. Only
  // the time form still applies to these rows.
  const PickedClips every_row;
  TimedRows timed(rows, every_row, request.times.form);
  // Called even with no rows, so that the chosen format decides how an empty list looks.
  if (!WriteRows(timed, request.format, stdout)) {
    ReportError(command, "cannot write the list: " + LastErrorReason());
    return kExitFailed;
  }
  return reporter.incomplete() ? kExitFailed : kExitOk;
}

}  // namespace

// The request is checked in full before the library is started, so a wrong argument never causes a
// load, which could write to a database.
int RunListCommand(const std::vector<std::string>& args) {
  const std::string command = "list";
  CommandLine line;
  int status = ParseOptions(ListDeclaration(), args, &line);
  if (status >= 0) return status;
  ListRequest request;
  status = ParseListRequest(command, line, &request);
  if (status >= 0) return status;
  // Declared before the library is started and any database is loaded, so it lasts until the
  // listing is done.
  AviLibraryScope avi_library;
  DatabaseLocation location;
  std::string error;
  // Also fills `location`, which the listing functions use to build paths and to say where they
  // looked. `mode_given` tells a typed --mode from the default.
  if (!StartLibrary(request.settings, request.database.mode_given, request.database.mode, &location,
                    &error)) {
    ReportError(command, error);
    return kExitUsage;
  }
  FindingReporter reporter(command, request.quiet);
  // Camera 0 stands for an absent --camera, since a typed one is at least 1.
  return request.database.camera != 0 ? ListOneCamera(command, request, location, reporter)
                                      : ListEveryCamera(command, request, location, reporter);
}

}  // namespace torvane::tool
