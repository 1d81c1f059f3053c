// When to load the recording again: the one place where the server meets
// the change detection that watch uses, so that it can be swapped for
// another without touching the loader.
#ifndef TORVANE_TOOLS_TORVANE_SERVE_RECORDING_CHANGES_H_
#define TORVANE_TOOLS_TORVANE_SERVE_RECORDING_CHANGES_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace torvane::tool {

class ChangeWaiter;

class RecordingChanges {
 public:
  // Follows the files of `host_folder` ("" when the folder has no host
  // form): a write event in it, or every `interval`, is a time to look.
  // Owns the stop signals (SIGINT, SIGTERM; Ctrl+C on Windows) while it
  // lives.
  RecordingChanges(const std::string& host_folder, std::chrono::milliseconds interval);
  ~RecordingChanges();

  // Blocks until a database may have changed (true): the loader then looks
  // at which did. False when a stop was asked for.
  bool WaitForChange();

 private:
  std::unique_ptr<ChangeWaiter> waiter_;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_SERVE_RECORDING_CHANGES_H_
