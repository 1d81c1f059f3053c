#include "serve/recording_loader.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "clips/stamp.h"
#include "host/host.h"
#include "library/database_check.h"
#include "library/database_files.h"
#include "library/handed_out_tables.h"
#include "output/json_text.h"
#include "platform/platform.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

// A file changed this shortly before a look may change again within the
// same tick of a coarse file-system clock (two seconds on FAT).
constexpr int64_t kClockTickNs = 2000000000;
// More clips appearing and going in one lane at once than this are told as
// one reset of the lane.
constexpr size_t kMostLaneEvents = 1000;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string ClipEvent(const char* what, int32_t camera, int32_t sub_index, const LaneSnapshot& lane,
                      int32_t entry) {
  std::string data = "{\"event\":\"";
  data += what;
  data += "\",\"camera\":" + std::to_string(camera) + ",\"sub\":" + std::to_string(sub_index) +
          ",\"name\":";
  const std::string name = lane.Name(entry);
  AppendJsonString(name, &data);
  int64_t time = 0;
  std::string iso;
  data += ",\"start\":";
  if (clips::ParseStamp(name, &time) && clips::FormatIsoTime(time, &iso)) {
    AppendJsonString(iso, &data);
  } else {
    data += "null";
  }
  data += ",\"path\":";
  AppendJsonString(lane.Path(entry), &data);
  data += "}";
  return "event: clip\ndata: " + data + "\n\n";
}

using ClipKey = std::pair<uint32_t, std::string>;

