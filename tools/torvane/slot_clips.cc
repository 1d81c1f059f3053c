#include "slot_clips.h"

#include "commands.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

std::string TextAt(const CStringArray* array, int32_t index) {
  if (array == nullptr || index < 0 || index >= array->size || array->data[index] == nullptr) {
    return std::string();
  }
  return array->data[index];
}

template <typename Array>
auto NumberAt(const Array* array, int32_t index) -> decltype(array->data[0] + 0) {
  if (array == nullptr || index < 0 || index >= array->size) return 0;
  return array->data[index];
}

}  // namespace

std::string DatabaseFileName(int64_t mode, int32_t camera) {
  return (mode == 1 ? "Cam" : "Backup") + std::to_string(camera) + ".db";
}

bool ReadSlotClips(int32_t camera, int32_t sub_index, SlotClips* clips) {
  SlotTables tables;
  if (!GetSlotTables(camera, sub_index, &tables)) return false;
  *clips = SlotClips();
  int32_t count = tables.names != nullptr ? tables.names->size : 0;
  for (int32_t i = 0; i < count; ++i) {
    clips->names.push_back(TextAt(tables.names, i));
    clips->kinds.push_back(static_cast<uint8_t>(NumberAt(tables.kinds, i)));
    clips->starts.push_back(TextAt(tables.starts, i));
    clips->ends.push_back(TextAt(tables.ends, i));
    clips->offsets.push_back(static_cast<uint32_t>(NumberAt(tables.offsets, i)));
    clips->paths.push_back(TextAt(tables.paths, i));
  }
  return true;
}

ClipSpans SpansOf(const SlotClips& clips, int64_t max_clip) {
  return ClipSpans(clips.names, clips.last_end(), max_clip);
}

}  // namespace torvane::tool
