#include "library/clip_rows.h"

#include "host/host.h"
#include "platform/platform.h"

namespace torvane::tool {

ClipRows::ClipRows(const HandedOutTables& tables, ClipRowOptions options)
    : tables_(tables),
      options_(options),
      columns_({{"name", CellKind::kText},
                {"kind", CellKind::kNumber},
                {"start", CellKind::kText},
                {"end", CellKind::kText},
                {"offset", CellKind::kNumber},
                {"path", CellKind::kText}}) {
  if (options_.exists) {
    columns_.push_back({"exists", CellKind::kFlag});
    exists_.assign(row_count(), -1);
  }
}

size_t ClipRows::row_count() const { return static_cast<size_t>(tables_.clips()); }

bool ClipRows::ClipExists(size_t row) {
  if (exists_[row] < 0) {
    const std::string path(TextAt(tables_.paths, static_cast<int32_t>(row)));
    exists_[row] = platform::Platform::Default().FindFirstExists(path) ? 1 : 0;
  }
  return exists_[row] == 1;
}

void ClipRows::Cells(size_t row, std::vector<std::string_view>* cells) {
  const int32_t i = static_cast<int32_t>(row);
  kind_ = std::to_string(NumberAt(tables_.kinds, i));
  offset_ = std::to_string(NumberAt(tables_.offsets, i));
  std::string_view path = TextAt(tables_.paths, i);
  if (options_.paths == PathForm::kNative) {
    path_ = platform::Platform::Default().HostPath(std::string(path));
    // A path without a host form stays as the library hands it out.
    if (!path_.empty()) path = path_;
  }
  cells->assign({TextAt(tables_.names, i), kind_, TextAt(tables_.starts, i),
                 TextAt(tables_.ends, i), offset_, path});
  if (options_.exists) cells->push_back(ClipExists(row) ? "true" : "false");
}

CameraRows::CameraRows()
    : columns_({{"camera", CellKind::kNumber},
                {"clips", CellKind::kNumber},
                {"first", CellKind::kText},
                {"last", CellKind::kText},
                {"last_start", CellKind::kText},
                {"last_end", CellKind::kText}}) {}

void CameraRows::Add(int camera, const HandedOutTables& tables) {
  cameras_.push_back({camera, tables});
}

void CameraRows::Cells(size_t row, std::vector<std::string_view>* cells) {
  const Camera& camera = cameras_[row];
  const int32_t count = camera.tables.clips();
  const int32_t last = count - 1;
  number_ = std::to_string(camera.number);
  clips_ = std::to_string(count);
  cells->assign({number_, clips_, TextAt(camera.tables.names, 0), TextAt(camera.tables.names, last),
                 TextAt(camera.tables.starts, last), TextAt(camera.tables.ends, last)});
}

}  // namespace torvane::tool
