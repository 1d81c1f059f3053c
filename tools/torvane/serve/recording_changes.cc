#include "serve/recording_changes.h"

#include "host/host_watch.h"

namespace torvane::tool {

RecordingChanges::RecordingChanges(const std::string& host_folder,
                                   std::chrono::milliseconds interval)
    : waiter_(std::make_unique<ChangeWaiter>(host_folder, interval)) {}

RecordingChanges::~RecordingChanges() = default;

bool RecordingChanges::WaitForChange() {
  // A closed standard output ends the server as a stop does: nothing is
  // left to tell its address to.
  WrittenFiles seen;
  return waiter_->Wait(&seen) == ChangeWaiter::Wake::kLook;
}

}  // namespace torvane::tool
