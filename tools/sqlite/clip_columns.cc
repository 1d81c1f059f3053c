#include "clip_columns.h"

#include <cstring>

#include "clips/stamp.h"

namespace torvane::sqlite {

namespace {

// The ISO form, its digits to be filled in, and where each field of a stamp
// goes in it.
constexpr char kIsoShape[] = "dddd-dd-ddTdd:dd:dd.ddd";
struct IsoField {
  uint8_t iso;
  uint8_t stamp;
  uint8_t length;
};
constexpr IsoField kIsoFields[] = {{0, 0, 4},   {5, 4, 2},   {8, 6, 2},  {11, 8, 2},
                                   {14, 10, 2}, {17, 12, 2}, {20, 14, 3}};

// Writes the ISO form of a stamp-shaped text to `iso`.
void WriteIsoTime(std::string_view stamp, char* iso) {
  std::memcpy(iso, kIsoShape, kIsoLength);
  for (const IsoField& field : kIsoFields) {
    std::memcpy(iso + field.iso, stamp.data() + field.stamp, field.length);
  }
}

}  // namespace

const char kClipTableSchema[] =
    "CREATE TABLE x(camera INTEGER, sub INTEGER, audio INTEGER, name TEXT, kind INTEGER, "
    "start TEXT, \"end\" TEXT, span_start TEXT, span_end TEXT, \"offset\" INTEGER, path TEXT, "
    "host_path TEXT, db_dir HIDDEN, mode HIDDEN, refresh HIDDEN, read_only HIDDEN)";

void AppendIsoTime(std::string_view stamp, std::string* text) {
  if (!clips::IsStampShaped(stamp)) {
    text->append(stamp.data(), stamp.size());
    return;
  }
  const size_t begin = text->size();
  text->resize(begin + kIsoLength);
  WriteIsoTime(stamp, &(*text)[begin]);
}

std::string IsoTime(std::string_view stamp) {
  std::string text;
  AppendIsoTime(stamp, &text);
  return text;
}

int CompareIsoTime(std::string_view stamp, std::string_view text) {
  if (!clips::IsStampShaped(stamp)) return stamp.compare(text);
  char iso[kIsoLength];
  WriteIsoTime(stamp, iso);
  return std::string_view(iso, kIsoLength).compare(text);
}

}  // namespace torvane::sqlite
