#include "recording_changes.h"

#include <vector>

#include "database_files.h"
#include "host_watch.h"

namespace torvane::tool {

RecordingChanges::RecordingChanges(const std::string& host_folder, uint16_t mode,
                                   std::chrono::milliseconds interval) {
  std::vector<std::string> names;
  for (int camera = 1; camera <= kCameraCount; ++camera) {
    names.push_back(DatabaseFileOf(mode, camera, 0, false).name);
  }
  waiter_ = std::make_unique<ChangeWaiter>(host_folder, names, interval);
}

RecordingChanges::~RecordingChanges() = default;

bool RecordingChanges::WaitForChange() {
  // A closed standard output ends the server as a stop does: nothing is
  // left to tell its address to.
  return waiter_->Wait() == ChangeWaiter::Wake::kChanged;
}

}  // namespace torvane::tool
