// The six tables the library hands out for one slot, as a caller of the
// public header gets them.
#ifndef TORVANE_TOOLS_TORVANE_HANDED_OUT_TABLES_H_
#define TORVANE_TOOLS_TORVANE_HANDED_OUT_TABLES_H_

#include <cstdint>

#include "torvane/torvane.h"

namespace torvane::tool {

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
};

// GetDBArray of (camera index, sub-index) into `tables`, or with `audio`
// TorvaneGetAudioDBArray; true when it answers true.
bool GetHandedOutTables(int32_t camera, int32_t sub_index, HandedOutTables* tables,
                        bool audio = false);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_HANDED_OUT_TABLES_H_
