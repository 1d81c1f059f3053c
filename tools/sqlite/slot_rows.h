// The rows of one slot that a query of torvane_clips asked for, copied out
// of the library's tables while the library session holds them: only the
// columns the query uses, only the entries its bounds on start and name
// leave, found by binary search where the table is in stamp order. A cursor
// reads these copies, never the library's tables, so a later load on any
// connection cannot change what it reads.
#ifndef TORVANE_TOOLS_SQLITE_SLOT_ROWS_H_
#define TORVANE_TOOLS_SQLITE_SLOT_ROWS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/handed_out_tables.h"
#include "sqlite_api.h"

namespace torvane::sqlite {

// Bounds on a column's text, compared as SQLite compares texts: byte by
// byte, the shorter first where one begins the other.
struct TextBounds {
  bool has_low = false;
  bool has_high = false;
  bool low_strict = false;   // above the low bound, not at it
  bool high_strict = false;  // below the high bound, not at it
  std::string low;
  std::string high;

  bool any() const { return has_low || has_high; }
};

struct RowRequest {
  uint64_t columns = 0;  // ColumnBit of each column the query reads
  // On the start column as it shows (IsoTime), and on the name column.
  TextBounds start;
  TextBounds name;
  // Whether the bounds on start decide for every row. Otherwise SQLite
  // checks its constraints again on every row, and a start that is no
  // stamp, which SQLite may compare otherwise than by its text, is let
  // through for it to decide.
  bool start_exact = false;
  bool start_order = false;  // rows in start order (ORDER BY start)
  // Whether the clip-name table is in stamp order, when it is known from
  // an earlier load of the same file; none to look.
  std::optional<bool> names_in_order;
};

// A column of texts, or NULLs, one after the other.
class TextColumn {
 public:
  void Reserve(size_t rows);
  void Add(std::string_view text);
  // Adds IsoTime(stamp).
  void AddIsoTime(std::string_view stamp);
  void AddNull();
  // Sets the SQL result of the row's text.
  void Result(size_t row, sqlite3_context* context) const;
  // The row's text; empty for NULL.
  std::string_view At(size_t row) const;

 private:
  std::string bytes_;
  std::vector<size_t> ends_;
  std::vector<bool> null_;
};

class SlotRows {
 public:
  SlotRows(int camera, int sub_index, bool audio)
      : camera_(camera), sub_index_(sub_index), audio_(audio) {}

  // Copies what `request` asks of the slot's `tables`.
  void Copy(const tool::HandedOutTables& tables, const RowRequest& request);

  size_t size() const { return count_; }
  // Whether the clip-name table was in stamp order, when the copy needed
  // to know.
  std::optional<bool> names_in_order() const { return names_in_order_; }
  // Sets the SQL result of a column of the row; the function's arguments
  // are the cursor's.
  void Result(size_t row, int column, sqlite3_context* context) const;
  // The row's start column, when the request copied it.
  std::string_view Start(size_t row) const;

 private:
  void SelectEntries(const tool::HandedOutTables& tables, const RowRequest& request);
  void CopyColumns(const tool::HandedOutTables& tables, uint64_t columns);
  // Calls copy(entry) for the table entry of each row.
  template <typename Copy>
  void EachEntry(Copy copy) const {
    for (size_t row = 0; row < count_; ++row) copy(Entry(row));
  }
  void CopySpans(const tool::HandedOutTables& tables);

  // The table entry of a row.
  int32_t Entry(size_t row) const {
    return entries_.empty() ? first_ + static_cast<int32_t>(row) : entries_[row];
  }

  // Whether the table is in stamp order, looked at (or taken from the
  // request) once.
  bool NamesInOrder(const tool::HandedOutTables& tables);
  bool StartsInOrder(const tool::HandedOutTables& tables);

  int camera_;
  int sub_index_;
  bool audio_;
  std::optional<bool> names_in_order_;
  // The rows: the entries from first_ on, or those of entries_ when the
  // bounds left some out or the order is not the table's.
  int32_t first_ = 0;
  size_t count_ = 0;
  std::vector<int32_t> entries_;
  std::vector<int64_t> kinds_;
  std::vector<int64_t> offsets_;
  TextColumn names_;
  TextColumn starts_;
  TextColumn ends_;
  TextColumn span_starts_;
  TextColumn span_ends_;
  TextColumn paths_;
  TextColumn host_paths_;
};

}  // namespace torvane::sqlite

#endif  // TORVANE_TOOLS_SQLITE_SLOT_ROWS_H_
