// The rows `list` writes, read in place from the library's record tables:
// one row per clip of a slot, or one row per camera that has a database.
// Each row is formatted when a writer asks for it; nothing is copied.
#ifndef TORVANE_TOOLS_TORVANE_LIBRARY_CLIP_ROWS_H_
#define TORVANE_TOOLS_TORVANE_LIBRARY_CLIP_ROWS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/handed_out_tables.h"
#include "output/row_writers.h"

namespace torvane::tool {

// How the clip-path table is shown.
enum class PathForm {
  kWindows,  // as the library hands the paths out
  kNative,   // as host paths (HostPath), where they have one
};

struct ClipRowOptions {
  PathForm paths = PathForm::kWindows;
  bool exists = false;  // a column saying whether each clip file is there
};

// The clips of one slot: name, kind, start, end, offset, path (and exists).
// The clip-name table gives the number of rows; an element past the end of
// a shorter table reads as "" or 0.
class ClipRows : public RowSource {
 public:
  ClipRows(const HandedOutTables& tables, ClipRowOptions options);

  const std::vector<Column>& columns() const override { return columns_; }
  size_t row_count() const override;
  void Cells(size_t row, std::vector<std::string_view>* cells) override;

 private:
  bool ClipExists(size_t row);

  HandedOutTables tables_;
  ClipRowOptions options_;
  std::vector<Column> columns_;
  std::string kind_;
  std::string offset_;
  std::string path_;
  // Whether each clip file exists, tested once per row: -1 not yet.
  std::vector<int8_t> exists_;
};

// One line for each camera that has a database: camera, clips, first, last,
// last_start, last_end.
class CameraRows : public RowSource {
 public:
  CameraRows();

  // Adds camera `camera` (1-64) with the tables its load left.
  void Add(int camera, const HandedOutTables& tables);

  const std::vector<Column>& columns() const override { return columns_; }
  size_t row_count() const override { return cameras_.size(); }
  void Cells(size_t row, std::vector<std::string_view>* cells) override;

 private:
  struct Camera {
    int number;
    HandedOutTables tables;
  };
  std::vector<Column> columns_;
  std::vector<Camera> cameras_;
  std::string number_;
  std::string clips_;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_LIBRARY_CLIP_ROWS_H_
