/*
 * Fetches the table pointers of one slot through the public video or audio call, which share one
 * signature; complete() separately tells whether every pointer was set.
 */
#include "handed_out_tables.h"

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

}  // namespace torvane::tool
