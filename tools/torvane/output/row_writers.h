// The tool's tabular output: rows written as a table (aligned columns),
// CSV (RFC 4180) or JSON (an array of objects), each row as soon as it is
// formatted, from a source that reads them where they are (the library's
// tables): no copy of the rows and no whole output is held in memory. A
// table reads its rows twice, once to measure its columns and once to
// write them.
#ifndef TORVANE_TOOLS_TORVANE_OUTPUT_ROW_WRITERS_H_
#define TORVANE_TOOLS_TORVANE_OUTPUT_ROW_WRITERS_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::tool {

enum class Format { kTable, kCsv, kJson };

// "table", "csv" or "json"; false for any other name.
bool ParseFormat(const std::string& name, Format* format);

enum class CellKind {
  kText,    // left-aligned; a JSON string
  kNumber,  // right-aligned; a JSON number, null when empty
  kFlag,    // "true" or "false": yes or no in a table and CSV, a JSON boolean
};

struct Column {
  std::string name;
  CellKind kind = CellKind::kText;
};

// Rows that can be read in order, more than once.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual const std::vector<Column>& columns() const = 0;
  virtual size_t row_count() const = 0;
  // The cells of row `row`, one per column. The views stay valid until the
  // next call.
  virtual void Cells(size_t row, std::vector<std::string_view>* cells) = 0;
};

// Writes every row of `source` to `out`. False as soon as a write fails
// (a closed pipe, a full disk); the rest is not formatted.
bool WriteRows(RowSource& source, Format format, std::FILE* out);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_OUTPUT_ROW_WRITERS_H_
