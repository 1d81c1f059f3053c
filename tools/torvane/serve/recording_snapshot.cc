/*
 * Finds a lane in one loaded recording and hands recordings from the loader to the request
 * threads. Set swaps the shared pointer and Get copies it, both under the mutex; a request's copy
 * keeps its snapshot alive after a later Set replaces it.
 */
#include "serve/recording_snapshot.h"

#include <utility>

namespace torvane::tool {

const LaneSnapshot* RecordingSnapshot::Lane(int32_t camera, int32_t sub_index,
                                            std::string* missing) const {
  auto found = cameras.find(camera);
  if (found == cameras.end()) {
    *missing = "camera " + std::to_string(camera) + " has no video database in " + folder;
    return nullptr;
  }
  for (const auto& lane : found->second.lanes) {
    if (lane->sub_index() == sub_index) return lane.get();
  }
  *missing = "camera " + std::to_string(camera) + " has no clips of sub-index " +
             std::to_string(sub_index);
  // The load's problem may be why the lane is absent, so the message carries it.
  if (!found->second.problem.empty()) *missing += ": " + found->second.problem;
  return nullptr;
}

std::shared_ptr<const RecordingSnapshot> SnapshotStore::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

void SnapshotStore::Set(std::shared_ptr<const RecordingSnapshot> snapshot) {
  std::lock_guard<std::mutex> lock(mutex_);
  current_ = std::move(snapshot);
}

}  // namespace torvane::tool
