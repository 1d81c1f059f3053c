// The columns of torvane_clips and the text form of its times.
#ifndef TORVANE_TOOLS_SQLITE_CLIP_COLUMNS_H_
#define TORVANE_TOOLS_SQLITE_CLIP_COLUMNS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace torvane::sqlite {

enum ClipColumn : int {
  kCameraColumn,
  kSubColumn,
  kAudioColumn,
  kNameColumn,
  kKindColumn,
  kStartColumn,
  kEndColumn,
  kSpanStartColumn,
  kSpanEndColumn,
  kOffsetColumn,
  kPathColumn,
  kHostPathColumn,
  // The arguments of the table-valued function.
  kDbDirColumn,
  kModeColumn,
  kRefreshColumn,
  kReadOnlyColumn,
  kClipColumnCount
};

// The table's declaration for sqlite3_declare_vtab.
extern const char kClipTableSchema[];

// A bit per column of a column set.
inline constexpr uint64_t ColumnBit(int column) { return uint64_t{1} << column; }

// The stamp length of the tables: yyyymmddhhmmssmmm.
inline constexpr size_t kStampLength = 17;
// The ISO form of a stamp, "yyyy-mm-ddThh:mm:ss.mmm".
inline constexpr size_t kIsoLength = 23;

// A table's time as the start and end columns show it: a stamp as ISO 8601
// with milliseconds, "2024-03-01T12:03:17.250", which keeps the stamps'
// text order; any other text as it stands.
std::string IsoTime(std::string_view stamp);
// Appends IsoTime(stamp) to `*text`.
void AppendIsoTime(std::string_view stamp, std::string* text);
// How IsoTime(stamp) compares with `text` as SQLite compares texts by their
// bytes: below 0, 0 or above 0.
int CompareIsoTime(std::string_view stamp, std::string_view text);

}  // namespace torvane::sqlite

#endif  // TORVANE_TOOLS_SQLITE_CLIP_COLUMNS_H_
