#include "loading/refresh_load.h"

#include <string>

#include "dbfile/db_file.h"
#include "loading/clip_times.h"
#include "loading/read_pass.h"

namespace torvane::loading {
namespace {

// Counts in `*missing` the leading entries whose clip file this machine
// cannot find, up to the first one it finds. Only a failure to allocate can
// end the count early, by a throw; `*missing` then holds those counted.
void CountMissingLeadingClips(const LoadContext& context, const CStringArray& paths,
                              int32_t* missing) {
  const int32_t count = paths.GetSize();
  while (*missing < count) {
    const std::string resolved =
        context.locations.ResolveRecordingPath(paths.GetAt(*missing), context.mode);
    if (!resolved.empty() && context.platform.FindFirstExists(resolved)) break;
    ++*missing;
  }
}

}  // namespace

void RefreshLoad(const LoadContext& context, const slots::Slot& slot, int32_t sub_index) {
  const slots::SlotTables& tables = slot.tables;
  dbfile::DBFile& db_file = slot.db_file;
  // Opened before anything is emptied: a file that cannot be opened leaves
  // the tables of the previous load. A failed open has released the lock.
  if (!OpenForPass(db_file)) return;

  // The tables are emptied by taking their entries out at once. They are
  // freed once the lock is given back: freeing a large slot would keep the
  // recorder waiting, and freed after the pass their memory goes to the
  // next load rather than back to the system.
  TakenEntries previous;
  previous.Take(tables);

  const PassEnd end = ReadClips(db_file, tables, sub_index, dbfile::ClipReader::kSequential);
  // The lock covers the read pass only: the existence tests, which may go
  // over the network, and the clip probe run without it.
  db_file.CloseDB();
  previous.Free();
  tables.ShrinkToFit();

  // Leading clips whose files are gone go even after a pass cut short, so
  // the first entry always names a clip that can be found.
  int32_t missing = 0;
  bool counted = true;
  try {
    CountMissingLeadingClips(context, *tables.paths, &missing);
  } catch (...) {
    // Out of memory while a path was resolved: the clips found missing so
    // far go, the rest stay, and the last entry is not completed.
    counted = false;
  }
  tables.RemoveLeading(missing);
  if (!counted) return;
  // After a pass cut short the last entry is not the file's last clip, so it
  // is not completed.
  if (end != PassEnd::kComplete) return;

  const int32_t count = tables.names->GetSize();
  if (count > 0) CompleteClipTimes(context, tables, count - 1);
}

}  // namespace torvane::loading
