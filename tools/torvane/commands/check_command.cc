// torvane check: a read-only diagnosis of every database of the folder the
// library reads (or of one camera's), through the library's format code,
// with one verdict per file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/database_options.h"
#include "commands/library_options.h"
#include "commands/shared_options.h"
#include "host/host.h"
#include "library/database_check.h"
#include "library/database_files.h"
#include "library/library_settings.h"
#include "output/row_writers.h"
#include "platform/platform.h"

namespace torvane::tool {

namespace {

CommandDecl CheckDeclaration() {
  CommandDecl check;
  check.name = "check";
  check.options = LibraryOptions(/*read_only=*/false);
  // Inserting at begin() + 1 needs LibraryOptions() to return at least one option.
  // RunCheckCommand() never looks at --read-only; declaring it is what lets the parser accept it.
  check.options.insert(check.options.begin() + 1,
                       {"--read-only", 0, "", "accepted for symmetry: check never writes"});
  check.options.insert(check.options.end(),
                       {ModeOption(), CameraOption(), AudioOption(),
                        FormatOption("table|json", "table (the default) or json"), QuietOption()});
  check.about =
      "Diagnoses the database files that the library would read, without writing\n"
      "a byte: for each file its path and size, the header's fields, the whole\n"
      "records, the live and removed ones, the sub-indices present, the first\n"
      "and last live record's stamp, and one verdict:\n"
      "\n"
      "  consistent                 the header describes the file\n"
      "  empty                      0 bytes, no header yet (a load writes one)\n"
      "  header-behind              whole records beyond RecordCount, as a\n"
      "                             recorder leaves them when it stops between a\n"
      "                             record and its header (a load repairs it)\n"
      "  header-ahead               RecordCount beyond the records (a load\n"
      "                             repairs it)\n"
      "  counts-behind              LiveCount below the live records or\n"
      "                             LatestStamp older than the newest (the\n"
      "                             recorder's next append repairs them)\n"
      "  counts-damaged             LiveCount above the live records or below 0\n"
      "  partial-record             a record cut short at the end\n"
      "  data-offset-beyond-end     DataOffset beyond the end: no record is read\n"
      "  data-offset-inside-header  DataOffset inside the header\n"
      "  shorter-than-header        not a database\n"
      "  too-large                  4 GiB or more, beyond what the format addresses\n"
      "  not-a-file                 a folder of the database's name\n"
      "  unreadable                 with the system's reason\n"
      "  missing                    no such file (with --camera)\n";
  check.closing =
      "Exit status: 0 every database checked is consistent (or empty), 1 one is\n"
      "not, or there is none, 2 a wrong argument or a missing folder.\n";
  return check;
}

// The rows of the reports: one per database file.
class ReportRows : public RowSource {
 public:
  // Takes the reports over, so that each row can be built when it is asked for.
  explicit ReportRows(std::vector<DatabaseReport> reports)
      : columns_({{"file", CellKind::kText},
                  {"bytes", CellKind::kNumber},
                  {"RecordCount", CellKind::kNumber},
                  {"LiveCount", CellKind::kNumber},
                  {"LatestStamp", CellKind::kText},
                  {"Written", CellKind::kNumber},
                  {"DataOffset", CellKind::kNumber},
                  {"records", CellKind::kNumber},
                  {"live", CellKind::kNumber},
                  {"removed", CellKind::kNumber},
                  {"subs", CellKind::kText},
                  {"first", CellKind::kText},
                  {"last", CellKind::kText},
                  {"verdict", CellKind::kText},
                  {"detail", CellKind::kText}}),
        reports_(std::move(reports)),
        texts_(columns_.size()) {}

  const std::vector<Column>& columns() const override { return columns_; }
  size_t row_count() const override { return reports_.size(); }

  // The views handed out point into texts_, which the next call overwrites, so a caller must use
  // or copy one row before asking for the next.
  void Cells(size_t row, std::vector<std::string_view>* cells) override {
    const DatabaseReport& report = reports_[row];
    // With these three verdicts the size does not count as known, and the cell stays empty instead
    // of showing a 0 that would look like an empty file.
    const bool size_known = report.verdict != Verdict::kMissing &&
                            report.verdict != Verdict::kNotAFile &&
                            report.verdict != Verdict::kUnreadable;
    std::string subs;
    // Sub-indices 0, 2 and 3 become "0,2,3"; with none the cell is empty.
    for (int sub : report.sub_indices) subs += (subs.empty() ? "" : ",") + std::to_string(sub);
    const dbfile::DBHeader& header = report.header;
    // An empty cell for what the diagnosis could not tell.
    auto number = [](bool known, int64_t value) { return known ? std::to_string(value) : ""; };
    // The order must match columns_ cell for cell, as nothing but its position ties a text to its
    // heading. The header's numbers show only when the report has a header, the record counts only
    // when the records were scanned.
    texts_ = {PathForUser(report.path),
              number(size_known, static_cast<int64_t>(report.size)),
              number(report.has_header, header.record_count),
              number(report.has_header, header.live_count),
              report.latest_stamp,
              number(report.has_header, header.written),
              number(report.has_header, header.data_offset),
              number(report.scanned, report.records),
              number(report.scanned, report.live),
              number(report.scanned, report.removed()),
              subs,
              report.first_stamp,
              report.last_stamp,
              VerdictCode(report.verdict),
              VerdictText(report)};
    cells->assign(texts_.begin(), texts_.end());
  }

