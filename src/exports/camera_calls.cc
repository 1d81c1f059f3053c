#include "exports/camera_calls.h"

#include <optional>

#include "exports/module_state.h"
#include "loading/full_load.h"
#include "loading/refresh_load.h"
#include "slots/record_array.h"

namespace torvane::exports {
namespace {

// The kinds of slot: GetDBArray and ReLoadDB act on video slots only,
// TorvaneGetAudioDBArray on audio slots.
constexpr int32_t kVideoKind = 1;
constexpr int32_t kAudioKind = 0;

// The slot of (camera, sub-index, kind), created when the map has none and
// the database file exists; none when the arguments are out of range or
// there is no database file. Checks the camera before the sub-index.
std::optional<slots::Slot> ResolveSlot(app::LibraryState& state, int32_t camera, int32_t sub_index,
                                       int32_t kind) {
  return state.slots().FindOrCreate(camera, sub_index, kind, state.database_mode());
}

// The tables of that slot, as GetDBArray hands them out.
bool GetTables(app::LibraryState& state, int32_t camera, int32_t sub_index, int32_t kind,
               slots::SlotTables* tables) {
  const std::optional<slots::Slot> slot = ResolveSlot(state, camera, sub_index, kind);
  if (!slot) return false;
  *tables = slot->tables;
  return true;
}

}  // namespace

bool LoadDB(app::LibraryState& state, int32_t camera, int32_t sub_index, int32_t kind) {
  [[maybe_unused]] ScopedModuleState module_state;
  const std::optional<slots::Slot> slot = ResolveSlot(state, camera, sub_index, kind);
  if (!slot) return false;
  // A loaded slot is left as it is: only an unloaded one is read. A load
  // whose read pass was cut short answers false.
  if (slot->tables.names->GetSize() == 0) {
    return !loading::FullLoad(state.load_context(), *slot, sub_index).has_value();
  }
  return true;
}

bool LoadDBNoReLoad(app::LibraryState& state, int32_t camera, int32_t sub_index, int32_t kind) {
  [[maybe_unused]] ScopedModuleState module_state;
  const std::optional<slots::Slot> slot = ResolveSlot(state, camera, sub_index, kind);
  if (!slot) return false;
  return !loading::RefreshLoad(state.load_context(), *slot, sub_index).has_value();
}

bool GetDBArray(app::LibraryState& state, int32_t camera, int32_t sub_index,
                slots::SlotTables* tables) {
  return GetTables(state, camera, sub_index, kVideoKind, tables);
}

bool GetAudioDBArray(app::LibraryState& state, int32_t camera, int32_t sub_index,
                     slots::SlotTables* tables) {
  return GetTables(state, camera, sub_index, kAudioKind, tables);
}

bool ReLoadDB(app::LibraryState& state, int32_t camera, int32_t sub_index) {
  [[maybe_unused]] ScopedModuleState module_state;
  // Arguments out of range never reach the slot maps; there is nothing to
  // mark, which is the answer for a camera without a slot as well.
  const std::optional<slots::Slot> slot = state.slots().Find(camera, sub_index, kVideoKind);
  if (!slot) return true;
  (void)slot->db_file.ReopenDBForReading();  // always true
  // Only the clip-name table is emptied; that alone makes the slot unloaded.
  // It keeps its storage for the load that follows, which then writes its
  // names into memory in use already (see loading::TakenEntries).
  slots::Clear(slot->tables.names);
  return true;
}

}  // namespace torvane::exports
