#include "loading/full_load.h"

#include "dbfile/db_file.h"
#include "loading/clip_times.h"
#include "loading/read_pass.h"
#include "slots/slot_registry.h"

namespace torvane::loading {

void FullLoad(app::LibraryState& state, int32_t camera, int32_t sub_index, int32_t kind) {
  if (!slots::IsCameraInRange(camera) || !slots::IsSubIndexInRange(sub_index)) return;
  slots::SlotRegistry& registry = state.slots();
  const int32_t slot = registry.SlotIndex(camera, sub_index, kind);
  if (slot < 0 || slot >= registry.slot_count()) return;
  const slots::SlotTables tables = registry.tables(slot);

  // Emptied before the file is touched: a file that cannot be opened leaves
  // the slot empty, not with its old clips. The old entries are taken out
  // at once and freed after the pass, so that the allocator hands their
  // memory to the next load rather than give it back to the system and
  // fault it in again while the lock is held.
  TakenEntries previous;
  previous.Take(tables);

  dbfile::DBFile* db_file = registry.GetSlotDBFile(camera, sub_index, kind, state.database_mode());
  if (db_file == nullptr) return;
  // A failed open has released the lock already.
  if (!OpenForPass(*db_file)) return;
  const PassEnd end = ReadClips(*db_file, tables, sub_index, ClipReader::kSeek);
  // The lock covers the read pass only, never the probe of a clip file.
  db_file->CloseDB();
  previous.Free();
  ShrinkTables(tables);
  // After a pass cut short the last entry is not the file's last clip, so it
  // is not completed.
  if (end != PassEnd::kComplete) return;

  const int32_t count = tables.names->GetSize();
  if (count > 0) CompleteClipTimes(state, slot, count - 1);
}

}  // namespace torvane::loading
