#include "exports/camera_calls.h"

#include "exports/module_state.h"
#include "loading/full_load.h"
#include "loading/refresh_load.h"

namespace torvane::exports {
namespace {

// The kind that GetDBArray and ReLoadDB use: they act on video slots only.
constexpr int32_t kVideoKind = 1;
constexpr int32_t kAudioKind = 0;

// Which slot map slot resolution reads, and what it does with a missing
// entry.
enum class MapChoice {
  kByKind,     // the loads: the map of their kind; only kNoSlot creates
  kVideoOnly,  // GetDBArray: the video map; any negative entry creates
};

// The slot of (camera, sub-index, kind), created when the map has none and
// the database file exists; kNoSlot when the arguments are out of range or
// there is no database file. Checks the camera before the sub-index.
int32_t ResolveSlot(app::LibraryState& state, int32_t camera, int32_t sub_index, int32_t kind,
                    MapChoice choice) {
  if (!slots::IsCameraInRange(camera)) return slots::kNoSlot;
  if (!slots::IsSubIndexInRange(sub_index)) return slots::kNoSlot;
  slots::SlotRegistry& registry = state.slots();
  int32_t slot;
  if (choice == MapChoice::kVideoOnly) {
    slot = registry.SlotIndex(camera, sub_index, kVideoKind);
    if (slot < 0) {
      slot = registry.CreateSlot(camera, sub_index, kVideoKind, state.database_mode());
    }
  } else {
    slot = registry.SlotIndex(camera, sub_index, kind);
    if (slot == slots::kNoSlot) {
      slot = registry.CreateSlot(camera, sub_index, kind, state.database_mode());
    }
  }
  if (slot < 0 || slot >= registry.slot_count()) return slots::kNoSlot;
  return slot;
}

}  // namespace

bool LoadDB(app::LibraryState& state, int32_t camera, int32_t sub_index, int32_t kind) {
  [[maybe_unused]] ScopedModuleState module_state;
  int32_t slot = ResolveSlot(state, camera, sub_index, kind, MapChoice::kByKind);
  if (slot == slots::kNoSlot) return false;
  // A loaded slot is left as it is: only an unloaded one is read.
  if (state.slots().tables(slot).names->GetSize() == 0) {
    loading::FullLoad(state, camera, sub_index, kind);
  }
  return true;
}

bool LoadDBNoReLoad(app::LibraryState& state, int32_t camera, int32_t sub_index, int32_t kind) {
  [[maybe_unused]] ScopedModuleState module_state;
  int32_t slot = ResolveSlot(state, camera, sub_index, kind, MapChoice::kByKind);
  if (slot == slots::kNoSlot) return false;
  loading::RefreshLoad(state, camera, sub_index, kind);
  return true;
}

bool GetDBArray(app::LibraryState& state, int32_t camera, int32_t sub_index,
                slots::SlotTables* tables) {
  int32_t slot = ResolveSlot(state, camera, sub_index, kVideoKind, MapChoice::kVideoOnly);
  if (slot == slots::kNoSlot) return false;
  *tables = state.slots().tables(slot);
  return true;
}

bool GetAudioDBArray(app::LibraryState& state, int32_t camera, int32_t sub_index,
                     slots::SlotTables* tables) {
  int32_t slot = ResolveSlot(state, camera, sub_index, kAudioKind, MapChoice::kByKind);
  if (slot == slots::kNoSlot) return false;
  *tables = state.slots().tables(slot);
  return true;
}

bool ReLoadDB(app::LibraryState& state, int32_t camera, int32_t sub_index) {
  [[maybe_unused]] ScopedModuleState module_state;
  // Arguments out of range never reach the slot maps; there is nothing to
  // mark, which is the answer for a camera without a slot as well.
  if (!slots::IsCameraInRange(camera) || !slots::IsSubIndexInRange(sub_index)) return true;
  slots::SlotRegistry& registry = state.slots();
  int32_t slot = registry.SlotIndex(camera, sub_index, kVideoKind);
  if (slot < 0 || slot >= registry.slot_count()) return true;
  dbfile::DBFile* db_file = registry.db_file(slot);
  if (db_file == nullptr) return true;
  (void)db_file->ReopenDBForReading();  // always true
  // Only the clip-name table is emptied; that alone makes the slot unloaded.
  registry.tables(slot).names->RemoveAll();
  return true;
}

}  // namespace torvane::exports
