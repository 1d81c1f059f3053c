#include "slot_rows.h"

#include <algorithm>
#include <cstring>

#include "clip_columns.h"
#include "clips/stamp.h"
#include "platform/platform.h"
#include "time/clip_span.h"

namespace torvane::sqlite {

namespace {

using tool::NumberAt;
using tool::SizeOf;
using tool::TextAt;

// A stamp as three numbers that order as its text does: its first eight
// digits, the next eight, the last; false for a text that is no stamp.
struct StampKey {
  uint64_t high = 0;
  uint64_t middle = 0;
  unsigned char last = 0;

  bool operator>(const StampKey& other) const {
    if (high != other.high) return high > other.high;
    if (middle != other.middle) return middle > other.middle;
    return last > other.last;
  }
};

// The eight bytes at `text` as a number whose order is theirs as text.
uint64_t TextOrderWord(const char* text) {
  unsigned char bytes[8];
  std::memcpy(bytes, text, sizeof bytes);
  uint64_t word = 0;
  for (unsigned char byte : bytes) word = (word << 8) | byte;
  return word;
}

// False for a text that is no stamp. Each byte is looked at before any
// word is read, so that nothing past a shorter text's end is.
bool ReadStampKey(const char* text, StampKey* key) {
  unsigned not_digit = 0;
  for (size_t k = 0; k < kStampLength; ++k) {
    not_digit |= static_cast<unsigned>(static_cast<unsigned char>(text[k]) - '0') > 9 ? 1u : 0u;
    if (text[k] == '\0') return false;
  }
  if (not_digit != 0 || text[kStampLength] != '\0') return false;
  key->high = TextOrderWord(text);
  key->middle = TextOrderWord(text + 8);
  key->last = static_cast<unsigned char>(text[16]);
  return true;
}

// True when every entry of the table is a stamp and none is earlier than
// the one before: the order that binary search over the texts needs. A
// recorder whose clock went back leaves a table out of this order.
bool InStampOrder(const CStringArray* table) {
  const int32_t count = SizeOf(table);
  StampKey previous;
  StampKey key;
  for (int32_t i = 0; i < count; ++i) {
    const char* text = table->data[i];
    if (text == nullptr || !ReadStampKey(text, &key) || (i > 0 && previous > key)) return false;
    previous = key;
  }
  return true;
}

// How an entry compares with a bound: its start as the column shows it, or
// its name.
int CompareStart(std::string_view stamp, const std::string& bound) {
  return CompareIsoTime(stamp, bound);
}
int CompareName(std::string_view name, const std::string& bound) { return name.compare(bound); }

// Whether an entry that compares with the low bound as `comparison` does
// (CompareStart or CompareName) is at or above it, and with the high one
// at or below it.
bool AboveLow(const TextBounds& bounds, int comparison) {
  return bounds.low_strict ? comparison > 0 : comparison >= 0;
}
bool BelowHigh(const TextBounds& bounds, int comparison) {
  return bounds.high_strict ? comparison < 0 : comparison <= 0;
}

// Whether an entry lies within the bounds.
template <typename Compare>
bool Within(std::string_view text, const TextBounds& bounds, Compare compare) {
  return (!bounds.has_low || AboveLow(bounds, compare(text, bounds.low))) &&
         (!bounds.has_high || BelowHigh(bounds, compare(text, bounds.high)));
}

// Narrows [*first, *last) of a table in stamp order to the entries within
// the bounds, by binary search.
template <typename Compare>
void Narrow(const CStringArray* table, const TextBounds& bounds, Compare compare, int32_t* first,
            int32_t* last) {
  char* const* const data = table->data;
  char* const* begin = data + *first;
  char* const* end = data + *last;
  if (bounds.has_low) {
    begin = std::partition_point(
        begin, end, [&](const char* text) { return !AboveLow(bounds, compare(text, bounds.low)); });
  }
  if (bounds.has_high) {
    end = std::partition_point(begin, end, [&](const char* text) {
      return BelowHigh(bounds, compare(text, bounds.high));
    });
  }
  *first = static_cast<int32_t>(begin - data);
  *last = static_cast<int32_t>(end - data);
}

}  // namespace

void TextColumn::Reserve(size_t rows) {
  ends_.reserve(rows);
  null_.reserve(rows);
}

void TextColumn::Add(std::string_view text) {
  bytes_.append(text.data(), text.size());
  ends_.push_back(bytes_.size());
  null_.push_back(false);
}

void TextColumn::AddIsoTime(std::string_view stamp) {
  AppendIsoTime(stamp, &bytes_);
  ends_.push_back(bytes_.size());
  null_.push_back(false);
}

void TextColumn::AddNull() {
  ends_.push_back(bytes_.size());
  null_.push_back(true);
}

void TextColumn::Result(size_t row, sqlite3_context* context) const {
  if (row >= ends_.size() || null_[row]) {
    sqlite3_result_null(context);
    return;
  }
  const size_t begin = row == 0 ? 0 : ends_[row - 1];
  sqlite3_result_text(context, bytes_.data() + begin, static_cast<int>(ends_[row] - begin),
                      SQLITE_TRANSIENT);
}

std::string_view TextColumn::At(size_t row) const {
  if (row >= ends_.size() || null_[row]) return std::string_view();
  const size_t begin = row == 0 ? 0 : ends_[row - 1];
  return std::string_view(bytes_.data() + begin, ends_[row] - begin);
}

void SlotRows::Copy(const tool::HandedOutTables& tables, const RowRequest& request) {
  names_in_order_ = request.names_in_order;
  SelectEntries(tables, request);
  CopyColumns(tables, request.columns);
}

bool SlotRows::NamesInOrder(const tool::HandedOutTables& tables) {
  if (!names_in_order_) names_in_order_ = InStampOrder(tables.names);
  return *names_in_order_;
}

bool SlotRows::StartsInOrder(const tool::HandedOutTables& tables) {
  // A load gives every entry its clip name as start time, but the last,
  // whose times it reads from the clip's file: the names' order is the
  // starts' up to the last, which is looked at alone.
  const int32_t count = tables.clips();
  if (SizeOf(tables.starts) != count || !NamesInOrder(tables)) return false;
  if (count == 0) return true;
  const std::string_view last = TextAt(tables.starts, count - 1);
  return clips::IsStampShaped(last) &&
         (count == 1 || (TextAt(tables.starts, count - 2) == TextAt(tables.names, count - 2) &&
                         TextAt(tables.starts, count - 2) <= last));
}

void SlotRows::SelectEntries(const tool::HandedOutTables& tables, const RowRequest& request) {
  const int32_t count = tables.clips();
  int32_t first = 0;
  int32_t last = count;
  const bool starts_ordered = (request.start.any() || request.start_order) && StartsInOrder(tables);
  bool scan_starts = false;
  if (request.start.any()) {
    if (starts_ordered) {
      Narrow(tables.starts, request.start, CompareStart, &first, &last);
    } else {
      scan_starts = true;
    }
  }
  bool scan_names = false;
  if (request.name.any()) {
    if (NamesInOrder(tables)) {
      Narrow(tables.names, request.name, CompareName, &first, &last);
    } else {
      scan_names = true;
    }
  }
  first_ = first;
  count_ = static_cast<size_t>(std::max(0, last - first));
  if (scan_starts || scan_names) {
    for (int32_t i = first; i < last; ++i) {
      const std::string_view start = TextAt(tables.starts, i);
      if (scan_starts && (request.start_exact || clips::IsStampShaped(start)) &&
          !Within(start, request.start, CompareStart)) {
        continue;
      }
      if (scan_names && !Within(TextAt(tables.names, i), request.name, CompareName)) continue;
      entries_.push_back(i);
    }
    count_ = entries_.size();
  }
  if (request.start_order && !starts_ordered) {
    if (entries_.empty()) {
      for (int32_t i = first; i < last; ++i) entries_.push_back(i);
    }
    std::vector<std::string> keys(static_cast<size_t>(count));
    for (int32_t entry : entries_) {
      keys[static_cast<size_t>(entry)] = IsoTime(TextAt(tables.starts, entry));
    }
    std::stable_sort(entries_.begin(), entries_.end(), [&](int32_t a, int32_t b) {
      return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
    });
  }
}

void SlotRows::CopyColumns(const tool::HandedOutTables& tables, uint64_t columns) {
  auto used = [columns](int column) { return (columns & ColumnBit(column)) != 0; };
  auto copy_texts = [this](const CStringArray* table, TextColumn* column) {
    column->Reserve(count_);
    EachEntry([&](int32_t entry) { column->Add(TextAt(table, entry)); });
  };
  auto copy_times = [this](const CStringArray* table, TextColumn* column) {
    column->Reserve(count_);
    EachEntry([&](int32_t entry) { column->AddIsoTime(TextAt(table, entry)); });
  };
  auto copy_numbers = [this](const auto* table, std::vector<int64_t>* column) {
    column->reserve(count_);
    EachEntry([&](int32_t entry) { column->push_back(NumberAt(table, entry)); });
  };
  if (used(kNameColumn)) copy_texts(tables.names, &names_);
  if (used(kKindColumn)) copy_numbers(tables.kinds, &kinds_);
  if (used(kStartColumn)) copy_times(tables.starts, &starts_);
  if (used(kEndColumn)) copy_times(tables.ends, &ends_);
  if (used(kOffsetColumn)) copy_numbers(tables.offsets, &offsets_);
  if (used(kPathColumn)) copy_texts(tables.paths, &paths_);
  if (used(kHostPathColumn)) {
    host_paths_.Reserve(count_);
    EachEntry([&](int32_t entry) {
      const std::string host_path =
          platform::Platform::Default().HostPath(std::string(TextAt(tables.paths, entry)));
      if (host_path.empty()) {
        host_paths_.AddNull();
      } else {
        host_paths_.Add(host_path);
      }
    });
  }
  if (used(kSpanStartColumn) || used(kSpanEndColumn)) CopySpans(tables);
}

void SlotRows::CopySpans(const tool::HandedOutTables& tables) {
  // The names are read where the library keeps them, not copied.
  const tool::HandedOutTexts names(tables.names);
  const tool::ClipSpans spans(names, TextAt(tables.ends, names.size() - 1),
                              tool::MedianClipSpacing(names));
  std::vector<const tool::ClipSpan*> span_of(static_cast<size_t>(names.size()), nullptr);
  for (const tool::ClipSpan& span : spans.spans()) span_of[static_cast<size_t>(span.entry)] = &span;
  std::string text;
  for (size_t row = 0; row < count_; ++row) {
    const tool::ClipSpan* span = span_of[static_cast<size_t>(Entry(row))];
    if (span != nullptr && clips::FormatIsoTime(span->start, &text)) {
      span_starts_.Add(text);
    } else {
      span_starts_.AddNull();
    }
    if (span != nullptr && clips::FormatIsoTime(span->end, &text)) {
      span_ends_.Add(text);
    } else {
      span_ends_.AddNull();
    }
  }
}

std::string_view SlotRows::Start(size_t row) const { return starts_.At(row); }

void SlotRows::Result(size_t row, int column, sqlite3_context* context) const {
  switch (column) {
    case kCameraColumn:
      sqlite3_result_int(context, camera_);
      return;
    case kSubColumn:
      sqlite3_result_int(context, sub_index_);
      return;
    case kAudioColumn:
      sqlite3_result_int(context, audio_ ? 1 : 0);
      return;
    case kNameColumn:
      names_.Result(row, context);
      return;
    case kKindColumn:
      sqlite3_result_int64(context, row < kinds_.size() ? kinds_[row] : 0);
      return;
    case kStartColumn:
      starts_.Result(row, context);
      return;
    case kEndColumn:
      ends_.Result(row, context);
      return;
    case kSpanStartColumn:
      span_starts_.Result(row, context);
      return;
    case kSpanEndColumn:
      span_ends_.Result(row, context);
      return;
    case kOffsetColumn:
      sqlite3_result_int64(context, row < offsets_.size() ? offsets_[row] : 0);
      return;
    case kPathColumn:
      paths_.Result(row, context);
      return;
    case kHostPathColumn:
      host_paths_.Result(row, context);
      return;
    default:
      sqlite3_result_null(context);
  }
}

}  // namespace torvane::sqlite
