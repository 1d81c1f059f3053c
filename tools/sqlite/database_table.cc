/*
 * Serves one table-valued function whose rows are the diagnoses of the database files in a folder.
 * Planning turns the equality constraints on the hidden columns into numbered arguments and a plan
 * number, which the filter step reads back to learn what it was given. The filter does all the
 * file work at once: it diagnoses each file it finds and stores the reports in the cursor.
 * Stepping and column reads then only walk those stored rows, so a query sees the folder as it was
 * when the filter ran.
 */
#include "database_table.h"

#include <string>
#include <vector>

#include "eponymous_table.h"
#include "library/database_check.h"
#include "library/database_files.h"
#include "library/library_settings.h"
#include "library_session.h"
#include "platform/platform.h"
#include "query_arguments.h"
#include "table_errors.h"

namespace torvane::sqlite {

namespace {

// SQLite names a column by its position in the declared table, so the order here must match that
// of kSchema exactly. A column added to one alone shifts every later value.
enum DatabaseColumn : int {
  kCameraColumn,
  kAudioColumn,
  kSubColumn,
  kFileColumn,
  kBytesColumn,
  kRecordCountColumn,
  kLiveCountColumn,
  kLatestStampColumn,
  kWrittenColumn,
  kDataOffsetColumn,
  kRecordsColumn,
  kLiveColumn,
  kRemovedColumn,
  kSubsColumn,
  kFirstColumn,
  kLastColumn,
  kVerdictColumn,
  kDetailColumn,
  kDbDirColumn,
  kModeColumn,
};

// The columns of `torvane check --format json`, after the camera, the
// stream and the sub-index of the file.
const char kSchema[] =
    "CREATE TABLE x(camera INTEGER, audio INTEGER, sub INTEGER, file TEXT, bytes INTEGER, "
    "RecordCount INTEGER, LiveCount INTEGER, LatestStamp TEXT, Written INTEGER, "
    "DataOffset INTEGER, records INTEGER, live INTEGER, removed INTEGER, subs TEXT, "
    "first TEXT, last TEXT, verdict TEXT, detail TEXT, db_dir HIDDEN, mode HIDDEN)";

// The plans: the arguments given.
constexpr int kNoFolderPlan = 0;
// The plan number travels through idxNum from PlanQuery to Filter, which uses it to decide which
// entries of argv to read.
constexpr int kFolderPlan = 1;
constexpr int kFolderAndModePlan = 2;

struct DatabaseRow {
  tool::DatabaseFile file;
  tool::DatabaseReport report;
};

// SQLite holds a pointer to base and the callbacks cast it back to the whole cursor, so base must
// stay the first member.
struct DatabaseCursor {
  sqlite3_vtab_cursor base;
  std::vector<DatabaseRow> rows;
  size_t row = 0;
  QueryArguments arguments;
};

// Looks for equality constraints on db_dir and mode, the form in which SQLite passes the arguments
// of a table-valued function. If a column is constrained twice, the last usable constraint becomes
// the argument and SQLite still checks the other against the column's value.
int PlanQuery(sqlite3_index_info* info) {
  int db_dir = -1;
  int mode = -1;
  bool unusable = false;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& constraint = info->aConstraint[i];
    const bool argument = constraint.iColumn == kDbDirColumn || constraint.iColumn == kModeColumn;
    if (!argument || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    // An unusable constraint has no value in the join order being tried, for example when it
    // depends on a table read later.
    if (!constraint.usable) {
      unusable = true;
      continue;
    }
    (constraint.iColumn == kDbDirColumn ? db_dir : mode) = i;
  }
  // Without a folder, an unusable argument makes this join order be refused, so that SQLite looks
  // for one where the value is known in time.
  if (db_dir < 0) {
    if (unusable) return SQLITE_CONSTRAINT;
    // The last choice, which says why when it runs.
    info->estimatedCost = 1e300;
    info->idxNum = kNoFolderPlan;
    return SQLITE_OK;
  }
  // argvIndex counts from 1, so the folder arrives in Filter as argv[0] and a mode as argv[1].
  // With omit set, SQLite need not compare the column with the argument again.
  info->aConstraintUsage[db_dir].argvIndex = 1;
  info->aConstraintUsage[db_dir].omit = 1;
  info->idxNum = kFolderPlan;
  if (mode >= 0) {
    info->aConstraintUsage[mode].argvIndex = 2;
    info->aConstraintUsage[mode].omit = 1;
    info->idxNum = kFolderAndModePlan;
  }
  // Rough figures, not measured ones; what counts is that they lie far below the 1e300 of the plan
  // without a folder.
  info->estimatedCost = 1000;
  info->estimatedRows = 64;
  return SQLITE_OK;
}

int BestIndex(sqlite3_vtab* table, sqlite3_index_info* info) {
  return Guarded(table, "torvane_databases", [info] { return PlanQuery(info); });
}

// The database files of the folder that are there, video then audio, each
// diagnosed as check diagnoses it.
void DiagnoseFolder(const QueryArguments& arguments, std::vector<DatabaseRow>* rows) {
  platform::Platform& platform = platform::Platform::Default();
  std::string folder = arguments.folder;
  // File names are appended directly to the folder, so it must end in a separator.
  if (folder.back() != '\\') folder += '\\';
  // The same lock that a LibrarySession holds, kept here until the whole folder is diagnosed.
  const auto lock = LockLibrary();
  auto add = [&](int camera, int sub, bool audio) {
    const tool::DatabaseFile file = tool::DatabaseFileOf(arguments.mode, camera, sub, audio);
    rows->push_back({file, tool::DiagnoseDatabase(platform, folder + file.name, file.lock_name,
                                                  tool::Depth::kRecords, false)});
  };
  // A camera has one video database, looked up as sub-index 0; the sub-indices found inside it
  // show in the subs column. Audio has a file per sub-index, hence a row for each.
  for (int camera = 1; camera <= tool::kCameraCount; ++camera) {
    if (platform.FindFirstExists(folder +
                                 tool::DatabaseFileOf(arguments.mode, camera, 0, false).name)) {
      add(camera, 0, false);
    }
  }
  for (int camera = 1; camera <= tool::kCameraCount; ++camera) {
    for (int sub : AudioSubIndicesPresent(folder, arguments.mode, camera)) add(camera, sub, true);
  }
}

// SQLite may run this several times on one cursor, as for the inner table of a join, so the rows
// and position of the previous run are dropped first.
int Filter(sqlite3_vtab_cursor* base, int plan, const char*, int argc, sqlite3_value** argv) {
  auto* cursor = reinterpret_cast<DatabaseCursor*>(base);
  cursor->rows.clear();
  cursor->row = 0;
  if (plan == kNoFolderPlan || argc < 1) {
    return CursorError(base, "torvane_databases",
                       "the folder of the databases is missing: torvane_databases('/srv/rec')");
  }
  std::string error;
  ArgumentValues values;
  values.db_dir = argv[0];
  if (plan == kFolderAndModePlan && argc > 1) values.mode = argv[1];
  if (!ReadQueryArguments(values, &cursor->arguments, &error)) {
    return CursorError(base, "torvane_databases", error);
  }
  const int status = Guarded(base->pVtab, "torvane_databases", [cursor] {
    DiagnoseFolder(cursor->arguments, &cursor->rows);
    return SQLITE_OK;
  });
  // A failure partway leaves some rows behind; they are dropped so that the cursor is at its end.
  if (status != SQLITE_OK) cursor->rows.clear();
  return status;
}

int Next(sqlite3_vtab_cursor* base) {
  ++reinterpret_cast<DatabaseCursor*>(base)->row;
  return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* base) {
  const auto* cursor = reinterpret_cast<DatabaseCursor*>(base);
  return cursor->row >= cursor->rows.size() ? 1 : 0;
}

// SQLITE_TRANSIENT makes SQLite copy the text, which is needed because callers pass temporaries
// that are gone after the call.
void ResultText(sqlite3_context* context, const std::string& text) {
  sqlite3_result_text(context, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A number the diagnosis could tell, NULL otherwise, as check leaves the
// cell empty.
void ResultNumber(sqlite3_context* context, bool known, int64_t value) {
  if (known) {
    sqlite3_result_int64(context, value);
  } else {
    sqlite3_result_null(context);
  }
}

void ReportResult(const DatabaseRow& row, int column, sqlite3_context* context) {
  const tool::DatabaseReport& report = row.report;
  const dbfile::DBHeader& header = report.header;
  // With these verdicts there is no size to report, so bytes becomes NULL rather than a misleading
  // 0.
  const bool size_known = report.verdict != tool::Verdict::kMissing &&
                          report.verdict != tool::Verdict::kNotAFile &&
                          report.verdict != tool::Verdict::kUnreadable;
  switch (column) {
    case kCameraColumn:
      return sqlite3_result_int(context, row.file.camera);
    case kAudioColumn:
      return sqlite3_result_int(context, row.file.audio ? 1 : 0);
    case kSubColumn:
      return sqlite3_result_int(context, row.file.sub_index);
    case kFileColumn:
      return ResultText(context, tool::PathForUser(report.path));
    case kBytesColumn:
      return ResultNumber(context, size_known, static_cast<int64_t>(report.size));
    case kRecordCountColumn:
      return ResultNumber(context, report.has_header, header.record_count);
    case kLiveCountColumn:
      return ResultNumber(context, report.has_header, header.live_count);
    case kLatestStampColumn:
      return ResultText(context, report.latest_stamp);
    case kWrittenColumn:
      return ResultNumber(context, report.has_header, header.written);
    case kDataOffsetColumn:
      return ResultNumber(context, report.has_header, header.data_offset);
    case kRecordsColumn:
      return ResultNumber(context, report.scanned, report.records);
    case kLiveColumn:
      return ResultNumber(context, report.scanned, report.live);
    case kRemovedColumn:
      return ResultNumber(context, report.scanned, report.removed());
    case kSubsColumn: {
      std::string subs;
      // Sub-indices 0, 3 and 12 give "0,3,12"; none give an empty text, not NULL.
      for (int sub : report.sub_indices) subs += (subs.empty() ? "" : ",") + std::to_string(sub);
      return ResultText(context, subs);
    }
    case kFirstColumn:
      return ResultText(context, report.first_stamp);
    case kLastColumn:
      return ResultText(context, report.last_stamp);
    case kVerdictColumn:
      return ResultText(context, tool::VerdictCode(report.verdict));
    case kDetailColumn:
      return ResultText(context, tool::VerdictText(report));
    default:
      sqlite3_result_null(context);
  }
}

int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
  auto* cursor = reinterpret_cast<DatabaseCursor*>(base);
  if (cursor->row >= cursor->rows.size()) return SQLITE_OK;
  // The hidden columns return the arguments as read for this query, the same on each row, so mode
  // has a value even when the call gave none.
  if (column == kDbDirColumn) {
    ResultText(context, cursor->arguments.db_dir);
  } else if (column == kModeColumn) {
    sqlite3_result_int(context, cursor->arguments.mode);
  } else {
    ReportResult(cursor->rows[cursor->row], column, context);
  }
  return SQLITE_OK;
}

// The position in the stored rows, from 0. It is unique within one run of Filter only and does not
// identify a file across queries.
int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
  *rowid = static_cast<sqlite3_int64>(reinterpret_cast<DatabaseCursor*>(base)->row);
  return SQLITE_OK;
}

}  // namespace

// SQLite keeps the pointer it is given at registration, so the module is a static that outlives
// the call.
const sqlite3_module& DatabaseTableModule() {
  static const sqlite3_module module =
      EponymousModule<kSchema, DatabaseCursor>({BestIndex, Filter, Next, Eof, Column, Rowid});
  return module;
}

}  // namespace torvane::sqlite
