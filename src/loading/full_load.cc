#include "loading/full_load.h"

#include "dbfile/db_file.h"
#include "loading/clip_times.h"
#include "loading/read_pass.h"

namespace torvane::loading {

LoadEnd FullLoad(const LoadContext& context, const slots::Slot& slot, int32_t sub_index) {
  LoadEnd load_end;
  const slots::SlotTables& tables = slot.tables;
  // Emptied before the file is touched: a file that cannot be opened leaves
  // the slot empty, not with its old clips. The old entries are taken out
  // at once and freed after the pass, so that the lock is not held while
  // they are freed and their memory goes to the next load.
  TakenEntries previous;
  previous.Prepare(tables);
  previous.Take(tables);

  // A failed open has released the lock already.
  if (!OpenForPass(slot.db_file)) {
    tables.ShrinkToFit();
    return load_end;
  }
  load_end.opened = true;
  const PassEnd end =
      ReadClips(slot.db_file, tables, sub_index, dbfile::ClipReader::kSeek, previous.spare_texts());
  // The lock covers the read pass only, never the probe of a clip file.
  slot.db_file.CloseDB();
  previous.Free();
  tables.ShrinkToFit();
  // After a pass cut short the last entry is not the file's last clip, so it
  // is not completed.
  load_end.pass = end;
  if (end != PassEnd::kComplete) return load_end;

  const int32_t count = tables.names->GetSize();
  if (count > 0) CompleteClipTimes(context, tables, count - 1);
  return load_end;
}

}  // namespace torvane::loading