std::vector<std::pair<ClipKey, int32_t>> SortedKeys(const LaneSnapshot* lane) {
  std::vector<std::pair<ClipKey, int32_t>> keys;
  if (lane == nullptr) return keys;
  std::vector<ClipKey> plain = lane->Keys();
  keys.reserve(plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    keys.emplace_back(std::move(plain[i]), static_cast<int32_t>(i));
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The entries of `a` whose keys `b` lacks, in table order.
std::vector<int32_t> Missing(const std::vector<std::pair<ClipKey, int32_t>>& a,
                             const std::vector<std::pair<ClipKey, int32_t>>& b) {
  std::vector<int32_t> entries;
  auto other = b.begin();
  for (const auto& [key, entry] : a) {
    while (other != b.end() && other->first < key) ++other;
    if (other == b.end() || key < other->first) entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// True when two loads of a camera draw the same: the same lanes, each
// with the same clips (the events tell of any other), the same extent and
// the same removed clips, and the same problem.
bool SameShape(const CameraSnapshot& a, const CameraSnapshot& b) {
  if (a.problem != b.problem || a.lanes.size() != b.lanes.size()) return false;
  for (size_t i = 0; i < a.lanes.size(); ++i) {
    const LaneSnapshot& x = *a.lanes[i];
    const LaneSnapshot& y = *b.lanes[i];
    if (x.sub_index() != y.sub_index() || x.size() != y.size() || x.removed() != y.removed() ||
        x.bars().size() != y.bars().size() || x.max_clip() != y.max_clip()) {
      return false;
    }
    if (!x.bars().empty() && (x.bars().front().start != y.bars().front().start ||
                              x.bars().back().end != y.bars().back().end)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void LaneEvents(int32_t camera, int32_t sub_index, const LaneSnapshot* before,
                const LaneSnapshot* now, std::vector<std::string>* events) {
  const auto had = SortedKeys(before);
  const auto has = SortedKeys(now);
  const std::vector<int32_t> gone = Missing(had, has);
  const std::vector<int32_t> come = Missing(has, had);
  if (gone.size() + come.size() > kMostLaneEvents) {
    // A lane changed wholesale (a database replaced, a camera new): one
    // event says so, and clients fetch it again.
    events->push_back("event: reset\ndata: {\"camera\":" + std::to_string(camera) +
                      ",\"sub\":" + std::to_string(sub_index) + "}\n\n");
    return;
  }
  for (int32_t entry : gone)
    events->push_back(ClipEvent("removed", camera, sub_index, *before, entry));
  for (int32_t entry : come)
    events->push_back(ClipEvent("appeared", camera, sub_index, *now, entry));
}

RecordingLoader::RecordingLoader(LoaderSettings settings, SnapshotStore* store, EventStream* events)
    : settings_(std::move(settings)), store_(store), events_(events) {}

bool RecordingLoader::NeedsLoad(int32_t camera, const FileStamp& now) const {
  auto known = cameras_.find(camera);
  if (known == cameras_.end()) return now.exists;
  const CameraState& state = known->second;
  if (!(state.file == now)) return true;
  // Unchanged by its size and time, unless the time was so close to the
  // last look that a later change could carry the same time.
  return now.exists && state.looked_ns - now.changed_ns < kClockTickNs;
}

CameraSnapshot RecordingLoader::LoadCamera(int32_t camera) const {
  CameraSnapshot loaded;
  const DatabaseFile file = DatabaseFileOf(settings_.mode, camera, 0, false);
  const DatabaseReport report =
      DiagnoseDatabase(platform::Platform::Default(), settings_.location.folder + file.name,
                       file.lock_name, Depth::kRecords, /*tell_waiting=*/false);
  if (report.verdict == Verdict::kMissing) return loaded;
  if (!report.scanned) {
    loaded.problem = PathForUser(report.path) + ": " + VerdictText(report) +
                     "; its removed clips are not marked";
  } else if (IsDamaged(report.verdict)) {
    loaded.problem = PathForUser(report.path) + ": damaged: " + VerdictText(report);
  }
  std::set<int32_t> subs(report.sub_indices.begin(), report.sub_indices.end());
  std::map<int32_t, std::vector<int64_t>> removed;
  for (const auto& [sub_index, stamp] : report.removed_clips) {
    subs.insert(sub_index);
    int64_t time = 0;
    if (clips::ParseStamp(stamp, &time)) removed[sub_index].push_back(time);
  }
  if (subs.empty()) subs.insert(0);
  for (int32_t sub : subs) {
    const int32_t index = camera - 1;
    const TorvaneBool answered =
        settings_.refresh ? LoadDBNoReLoad(index, sub, 1) : LoadDB(index, sub, 1);
    HandedOutTables tables;
    if (answered == 0 || !GetHandedOutTables(index, sub, &tables)) {
      loaded.problem = "the library did not load sub-index " + std::to_string(sub) + " of " +
                       PathForUser(report.path);
      continue;
    }
    loaded.lanes.push_back(std::make_shared<const LaneSnapshot>(
        camera, sub, tables, std::move(removed[sub]), settings_.max_clip));
    // The snapshot holds the lane now. Emptying the library's tables frees
    // them and leaves the slot unloaded, so that the next full load reads
    // the file again: the server keeps one copy of the clips, not two.
    RemoveDBArray(tables.names, tables.kinds, tables.starts, tables.ends, tables.offsets,
                  tables.paths, 0, 0);
  }
  return loaded;
}

void RecordingLoader::Load() {
  std::vector<std::string> events;
  bool changed = false;
  for (int32_t camera = 1; camera <= kCameraCount; ++camera) {
    const DatabaseFile file = DatabaseFileOf(settings_.mode, camera, 0, false);
    const int64_t now_ns = NowNs();
    const FileStamp stamp =
        StampOf(platform::Platform::Default().HostPath(settings_.location.folder + file.name));
    if (!NeedsLoad(camera, stamp)) continue;
    CameraSnapshot loaded = LoadCamera(camera);
    CameraState& state = cameras_[camera];
    // Every lane of either load: its clips gone and new.
    std::map<int32_t, std::pair<const LaneSnapshot*, const LaneSnapshot*>> lanes;
    for (const auto& lane : state.snapshot.lanes) lanes[lane->sub_index()].first = lane.get();
    for (const auto& lane : loaded.lanes) lanes[lane->sub_index()].second = lane.get();
    const size_t before = events.size();
    // The first load tells nobody: no client has seen anything yet.
    if (version_ != 0) {
      for (const auto& [sub, pair] : lanes) {
        LaneEvents(camera, sub, pair.first, pair.second, &events);
      }
    }
    changed = changed || events.size() != before || !SameShape(state.snapshot, loaded);
    state.file = stamp;
    state.looked_ns = now_ns;
    state.snapshot = std::move(loaded);
    if (!stamp.exists && state.snapshot.lanes.empty()) cameras_.erase(camera);
  }
  if (!changed && version_ != 0) return;  // every camera as it was
  auto snapshot = std::make_shared<RecordingSnapshot>();
  snapshot->version = ++version_;
  snapshot->folder = LookedIn(settings_.location);
  for (const auto& [camera, state] : cameras_) snapshot->cameras[camera] = state.snapshot;
  store_->Set(std::move(snapshot));
  if (version_ > 1) {
    events.push_back("event: loaded\ndata: {\"version\":" + std::to_string(version_) + "}\n\n");
  }
  events_->Publish(events);
#ifdef __GLIBC__
  // The copies a load makes on the way (the names of every clip, the old
  // snapshot) are freed in many small blocks; give their pages back.
  malloc_trim(0);
#endif
}

}  // namespace torvane::tool
