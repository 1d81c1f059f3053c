// The camera exports' logic, on one library state: slot resolution, the two
// loads, the hand-out of a slot's tables and the mark for a reload. Each
// call that answers false or delivers less than it was asked stores why in
// `*problem` (when given), for the caller's last problem, and otherwise
// empties it.
#ifndef TORVANE_EXPORTS_CAMERA_CALLS_H_
#define TORVANE_EXPORTS_CAMERA_CALLS_H_

#include <cstdint>
#include <string>

#include "app/library_state.h"
#include "slots/slot_registry.h"

namespace torvane::exports {

bool LoadDB(app::LibraryState& state, int32_t camera, int32_t sub_index, int32_t kind,
            std::string* problem = nullptr);
bool LoadDBNoReLoad(app::LibraryState& state, int32_t camera, int32_t sub_index, int32_t kind,
                    std::string* problem = nullptr);
// On true, *tables holds the video slot's six tables; on false it is untouched.
bool GetDBArray(app::LibraryState& state, int32_t camera, int32_t sub_index,
                slots::SlotTables* tables, std::string* problem = nullptr);
bool ReLoadDB(app::LibraryState& state, int32_t camera, int32_t sub_index,
              std::string* problem = nullptr);
// GetDBArray for the audio slot of (camera, sub-index), created like a load
// creates it: for inspection tools, as no export of the recorder's set
// hands out an audio slot.
bool GetAudioDBArray(app::LibraryState& state, int32_t camera, int32_t sub_index,
                     slots::SlotTables* tables, std::string* problem = nullptr);

}  // namespace torvane::exports

#endif  // TORVANE_EXPORTS_CAMERA_CALLS_H_
