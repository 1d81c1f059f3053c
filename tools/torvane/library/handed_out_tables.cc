/*
 * Fetches a slot's six parallel tables from the library and reads them with bounds checks, in
 * place or copied into vectors. The clip-name table sets the number of entries; the others are
 * read at the same indices and may be shorter.
 */
#include "library/handed_out_tables.h"

namespace torvane::tool {

bool HandedOutTables::complete() const {
  return names != nullptr && kinds != nullptr && starts != nullptr && ends != nullptr &&
         offsets != nullptr && paths != nullptr;
}

bool GetHandedOutTables(int32_t camera, int32_t sub_index, HandedOutTables* tables, bool audio) {
  auto get = audio ? TorvaneGetAudioDBArray : GetDBArray;
  return get(&tables->names, &tables->kinds, &tables->starts, &tables->ends, &tables->offsets,
             &tables->paths, camera, sub_index) != 0;
}

std::string_view TextAt(const CStringArray* array, int32_t index) {
  // The entry itself is looked at last, once the index is known to lie within the array.
  if (array == nullptr || index < 0 || index >= array->size || array->data[index] == nullptr) {
    return std::string_view();
  }
  return array->data[index];
}

bool ReadSlotClips(int32_t camera, int32_t sub_index, SlotClips* clips) {
  HandedOutTables tables;
  // On a false answer *clips keeps what it held; it is cleared only once the tables have been
  // obtained.
  if (!GetHandedOutTables(camera, sub_index, &tables)) return false;
  *clips = SlotClips();
  for (int32_t i = 0; i < tables.clips(); ++i) {
    clips->names.emplace_back(TextAt(tables.names, i));
    clips->kinds.push_back(static_cast<uint8_t>(NumberAt(tables.kinds, i)));
    clips->starts.emplace_back(TextAt(tables.starts, i));
    clips->ends.emplace_back(TextAt(tables.ends, i));
    clips->offsets.push_back(static_cast<uint32_t>(NumberAt(tables.offsets, i)));
    clips->paths.emplace_back(TextAt(tables.paths, i));
  }
  return true;
}

}  // namespace torvane::tool
