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
  // Follows the video databases of every camera in `host_folder` ("" when
  // the folder has no host form: then every `interval` counts as a
  // change) for database mode `mode`. Owns the stop signals (SIGINT,
  // SIGTERM; Ctrl+C on Windows) while it lives.
  RecordingChanges(const std::string& host_folder, uint16_t mode,
                   std::chrono::milliseconds interval);
  ~RecordingChanges();

  // Blocks until a database may have changed (true) or a stop was asked
  // for (false).
  bool WaitForChange();

 private:
  std::unique_ptr<ChangeWaiter> waiter_;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_SERVE_RECORDING_CHANGES_H_
