#include "clip_columns.h"

namespace torvane::sqlite {

namespace {

// The ISO form's separators, by their place in it.
constexpr char kIsoShape[] = "dddd-dd-ddTdd:dd:dd.ddd";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const char kClipTableSchema[] =
    "CREATE TABLE x(camera INTEGER, sub INTEGER, audio INTEGER, name TEXT, kind INTEGER, "
    "start TEXT, \"end\" TEXT, span_start TEXT, span_end TEXT, \"offset\" INTEGER, path TEXT, "
    "host_path TEXT, db_dir HIDDEN, mode HIDDEN, refresh HIDDEN, read_only HIDDEN)";

bool IsStampShaped(std::string_view text) {
  if (text.size() != kStampLength) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

std::string IsoTime(std::string_view stamp) {
  if (!IsStampShaped(stamp)) return std::string(stamp);
  std::string text(kIsoShape, kIsoLength);
  size_t digit = 0;
  for (char& c : text) {
    if (c == 'd') c = stamp[digit++];
  }
  return text;
}

bool IsoBoundDigits(std::string_view bound, std::string* digits) {
  if (bound.empty() || bound.size() > kIsoLength) return false;
  digits->clear();
  for (size_t i = 0; i < bound.size(); ++i) {
    if (kIsoShape[i] == 'd') {
      if (!IsDigit(bound[i])) return false;
      digits->push_back(bound[i]);
    } else if (bound[i] != kIsoShape[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace torvane::sqlite
