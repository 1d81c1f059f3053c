// The server's one user of the library: loads every camera's video
// database through the exports, read-only, builds the recording's snapshot
// from the tables and publishes it with the clips that appeared and went
// since the load before. Runs on one thread; nothing else calls the
// library, and no database lock is held between loads.
#ifndef TORVANE_TOOLS_TORVANE_SERVE_RECORDING_LOADER_H_
#define TORVANE_TOOLS_TORVANE_SERVE_RECORDING_LOADER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/library_settings.h"
#include "serve/event_stream.h"
#include "serve/recording_snapshot.h"
#include "serve/served_files.h"

namespace torvane::tool {

struct LoaderSettings {
  DatabaseLocation location;
  uint16_t mode = 1;
  bool refresh = false;           // LoadDBNoReLoad rather than LoadDB
  int64_t max_clip = kNoMaxClip;  // kNoMaxClip: each lane's median spacing
};

class RecordingLoader {
 public:
  RecordingLoader(LoaderSettings settings, SnapshotStore* store, EventStream* events);

  // Loads the cameras whose database changed since the last call (every
  // camera the first time), then publishes a new snapshot and the events
  // when anything changed.
  void Load();

 private:
  struct CameraState {
    FileStamp file;
    int64_t looked_ns = 0;  // when `file` was taken
    CameraSnapshot snapshot;
  };

  bool NeedsLoad(int32_t camera, const FileStamp& now) const;
  // Loads one camera's database through the exports, with the tool's own
  // read of the file for its sub-indices and removed clips.
  CameraSnapshot LoadCamera(int32_t camera) const;

  LoaderSettings settings_;
  SnapshotStore* store_;
  EventStream* events_;
  std::map<int32_t, CameraState> cameras_;  // with a database file, or one loaded before
  uint64_t version_ = 0;
};

// The Server-Sent Events of one lane's clips that `before` held and `now`
// does not ("removed") and that `now` holds and `before` did not
// ("appeared"); either may be null for a lane that is not there.
void LaneEvents(int32_t camera, int32_t sub_index, const LaneSnapshot* before,
                const LaneSnapshot* now, std::vector<std::string>* events);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_SERVE_RECORDING_LOADER_H_
