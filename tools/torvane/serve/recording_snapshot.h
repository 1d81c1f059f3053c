// The whole recording as the server answers from it: every lane's
// snapshot and what the last load of each camera could not do. A new one
// replaces the old after each load that changed anything; a request takes
// the current one once and answers from it alone, so that every answer
// comes from one consistent load.
#ifndef TORVANE_TOOLS_TORVANE_SERVE_RECORDING_SNAPSHOT_H_
#define TORVANE_TOOLS_TORVANE_SERVE_RECORDING_SNAPSHOT_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "serve/lane_snapshot.h"

namespace torvane::tool {

struct CameraSnapshot {
  std::vector<std::shared_ptr<const LaneSnapshot>> lanes;  // by sub-index
  // What the load could not do ("" when it delivered the file): a damaged
  // or unreadable database, a slot the library did not load.
  std::string problem;
};

struct RecordingSnapshot {
  uint64_t version = 0;                       // counts the loads that changed something
  std::string folder;                         // where the databases are, for messages
  std::map<int32_t, CameraSnapshot> cameras;  // the cameras with a video database

  // The lane, or null with `*missing` saying why it is not there.
  const LaneSnapshot* Lane(int32_t camera, int32_t sub_index, std::string* missing) const;
};

class SnapshotStore {
 public:
  std::shared_ptr<const RecordingSnapshot> Get() const;
  void Set(std::shared_ptr<const RecordingSnapshot> snapshot);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const RecordingSnapshot> current_ = std::make_shared<RecordingSnapshot>();
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_SERVE_RECORDING_SNAPSHOT_H_