 private:
  // Must stay declared ahead of texts_: members are built in the order of declaration, and texts_
  // takes its size from this one.
  std::vector<Column> columns_;
  std::vector<DatabaseReport> reports_;
  std::vector<std::string> texts_;
};

// The database files `request` names that are there (with a camera and one
// file of it, that one whether or not it is there).
std::vector<DatabaseFile> FilesToCheck(const CheckRequest& request) {
  platform::Platform& platform = platform::Platform::Default();
  std::vector<DatabaseFile> files;
  // Camera 0 widens the range to 1 through kCameraCount; any other number narrows it to that
  // camera.
  const int first = request.camera != 0 ? request.camera : 1;
  const int last = request.camera != 0 ? request.camera : kCameraCount;
  for (int camera = first; camera <= last; ++camera) {
    // Video is looked up under sub-index 0 alone. For audio, a sub_index of 2 gives the range 2 to
    // 2, and -1 gives 0 to kSubIndexCount - 1.
    const bool one_sub = !request.audio || request.sub_index >= 0;
    const int first_sub = request.audio && one_sub ? request.sub_index : 0;
    const int last_sub = one_sub ? first_sub : kSubIndexCount - 1;
    for (int sub = first_sub; sub <= last_sub; ++sub) {
      DatabaseFile file = DatabaseFileOf(request.mode, camera, sub, request.audio);
      // A single file asked for goes into the list without a look at the disk, so that its absence
      // still gets a row. With camera 0, or with audio of one camera and sub_index -1, files that
      // are not there are left out.
      const bool asked = request.camera != 0 && one_sub;
      if (asked || platform.FindFirstExists(request.folder + file.name)) {
        files.push_back(std::move(file));
      }
    }
  }
  return files;
}

}  // namespace

// Diagnoses the files one by one, prints the rows together at the end and turns the verdicts into
// the exit status. Notes go to standard error and rows to standard output, so the report can be
// piped on its own. The folder must end in its separator, because file names are appended to it
// directly.
int CheckDatabases(const std::string& command, const CheckRequest& request) {
  std::vector<DatabaseReport> reports;
  bool sound = true;
  for (const DatabaseFile& file : FilesToCheck(request)) {
    DatabaseReport report =
        DiagnoseDatabase(platform::Platform::Default(), request.folder + file.name, file.lock_name,
                         Depth::kRecords, !request.quiet);
    // One unsound file settles the exit status, but the loop goes on so that the report covers the
    // rest.
    if (!IsSound(report.verdict)) sound = false;
    // Quiet drops these notes, but not the rows, the error messages below or the exit status.
    if (!request.quiet) {
      const std::string where = PathForUser(report.path) + ": ";
      if (!report.lock_note.empty()) ReportError(command, where + report.lock_note);
      const std::string sharing = platform::Platform::Default().LockSharingProblem(report.path);
      if (!sharing.empty()) ReportError(command, where + sharing);
    }
    reports.push_back(std::move(report));
  }
  // Has to be read before the move below, which empties `reports`.
  const bool none = reports.empty();
  ReportRows rows(std::move(reports));
  // This runs with no rows as well, so the chosen format is written even when the message about a
  // missing database follows. A failed write ends in kExitFailed whatever the verdicts were.
  if (!WriteRows(rows, request.format, stdout)) {
    ReportError(command, "cannot write the report: " + LastErrorReason());
    return kExitFailed;
  }
  if (none) {
    DatabaseLocation location;
    location.folder = request.folder;
    location.origin = request.origin;
    ReportError(command, NoDatabaseIn(location, request.audio));
    return kExitFailed;
  }
  return sound ? kExitOk : kExitFailed;
}

// Each step can end the command early, and CheckDatabases() runs only with a complete request. The
// request's sub_index keeps its default of -1, so `check --audio` covers every sub-index.
int RunCheckCommand(const std::vector<std::string>& args) {
  const std::string command = "check";
  CommandLine line;
  int status = ParseOptions(CheckDeclaration(), args, &line);
  // Going on is signalled by a negative status; 0 is a real exit status and ends the command too.
  if (status >= 0) return status;
  DatabaseOptions database;
  status = ParseDatabaseOptions(command, line, &database);
  if (status >= 0) return status;
  std::string error;
  CheckRequest request;
  request.mode = database.mode;
  request.camera = database.camera;
  request.audio = line.Has("--audio");
  request.quiet = line.Has("--quiet");
  // Without --format the request keeps its default, the table. A csv result is refused in the same
  // way as an unknown name.
  if (line.Has("--format") &&
      (!ParseFormat(line.Value("--format"), &request.format) || request.format == Format::kCsv)) {
    return UsageError(command,
                      "--format must be table or json, not \"" + line.Value("--format") + "\"");
  }
  LibrarySettings settings;
  // The settings are read, adjusted and then applied; a failure to read or apply them ends with
  // the status of a wrong argument.
  if (!ReadLibrarySettings(line, &settings, &error)) {
    ReportError(command, error);
    return kExitUsage;
  }
  // check reads through its own format code and never asks the library
  // for a load, so the read-only switch has nothing to do.
  settings.read_only = false;
  if (!ApplyLibrarySettings(settings, &error)) {
    ReportError(command, error);
    return kExitUsage;
  }
  // The origin travels with the folder so that the message for an empty result can be given both.
  const DatabaseLocation location = LocateDatabases(settings, request.mode);
  request.folder = location.folder;
  request.origin = location.origin;
  return CheckDatabases(command, request);
}

}  // namespace torvane::tool
