#include "output/row_writers.h"

#include <algorithm>

#include "output/csv_text.h"
#include "output/json_text.h"
#include "output/messages.h"

namespace torvane::tool {

namespace {

// Collects output in a buffer of its own and hands it to the stream in big
// pieces; remembers the first failed write.
class Output {
 public:
  explicit Output(std::FILE* out) : out_(out) { buffer_.reserve(kFlushSize * 2); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  std::string& buffer() { return buffer_; }
  // Hands the buffer over once it is big enough; false once a write failed.
  bool Flow() { return buffer_.size() < kFlushSize ? ok_ : Flush(); }
  bool Flush() {
    if (ok_ && !buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) {
      ok_ = false;
    }
    buffer_.clear();
    if (ok_ && std::fflush(out_) != 0) ok_ = false;
    return ok_;
  }

 private:
  static constexpr size_t kFlushSize = 1 << 16;
  std::FILE* out_;
  std::string buffer_;
  bool ok_ = true;
};

bool IsTrue(std::string_view flag) { return flag == "true"; }

std::string_view FlagWord(std::string_view flag) { return IsTrue(flag) ? "yes" : "no"; }

// The cell as a table or CSV shows it.
std::string_view Shown(const Column& column, std::string_view cell) {
  return column.kind == CellKind::kFlag ? FlagWord(cell) : cell;
}

bool WriteTable(RowSource& source, Output& output) {
  const std::vector<Column>& columns = source.columns();
  std::vector<std::string_view> cells;
  std::vector<size_t> widths;
  for (const Column& column : columns) widths.push_back(column.name.size());
  for (size_t row = 0; row < source.row_count(); ++row) {
    source.Cells(row, &cells);
    for (size_t i = 0; i < columns.size(); ++i) {
      widths[i] = std::max(widths[i], PrintableLength(Shown(columns[i], cells[i])));
    }
  }
  // A table is for a terminal: its cells show control bytes escaped.
  std::string printable;
  auto append_line = [&](auto cell_text) {
    std::string& out = output.buffer();
    for (size_t i = 0; i < columns.size(); ++i) {
      std::string_view text = cell_text(i);
      if (PrintableLength(text) != text.size()) {
        printable = Printable(text);
        text = printable;
      }
      const size_t pad = widths[i] - text.size();
      if (i > 0) out.append("  ");
      if (columns[i].kind == CellKind::kNumber) {
        out.append(pad, ' ').append(text);
      } else {
        out.append(text).append(pad, ' ');
      }
    }
    // No line ends in blanks, whatever its last cells hold.
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out.push_back('\n');
  };
  append_line([&](size_t i) { return std::string_view(columns[i].name); });
  for (size_t row = 0; row < source.row_count(); ++row) {
    source.Cells(row, &cells);
    append_line([&](size_t i) { return Shown(columns[i], cells[i]); });
    if (!output.Flow()) return false;
  }
  return output.Flush();
}

bool WriteCsv(RowSource& source, Output& output) {
  const std::vector<Column>& columns = source.columns();
  // A header line, CR LF line ends, quoted fields where needed.
  std::string& out = output.buffer();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendCsvField(columns[i].name, &out);
  }
  out.append("\r\n");
  std::vector<std::string_view> cells;
  for (size_t row = 0; row < source.row_count(); ++row) {
    source.Cells(row, &cells);
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) out.push_back(',');
      AppendCsvField(Shown(columns[i], cells[i]), &out);
    }
    out.append("\r\n");
    if (!output.Flow()) return false;
  }
  return output.Flush();
}

bool WriteJson(RowSource& source, Output& output) {
  const std::vector<Column>& columns = source.columns();
  std::string& out = output.buffer();
  if (source.row_count() == 0) {
    out.append("[]\n");
    return output.Flush();
  }
  out.append("[\n");
  std::vector<std::string_view> cells;
  for (size_t row = 0; row < source.row_count(); ++row) {
    source.Cells(row, &cells);
    if (row > 0) out.append(",\n");
    out.push_back('{');
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) out.push_back(',');
      AppendJsonString(columns[i].name, &out);
      out.push_back(':');
      switch (columns[i].kind) {
        case CellKind::kText:
          AppendJsonString(cells[i], &out);
          break;
        case CellKind::kNumber:
          out.append(cells[i].empty() ? std::string_view("null") : cells[i]);
          break;
        case CellKind::kFlag:
          out.append(IsTrue(cells[i]) ? "true" : "false");
          break;
      }
    }
    out.push_back('}');
    if (!output.Flow()) return false;
  }
  out.append("\n]\n");
  return output.Flush();
}

}  // namespace

bool ParseFormat(const std::string& name, Format* format) {
  if (name == "table") {
    *format = Format::kTable;
  } else if (name == "csv") {
    *format = Format::kCsv;
  } else if (name == "json") {
    *format = Format::kJson;
  } else {
    return false;
  }
  return true;
}

bool WriteRows(RowSource& source, Format format, std::FILE* out) {
  Output output(out);
  switch (format) {
    case Format::kTable:
      return WriteTable(source, output);
    case Format::kCsv:
      return WriteCsv(source, output);
    case Format::kJson:
      break;
  }
  return WriteJson(source, output);
}

}  // namespace torvane::tool
