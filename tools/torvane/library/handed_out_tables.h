// The six tables the library hands out for one slot, as a caller of the
// public header gets them.
#ifndef TORVANE_TOOLS_TORVANE_LIBRARY_HANDED_OUT_TABLES_H_
#define TORVANE_TOOLS_TORVANE_LIBRARY_HANDED_OUT_TABLES_H_

#include <cstdint>
#include <string_view>

#include "time/slot_clips.h"
#include "time/text_table.h"
#include "torvane/torvane.h"

namespace torvane::tool {

// The entries of a handed-out table; 0 for none.
template <typename Array>
int32_t SizeOf(const Array* array) {
  return array != nullptr ? array->size : 0;
}

// The six tables GetDBArray hands out for one slot.
struct HandedOutTables {
  CStringArray* names = nullptr;
  CByteArray* kinds = nullptr;
  CStringArray* starts = nullptr;
  CStringArray* ends = nullptr;
  CDWordArray* offsets = nullptr;
  CStringArray* paths = nullptr;

  // True when every table is set.
  bool complete() const;
  // The entries of the clip-name table: the slot's clips.
  int32_t clips() const { return SizeOf(names); }
};

// GetDBArray of (camera index, sub-index) into `tables`, or with `audio`
// TorvaneGetAudioDBArray; true when it answers true.
bool GetHandedOutTables(int32_t camera, int32_t sub_index, HandedOutTables* tables,
                        bool audio = false);

// The text at `index` of a handed-out table; empty past its end or for a
// missing entry.
std::string_view TextAt(const CStringArray* array, int32_t index);

// The number at `index` of a handed-out table of numbers; 0 past its end.
template <typename Array>
auto NumberAt(const Array* array, int32_t index) -> decltype(array->data[0] + 0) {
  if (array == nullptr || index < 0 || index >= array->size) return 0;
  return array->data[index];
}

// A handed-out table of texts, read in place: valid until the slot's next
// load or unload.
class HandedOutTexts final : public TextTable {
 public:
  explicit HandedOutTexts(const CStringArray* array) : array_(array) {}
  int32_t size() const override { return SizeOf(array_); }
  std::string_view at(int32_t entry) const override { return TextAt(array_, entry); }

 private:
  const CStringArray* array_;
};

// GetDBArray of (camera index, sub-index), copied; one entry per clip name,
// "" or 0 where another table is shorter. False when GetDBArray answers
// false.
bool ReadSlotClips(int32_t camera, int32_t sub_index, SlotClips* clips);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_LIBRARY_HANDED_OUT_TABLES_H_
