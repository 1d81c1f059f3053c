#include "loading/clip_times.h"

#include <cstring>
#include <string_view>

#include "clips/clip_probe.h"
#include "clips/time_stamp.h"
#include "dbfile/db_names.h"
#include "slots/record_array.h"

namespace torvane::loading {
namespace {

// The only clips that are probed are AVI clips. Compared case-sensitively:
// ".AVI" is not one of them.
bool EndsInAvi(const std::string& path) {
  constexpr std::string_view kAvi = dbfile::kAviExtension;
  return path.size() >= kAvi.size() &&
         path.compare(path.size() - kAvi.size(), kAvi.size(), kAvi) == 0;
}

// Releases the probe's clip however the probe sequence ends, so no AVI
// handle stays open between loads.
class ScopedClipRelease {
 public:
  explicit ScopedClipRelease(clips::ClipProbe& probe) : probe_(probe) {}
  ScopedClipRelease(const ScopedClipRelease&) = delete;
  ScopedClipRelease& operator=(const ScopedClipRelease&) = delete;
  ~ScopedClipRelease() { probe_.ReleaseClip(); }

 private:
  clips::ClipProbe& probe_;
};

}  // namespace

void CompleteClipTimes(const LoadContext& context, const slots::SlotTables& tables, int32_t entry) {
  if (entry < 0) return;
  if (entry >= tables.starts->GetSize() || entry >= tables.ends->GetSize() ||
      entry >= tables.paths->GetSize()) {
    return;
  }
  // An entry whose start and end differ is complete and never probed again.
  if (std::strcmp(tables.starts->GetAt(entry), tables.ends->GetAt(entry)) != 0) return;

  try {
    const std::string old_start = tables.starts->GetAt(entry);
    std::string start = old_start;
    std::string end = tables.ends->GetAt(entry);
    ProbeClipTimes(context, tables.paths->GetAt(entry), &start, &end);
    if (!slots::ReplaceText(tables.starts, entry, start)) return;
    if (!slots::ReplaceText(tables.ends, entry, end)) {
      // Give the entry back its old start rather than leave it half done.
      (void)slots::ReplaceText(tables.starts, entry, old_start);
    }
  } catch (...) {
    // Out of memory: the entry keeps start = end = clip name, as after any
    // probe that found nothing.
  }
}

void ProbeClipTimes(const LoadContext& context, std::string path, std::string* start,
                    std::string* end) {
  const std::string resolved = context.locations.ResolveRecordingPath(path, context.mode);
  if (!EndsInAvi(resolved)) return;

  clips::ClipProbe& probe = context.probe;
  // Released after every OpenClip, whatever it answered, also when it threw.
  ScopedClipRelease release(probe);
  const int count = probe.OpenClip(resolved);
  if (count == 0) {
    *end = *start;
    return;
  }
  // Any other count, -1 included, gives the clip the time of its name.
  const clips::ClipTime time = probe.GetClipTime();
  *start = clips::FormatTimeStamp(time.year, time.month, time.day, time.hour, time.minute,
                                  time.second, time.millisecond);
  *end = *start;
  if (*end == clips::kEmptyTimeStamp) return;  // no clip time: both stay empty
  if (count == 1) *end = clips::NextSecondStamp(context.platform, *start);
}

}  // namespace torvane::loading
