#include "clip_table.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clip_columns.h"
#include "eponymous_table.h"
#include "library/database_files.h"
#include "library_session.h"
#include "query_arguments.h"
#include "slot_rows.h"
#include "table_errors.h"

namespace torvane::sqlite {

namespace {

// The values a plan hands to xFilter, in this order, each when present.
enum PlanValue : int {
  kDbDirValue,
  kModeValue,
  kRefreshValue,
  kReadOnlyValue,
  kCameraValue,
  kSubValue,
  kAudioValue,
  kStartLowValue,
  kStartHighValue,
  kNameLowValue,
  kNameHighValue,
  kPlanValueCount
};
// Further bits of the plan number: equality on start or name (its one value
// is both bounds), the rows in start order, and the columns whose bounds
// the table applies alone (SQLite does not check them again).
constexpr int kStartEqualBit = 1 << kPlanValueCount;
constexpr int kNameEqualBit = 1 << (kPlanValueCount + 1);
constexpr int kStartOrderBit = 1 << (kPlanValueCount + 2);
constexpr int kStartExactBit = 1 << (kPlanValueCount + 3);
constexpr int kNameExactBit = 1 << (kPlanValueCount + 4);
// Each bound on start or name that is strict (> or <, not >= or <=) sets
// StrictBit of its value.
constexpr int kStrictShift = kPlanValueCount + 5 - kStartLowValue;
// The columns the query reads, from name to host_path, from this bit of
// the plan number on; the others are the slot's or the arguments.
constexpr int kColumnShift = kNameHighValue + kStrictShift + 1;
constexpr int kCopiedColumns = kHostPathColumn - kNameColumn + 1;
static_assert(kColumnShift + kCopiedColumns < 31, "the plan number has 31 bits");

constexpr int PlanBit(int value) { return 1 << value; }
constexpr int StrictBit(int value) { return 1 << (value + kStrictShift); }

const char* const kPlanText[kPlanValueCount] = {nullptr,    nullptr, nullptr,   nullptr,
                                                "camera=?", "sub=?", "audio=?", "start>",
                                                "start<",   "name>", "name<"};

// Rows a plan expects per slot it loads, and how much of the cost is the
// load itself, which reads the whole database file.
constexpr double kRowsPerSlot = 100000;
constexpr double kLoadCostPerSlot = 20000;

struct ClipCursor {
  sqlite3_vtab_cursor base;
  std::vector<SlotRows> slots;
  // With rows of several slots in start order: (slot, row) in that order.
  std::vector<std::pair<uint32_t, uint32_t>> merged;
  size_t slot = 0;
  size_t row = 0;   // within the slot, or the place in `merged`
  size_t rows = 0;  // of the slot, or of `merged`: row == rows is past them
  int64_t rowid = 0;
  QueryArguments arguments;
};

// The plan value a usable constraint gives, or -1.
int PlanValueOf(const sqlite3_index_info::sqlite3_index_constraint& constraint, bool binary) {
  const int column = constraint.iColumn;
  const unsigned char op = constraint.op;
  const bool equal = op == SQLITE_INDEX_CONSTRAINT_EQ;
  switch (column) {
    case kDbDirColumn:
      return equal ? kDbDirValue : -1;
    case kModeColumn:
      return equal ? kModeValue : -1;
    case kRefreshColumn:
      return equal ? kRefreshValue : -1;
    case kReadOnlyColumn:
      return equal ? kReadOnlyValue : -1;
    case kCameraColumn:
      return equal ? kCameraValue : -1;
    case kSubColumn:
      return equal ? kSubValue : -1;
    case kAudioColumn:
      return equal ? kAudioValue : -1;
    case kStartColumn:
    case kNameColumn: {
      if (!binary) return -1;
      const int low = column == kStartColumn ? kStartLowValue : kNameLowValue;
      if (equal || op == SQLITE_INDEX_CONSTRAINT_GT || op == SQLITE_INDEX_CONSTRAINT_GE) {
        return low;
      }
      if (op == SQLITE_INDEX_CONSTRAINT_LT || op == SQLITE_INDEX_CONSTRAINT_LE) return low + 1;
      return -1;
    }
    default:
      return -1;
  }
}

bool IsArgumentColumn(int column) { return column >= kDbDirColumn; }

// The range of the numbers of camera, sub and audio.
struct SelectorRange {
  const char* what;
  int low;
  int high;
};
SelectorRange RangeOf(int value) {
  switch (value) {
    case kCameraValue:
      return {"camera", 1, tool::kCameraCount};
    case kSubValue:
      return {"sub-index", 0, tool::kSubIndexCount - 1};
    default:
      return {"audio", 0, 1};
  }
}

// The cost of a plan: the slots it loads, the rows it hands out.
void SetCost(int plan, sqlite3_index_info* info) {
  double slots = 1;
  if (!(plan & PlanBit(kCameraValue))) slots *= tool::kCameraCount;
  if (!(plan & PlanBit(kAudioValue))) slots *= 2;
  if (!(plan & PlanBit(kSubValue))) slots *= 4;
  double rows = slots * kRowsPerSlot;
  for (int low : {kStartLowValue, kNameLowValue}) {
    const bool equal = (plan & (low == kStartLowValue ? kStartEqualBit : kNameEqualBit)) != 0;
    if (equal) {
      rows /= kRowsPerSlot;
    } else if ((plan & PlanBit(low)) && (plan & PlanBit(low + 1))) {
      rows /= 100;
    } else if ((plan & PlanBit(low)) || (plan & PlanBit(low + 1))) {
      rows /= 4;
    }
  }
  info->estimatedCost = slots * kLoadCostPerSlot + rows;
  info->estimatedRows = static_cast<sqlite3_int64>(std::max(1.0, rows));
}

// The plan in words, for EXPLAIN QUERY PLAN.
char* PlanText(int plan) {
  std::string text;
  for (int value = kCameraValue; value < kPlanValueCount; ++value) {
    if (!(plan & PlanBit(value))) continue;
    std::string part = kPlanText[value];
    if (value >= kStartLowValue) part += (plan & StrictBit(value)) ? "?" : "=?";
    if ((value == kStartLowValue && (plan & kStartEqualBit)) ||
        (value == kNameLowValue && (plan & kNameEqualBit))) {
      part = value == kStartLowValue ? "start=?" : "name=?";
    }
    text += (text.empty() ? "" : " ") + part;
  }
  if (plan & (PlanBit(kStartLowValue) | PlanBit(kStartHighValue) | PlanBit(kNameLowValue) |
              PlanBit(kNameHighValue))) {
    text += " (binary search)";
  }
  if (plan & kStartOrderBit) text += (text.empty() ? "" : " ") + std::string("in start order");
  if (text.empty()) text = "every slot";
  return sqlite3_mprintf("%s", text.c_str());
}

// Whether a constraint compares with text written in the query itself: a
// literal (or a constant SQLite can fold), which has no affinity of its
// own, so that SQLite compares the column's text with it byte by byte, as
// the table can. SQLite before 3.38 cannot tell.
bool ComparesWithText(sqlite3_index_info* info, int constraint) {
  if (sqlite3_libversion_number() < 3038000) return false;
  sqlite3_value* value = nullptr;
  return sqlite3_vtab_rhs_value(info, constraint, &value) == SQLITE_OK && value != nullptr &&
         sqlite3_value_type(value) == SQLITE_TEXT;
}

int PlanQuery(sqlite3_index_info* info) {
  int constraint_of[kPlanValueCount];
  std::fill(std::begin(constraint_of), std::end(constraint_of), -1);
  bool argument_unusable = false;
  int plan = 0;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& constraint = info->aConstraint[i];
    if (!constraint.usable) {
      if (IsArgumentColumn(constraint.iColumn)) argument_unusable = true;
      continue;
    }
    const char* collation = sqlite3_vtab_collation(info, i);
    const bool binary = collation == nullptr || sqlite3_stricmp(collation, "BINARY") == 0;
    const int value = PlanValueOf(constraint, binary);
    if (value < 0 || constraint_of[value] >= 0) continue;
    // An equality gives both bounds of its column: a bound after it is
    // left to SQLite, and a bound before it leaves the equality to SQLite.
    if ((value == kStartHighValue && (plan & kStartEqualBit)) ||
        (value == kNameHighValue && (plan & kNameEqualBit))) {
      continue;
    }
    if (constraint.op == SQLITE_INDEX_CONSTRAINT_EQ &&
        (value == kStartLowValue || value == kNameLowValue)) {
      if (constraint_of[value + 1] >= 0) continue;
      plan |= value == kStartLowValue ? kStartEqualBit : kNameEqualBit;
    }
    constraint_of[value] = i;
    plan |= PlanBit(value);
    if (constraint.op == SQLITE_INDEX_CONSTRAINT_GT ||
        constraint.op == SQLITE_INDEX_CONSTRAINT_LT) {
      plan |= StrictBit(value);
    }
  }
  if (constraint_of[kDbDirValue] < 0) {
    if (argument_unusable) return SQLITE_CONSTRAINT;
    // SQLite may ask about a part of the query (a branch of an OR) without
    // the arguments; the plan is then the last choice, and says why when
    // it runs.
    info->estimatedCost = 1e300;
    info->idxNum = 0;
    return SQLITE_OK;
  }
  // The bounds on a column are the table's alone when each compares with
  // text of the query; others (a parameter, another table's column, whose
  // value or affinity the plan cannot know) SQLite checks again on each
  // row, so that the table may let more through.
  for (const int low : {int{kStartLowValue}, int{kNameLowValue}}) {
    const int low_constraint = constraint_of[low];
    const int high_constraint = constraint_of[low + 1];
    if ((low_constraint >= 0 || high_constraint >= 0) &&
        (low_constraint < 0 || ComparesWithText(info, low_constraint)) &&
        (high_constraint < 0 || ComparesWithText(info, high_constraint))) {
      plan |= low == kStartLowValue ? kStartExactBit : kNameExactBit;
    }
  }
  // A name is a number to SQLite when it compares with a value of numeric
  // affinity (another table's INTEGER column), and a number is below every
  // text: an upper bound on name that may be such a value bounds nothing.
  // Equality is safe, as a number equals no text.
  if (!(plan & kNameExactBit) && !(plan & kNameEqualBit) && constraint_of[kNameHighValue] >= 0) {
    constraint_of[kNameHighValue] = -1;
    plan &= ~(PlanBit(kNameHighValue) | StrictBit(kNameHighValue));
  }
  int argument = 0;
  for (int value = 0; value < kPlanValueCount; ++value) {
    const int i = constraint_of[value];
    if (i < 0) continue;
    info->aConstraintUsage[i].argvIndex = ++argument;
    // The arguments are the function's, and an equality on camera, sub or
    // audio selects exactly the rows that match it.
    const bool exact = value <= kAudioValue ||
                       (value <= kStartHighValue ? plan & kStartExactBit : plan & kNameExactBit);
    info->aConstraintUsage[i].omit = exact ? 1 : 0;
  }
  const bool one_slot = (plan & PlanBit(kCameraValue)) && (plan & PlanBit(kSubValue)) &&
                        (plan & PlanBit(kAudioValue));
  if (one_slot && info->nOrderBy == 1 && info->aOrderBy[0].iColumn == kStartColumn &&
      !info->aOrderBy[0].desc) {
    plan |= kStartOrderBit;
    info->orderByConsumed = 1;
  }
  SetCost(plan, info);
  info->idxStr = PlanText(plan);
  info->needToFreeIdxStr = 1;
  uint64_t columns = info->colUsed;
  if (plan & kStartOrderBit) columns |= ColumnBit(kStartColumn);
  const uint64_t copied = (columns >> kNameColumn) & ((uint64_t{1} << kCopiedColumns) - 1);
  info->idxNum = plan | static_cast<int>(copied << kColumnShift);
  return SQLITE_OK;
}

// A constraint on camera, sub or audio: the one number it selects, as SQL
// compares the value with an integer column (text that reads as an integer
// is that integer), or none to select every one. A value that equals no
// integer (NULL, a blob, other text, a fraction) matches no row; a number
// out of range is an error.
bool ReadSelector(sqlite3_value* value, int plan_value, std::optional<int>* selected, bool* nothing,
                  std::string* error) {
  *selected = std::nullopt;
  if (value == nullptr) return true;
  (void)sqlite3_value_numeric_type(value);
  const std::optional<int64_t> number = IntegerValue(value);
  if (!number) {
    *nothing = true;
    return true;
  }
  const SelectorRange range = RangeOf(plan_value);
  if (*number < range.low || *number > range.high) {
    *error = std::string(range.what) + " " + std::to_string(*number) + " is out of range (" +
             std::to_string(range.low) + " to " + std::to_string(range.high) + ")";
    return false;
  }
  *selected = static_cast<int>(*number);
  return true;
}

// A bound on start or name, when it is text. One the table applies alone
// was text when the query was planned, and a constant.
bool ReadBound(sqlite3_value* value, bool exact, bool* has, std::string* bound,
               std::string* error) {
  if (value == nullptr) return true;
  if (sqlite3_value_type(value) != SQLITE_TEXT) {
    if (exact) *error = "a bound the plan took for text is not text";
    return !exact;
  }
  bound->assign(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                static_cast<size_t>(sqlite3_value_bytes(value)));
  *has = true;
  return true;
}

// The bounds on start or name of a plan.
bool ReadBounds(int plan, sqlite3_value** values, int low, bool equal, bool exact,
                TextBounds* bounds, std::string* error) {
  bounds->low_strict = (plan & StrictBit(low)) != 0;
  bounds->high_strict = (plan & StrictBit(low + 1)) != 0;
  return ReadBound(values[low], exact, &bounds->has_low, &bounds->low, error) &&
         ReadBound(values[low + 1], exact, &bounds->has_high, &bounds->high, error) &&
         (!equal || ReadBound(values[low], exact, &bounds->has_high, &bounds->high, error));
}

struct Selection {
  std::optional<int> camera;
  std::optional<int> sub_index;
  std::optional<int> audio;
  bool nothing = false;  // a value that no row matches
  RowRequest request;
};

bool ReadSelection(int plan, sqlite3_value** values, Selection* selection, std::string* error) {
  if (!ReadSelector(values[kCameraValue], kCameraValue, &selection->camera, &selection->nothing,
                    error) ||
      !ReadSelector(values[kSubValue], kSubValue, &selection->sub_index, &selection->nothing,
                    error) ||
      !ReadSelector(values[kAudioValue], kAudioValue, &selection->audio, &selection->nothing,
                    error)) {
    return false;
  }
  RowRequest& request = selection->request;
  request.columns = static_cast<uint64_t>(static_cast<unsigned>(plan) >> kColumnShift)
                    << kNameColumn;
  request.start_order = (plan & kStartOrderBit) != 0;
  request.start_exact = (plan & kStartExactBit) != 0;
  return ReadBounds(plan, values, kStartLowValue, plan & kStartEqualBit, request.start_exact,
                    &request.start, error) &&
         ReadBounds(plan, values, kNameLowValue, plan & kNameEqualBit, plan & kNameExactBit,
                    &request.name, error);
}

// Loads one slot and keeps its rows. False with `*error` when the load
// failed.
bool AddSlot(LibrarySession& session, const RowRequest& request, int camera, int sub_index,
             bool audio, std::vector<SlotRows>* slots, std::string* error) {
  tool::HandedOutTables tables;
  const LibrarySession::Load load = session.LoadSlot(camera, sub_index, audio, &tables, error);
  if (load == LibrarySession::Load::kFailed) return false;
  if (load == LibrarySession::Load::kNoDatabase) return true;
  const int32_t clips = tables.clips();
  RowRequest slot_request = request;
  slot_request.names_in_order = session.KnownNameOrder(camera, sub_index, audio, clips);
  SlotRows rows(camera, sub_index, audio);
  rows.Copy(tables, slot_request);
  if (rows.names_in_order() && !slot_request.names_in_order) {
    session.RememberNameOrder(camera, sub_index, audio, clips, *rows.names_in_order());
  }
  if (rows.size() > 0) slots->push_back(std::move(rows));
  return true;
}

// Loads the slots the selection names, each database that is there.
bool LoadSlots(LibrarySession& session, const Selection& selection, std::vector<SlotRows>* slots,
               std::string* error) {
  if (selection.nothing) return true;
  const int first_camera = selection.camera.value_or(1);
  const int last_camera = selection.camera.value_or(tool::kCameraCount);
  for (int camera = first_camera; camera <= last_camera; ++camera) {
    for (int audio = 0; audio <= 1; ++audio) {
      if (selection.audio && *selection.audio != audio) continue;
      std::vector<int> subs;
      if (selection.sub_index) {
        subs.push_back(*selection.sub_index);
      } else if (audio == 1) {
        subs = session.AudioSubIndices(camera);
      } else if (session.DatabaseExists(camera, 0, false)) {
        // A video database holds every sub-index: those it holds, or the
        // first, whose load says why the file holds none it can read.
        subs = session.VideoSubIndices(camera);
        if (subs.empty()) subs.push_back(0);
      }
      for (int sub : subs) {
        if (!session.DatabaseExists(camera, sub, audio == 1)) continue;
        if (!AddSlot(session, selection.request, camera, sub, audio == 1, slots, error)) {
          return false;
        }
      }
    }
  }
  return true;
}

// With rows of several slots to give in start order, that order.
void MergeInStartOrder(ClipCursor* cursor) {
  for (uint32_t slot = 0; slot < cursor->slots.size(); ++slot) {
    for (uint32_t row = 0; row < cursor->slots[slot].size(); ++row) {
      cursor->merged.emplace_back(slot, row);
    }
  }
  std::stable_sort(
      cursor->merged.begin(), cursor->merged.end(), [cursor](const auto& a, const auto& b) {
        return cursor->slots[a.first].Start(a.second) < cursor->slots[b.first].Start(b.second);
      });
}

int FilterRows(sqlite3_vtab_cursor* base, int plan, const char*, int argc, sqlite3_value** argv) {
  auto* cursor = reinterpret_cast<ClipCursor*>(base);
  cursor->slots.clear();
  cursor->merged.clear();
  cursor->slot = 0;
  cursor->row = 0;
  cursor->rows = 0;
  cursor->rowid = 0;
  sqlite3_value* values[kPlanValueCount] = {};
  int argument = 0;
  for (int value = 0; value < kPlanValueCount && argument < argc; ++value) {
    if (plan & PlanBit(value)) values[value] = argv[argument++];
  }
  if (!(plan & PlanBit(kDbDirValue))) {
    return CursorError(base, "torvane_clips",
                       "the folder of the databases is missing: torvane_clips('/srv/rec')");
  }
  std::string error;
  Selection selection;
  if (!ReadQueryArguments(
          {values[kDbDirValue], values[kModeValue], values[kRefreshValue], values[kReadOnlyValue]},
          &cursor->arguments, &error) ||
      !ReadSelection(plan, values, &selection, &error)) {
    return CursorError(base, "torvane_clips", error);
  }
  {
    LibrarySession session(cursor->arguments);
    if (!session.error().empty()) return CursorError(base, "torvane_clips", session.error());
    if (!LoadSlots(session, selection, &cursor->slots, &error)) {
      cursor->slots.clear();
      return CursorError(base, "torvane_clips", error);
    }
  }
  if (selection.request.start_order && cursor->slots.size() > 1) MergeInStartOrder(cursor);
  if (!cursor->merged.empty()) {
    cursor->rows = cursor->merged.size();
  } else if (!cursor->slots.empty()) {
    cursor->rows = cursor->slots.front().size();
  }
  return SQLITE_OK;
}

int BestIndex(sqlite3_vtab* table, sqlite3_index_info* info) {
  return Guarded(table, "torvane_clips", [info] { return PlanQuery(info); });
}

int Filter(sqlite3_vtab_cursor* base, int plan, const char* plan_text, int argc,
           sqlite3_value** argv) {
  const int status = Guarded(base->pVtab, "torvane_clips",
                             [&] { return FilterRows(base, plan, plan_text, argc, argv); });
  if (status != SQLITE_OK) {
    auto* cursor = reinterpret_cast<ClipCursor*>(base);
    cursor->slots.clear();
    cursor->merged.clear();
    cursor->rows = 0;
  }
  return status;
}

// Every slot kept holds rows, so a row past the end of one is at the end
// only after the last.
bool AtEnd(const ClipCursor* cursor) { return cursor->row >= cursor->rows; }

int Next(sqlite3_vtab_cursor* base) {
  auto* cursor = reinterpret_cast<ClipCursor*>(base);
  ++cursor->rowid;
  if (++cursor->row < cursor->rows) return SQLITE_OK;
  if (cursor->merged.empty() && cursor->slot + 1 < cursor->slots.size()) {
    ++cursor->slot;
    cursor->row = 0;
    cursor->rows = cursor->slots[cursor->slot].size();
  }
  return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* base) { return AtEnd(reinterpret_cast<ClipCursor*>(base)) ? 1 : 0; }

int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
  auto* cursor = reinterpret_cast<ClipCursor*>(base);
  if (AtEnd(cursor)) return SQLITE_OK;
  switch (column) {
    case kDbDirColumn:
      sqlite3_result_text(context, cursor->arguments.db_dir.c_str(), -1, SQLITE_TRANSIENT);
      return SQLITE_OK;
    case kModeColumn:
      sqlite3_result_int(context, cursor->arguments.mode);
      return SQLITE_OK;
    case kRefreshColumn:
      sqlite3_result_int(context, cursor->arguments.refresh ? 1 : 0);
      return SQLITE_OK;
    case kReadOnlyColumn:
      sqlite3_result_int(context, cursor->arguments.read_only ? 1 : 0);
      return SQLITE_OK;
    default:
      break;
  }
  if (!cursor->merged.empty()) {
    const auto& [slot, row] = cursor->merged[cursor->row];
    cursor->slots[slot].Result(row, column, context);
  } else {
    cursor->slots[cursor->slot].Result(cursor->row, column, context);
  }
  return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
  *rowid = reinterpret_cast<ClipCursor*>(base)->rowid;
  return SQLITE_OK;
}

}  // namespace

const sqlite3_module& ClipTableModule() {
  static const sqlite3_module module =
      EponymousModule<kClipTableSchema, ClipCursor>({BestIndex, Filter, Next, Eof, Column, Rowid});
  return module;
}

}  // namespace torvane::sqlite
