/*
 * Turns the tables handed out for one slot into vectors the caller owns, and derives clip spans
 * from such a copy. The names table sets the row count, and each row adds one entry to every
 * vector, so they stay equally long.
 */
#include "slot_clips.h"

#include "clip_rows.h"
#include "commands.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

template <typename Array>
auto NumberAt(const Array* array, int32_t index) -> decltype(array->data[0] + 0) {
  // A null table or an index past its end reads as 0, so a table shorter than the names still
  // fills its row.
  if (array == nullptr || index < 0 || index >= array->size) return 0;
  return array->data[index];
}

}  // namespace

bool ReadSlotClips(int32_t camera, int32_t sub_index, SlotClips* clips) {
  HandedOutTables tables;
  if (!GetHandedOutTables(camera, sub_index, &tables)) return false;
  *clips = SlotClips();
  int32_t count = tables.names != nullptr ? tables.names->size : 0;
  for (int32_t i = 0; i < count; ++i) {
    clips->names.emplace_back(TextAt(tables.names, i));
    clips->kinds.push_back(static_cast<uint8_t>(NumberAt(tables.kinds, i)));
    clips->starts.emplace_back(TextAt(tables.starts, i));
    clips->ends.emplace_back(TextAt(tables.ends, i));
    clips->offsets.push_back(static_cast<uint32_t>(NumberAt(tables.offsets, i)));
    clips->paths.emplace_back(TextAt(tables.paths, i));
  }
  return true;
}

ClipSpans SpansOf(const SlotClips& clips, int64_t max_clip) {
  return ClipSpans(clips.names, clips.last_end(), max_clip);
}

}  // namespace torvane::tool
