// The host services of following a database as the recorder writes it:
// being told that a file changed (inotify on Linux; a polling interval on
// Windows and wherever inotify cannot be had), the user's request to stop
// (SIGINT, SIGTERM, SIGHUP; Ctrl+C and the console closing on Windows) and
// a closed output pipe; and whether standard error is a terminal.
#ifndef TORVANE_TOOLS_TORVANE_HOST_HOST_WATCH_H_
#define TORVANE_TOOLS_TORVANE_HOST_HOST_WATCH_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace torvane::tool {

bool StandardErrorIsTerminal();

// Waits for one of a folder's files to change. One at a time: it owns the
// process's stop signals while it lives (a closed pipe then makes writes
// fail instead of ending the process) and gives them back when destroyed.
class ChangeWaiter {
 public:
  enum class Wake {
    kChanged,       // a followed file may have changed: load it
    kStopped,       // the user asked to stop
    kOutputClosed,  // nobody reads standard output any more
  };

  // `folder` holds the files `names`; "" when the folder is not known, and
  // every wait then ends after `interval` as if a file had changed.
  ChangeWaiter(std::string folder, std::vector<std::string> names,
               std::chrono::milliseconds interval);
  ChangeWaiter(const ChangeWaiter&) = delete;
  ChangeWaiter& operator=(const ChangeWaiter&) = delete;
  ~ChangeWaiter();

  // Blocks until a followed file may have changed since the previous
  // kChanged (or since construction), or until a stop or a closed output.
  // Polling compares each file's size and time of last change every
  // interval; inotify wakes at once, and the polling check still runs every
  // interval for the file systems that send no events.
  Wake Wait();
  // True once the user asked to stop.
  bool stopped() const;
  // "inotify" or "polling".
  const char* method() const;

 private:
  struct FileState {
    bool exists = false;
    uint64_t size = 0;
    int64_t changed_ns = 0;  // time of last change, ns since 1970 on the host clock
  };
  struct Snapshot {
    std::vector<FileState> files;
    int64_t taken_ns = 0;
  };

  Snapshot Take() const;
  // True when a file differs from the snapshot, or was changed so shortly
  // before it was taken that a later change could carry the same time.
  bool Differs(const Snapshot& now) const;
  bool NamesFollowedFile(const std::string& name) const;
  // Waits up to `timeout` for an event; true for one that concerns a
  // followed file. Sets `*wake` for a stop or a closed output.
  bool WaitForEvent(std::chrono::milliseconds timeout, Wake* wake, bool* woken);

  std::string folder_;
  std::vector<std::string> names_;
  std::chrono::milliseconds interval_;
  Snapshot last_;
  int watch_fd_ = -1;  // inotify descriptor, -1 while polling
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_HOST_HOST_WATCH_H_
