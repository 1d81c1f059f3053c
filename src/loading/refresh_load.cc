#include "loading/refresh_load.h"

#include <algorithm>
#include <string>
#include <vector>

#include "config/locations.h"
#include "dbfile/db_file.h"
#include "loading/clip_times.h"
#include "loading/read_pass.h"

namespace torvane::loading {
namespace {

// The leading clips go to the platform in runs of one clip, then each run
// kTestRunGrowth times the one before, up to kMaxTestRun clips.
constexpr int32_t kTestRunGrowth = 64;
constexpr int32_t kMaxTestRun = 4096;

// Counts in `*missing` the leading entries whose clip file this machine
// cannot find, up to the first one it finds. Only a failure to allocate can
// end the count early, by a throw; `*missing` then holds those counted.
void CountMissingLeadingClips(const LoadContext& context, const CStringArray& paths,
                              int32_t* missing) {
  const int32_t count = paths.GetSize();
  const uint16_t mode = context.mode;
  config::Locations& locations = context.locations;
  if (!locations.KeepsRecordedPaths(mode)) {
    // Resolving a path tests candidates of its own: one clip at a time, so
    // that nothing behind the first clip found is tested.
    while (*missing < count) {
      const std::string resolved = locations.ResolveRecordingPath(paths.GetAt(*missing), mode);
      if (!resolved.empty() && context.platform.FindFirstExists(resolved)) break;
      ++*missing;
    }
    return;
  }
  // The recorded paths are the ones to test, in growing runs: a refresh
  // whose first clip exists tests that clip alone, a few missing clips cost
  // at most a run of paths copied beyond the first clip found (the platform
  // tests none of them), and a long run of missing clips in one folder costs
  // one look at the folder per run, not one per clip.
  std::vector<std::string> run;
  int32_t run_size = 1;
  while (*missing < count) {
    run.resize(static_cast<size_t>(std::min(run_size, count - *missing)));
    for (size_t i = 0; i < run.size(); ++i) {
      run[i].assign(paths.GetAt(*missing + static_cast<int32_t>(i)));
    }
    const size_t not_found = context.platform.CountLeadingMissing(run);
    *missing += static_cast<int32_t>(not_found);
    if (not_found < run.size()) break;
    run_size = std::min(run_size * kTestRunGrowth, kMaxTestRun);
  }
}

}  // namespace

LoadEnd RefreshLoad(const LoadContext& context, const slots::Slot& slot, int32_t sub_index) {
  LoadEnd load_end;
  const slots::SlotTables& tables = slot.tables;
  dbfile::DBFile& db_file = slot.db_file;
  // The tables are emptied by taking their entries out at once. They are
  // freed once the lock is given back: freeing a large slot would keep the
  // recorder waiting, and freed after the pass their memory goes to the
  // next load. What taking them needs to read is read before the lock.
  TakenEntries previous;
  previous.Prepare(tables);
  // Opened before anything is emptied: a file that cannot be opened leaves
  // the tables of the previous load. A failed open has released the lock.
  if (!OpenForPass(db_file)) return load_end;
  load_end.opened = true;
  previous.Take(tables);

  const PassEnd end = ReadClips(db_file, tables, sub_index, dbfile::ClipReader::kSequential,
                                previous.spare_texts());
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
  load_end.pass = end;
  load_end.pruned = missing;
  if (missing > 0) {
    try {
      load_end.first_pruned = tables.paths->GetAt(0);
    } catch (...) {
      // Out of memory: the reason goes without the path.
    }
  }
  tables.RemoveLeading(missing);
  if (!counted) {
    load_end.pass = PassEnd::kOutOfMemory;
    return load_end;
  }
  // After a pass cut short the last entry is not the file's last clip, so it
  // is not completed.
  if (end != PassEnd::kComplete) return load_end;

  const int32_t count = tables.names->GetSize();
  if (count > 0) CompleteClipTimes(context, tables, count - 1);
  return load_end;
}

}  // namespace torvane::loading
