// The host services of following a database as the recorder writes it:
// the write events of a folder's files (inotify on Linux,
// ReadDirectoryChangesW on Windows), what a write leaves on a file, the
// user's request to stop (SIGINT, SIGTERM, SIGHUP; Ctrl+C and the console
// closing on Windows) and a closed output pipe; and whether standard error
// is a terminal.
#ifndef TORVANE_TOOLS_TORVANE_HOST_HOST_WATCH_H_
#define TORVANE_TOOLS_TORVANE_HOST_HOST_WATCH_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace torvane::tool {

bool StandardErrorIsTerminal();

// What only a write changes on a file: a reader's open, read and close
// leave all of it as it was.
struct FileMark {
  bool exists = false;
  uint64_t size = 0;
  int64_t written_ns = 0;  // time of the last write, ns since 1970 on the file system's clock
  uint64_t identity = 0;   // the file itself: inode and device, or the creation time

  bool operator==(const FileMark& other) const {
    return exists == other.exists && size == other.size && written_ns == other.written_ns &&
           identity == other.identity;
  }
  bool operator!=(const FileMark& other) const { return !(*this == other); }
};

// The mark of the file at `path` (exists false when there is none).
FileMark MarkOfFile(const std::string& path);
// The clock that file systems take their write times from, ns since 1970:
// a write after this moment carries this time or a later one.
int64_t FileClockNow();

// The files named by write events, their names in lower case; `unnamed`
// when some events were lost or named no file, so that any file may have
// been written.
struct WrittenFiles {
  std::set<std::string> names;
  bool unnamed = false;

  bool Names(const std::string& name) const;
  void Add(const WrittenFiles& other);
  // Takes `name` out of the names.
  void Forget(const std::string& name);
};

// The write events of one folder's files: a write, a creation, a deletion
// or a rename. Opening, reading and closing a file make none.
class FolderEvents {
 public:
  // No events at all for "" or where the host cannot give them.
  explicit FolderEvents(const std::string& folder);
  FolderEvents(const FolderEvents&) = delete;
  FolderEvents& operator=(const FolderEvents&) = delete;
  ~FolderEvents();

  bool active() const;
  // Moves the events that have come since the previous call into `seen`,
  // without waiting.
  void Take(WrittenFiles* seen);
  // Waits up to `timeout` for an event to be ready; false when none came.
  bool WaitReady(std::chrono::milliseconds timeout);

 private:
  // The system's handles of the notification, defined per system
  // (host/posix, host/win32).
  struct Impl;
  // ChangeWaiter waits on the events together with the stop signals.
  friend class ChangeWaiter;

  std::unique_ptr<Impl> impl_;
};

// Waits for the next look at a folder's files. One at a time: it owns the
// process's stop signals while it lives (a closed pipe then makes writes
// fail instead of ending the process) and gives them back when destroyed.
class ChangeWaiter {
 public:
  enum class Wake {
    kLook,          // a write event came, or the interval is up: look at the files
    kStopped,       // the user asked to stop
    kOutputClosed,  // nobody reads standard output any more
  };

  // `folder` holds the files followed; "" when the folder is not known.
  ChangeWaiter(const std::string& folder, std::chrono::milliseconds interval);
  ChangeWaiter(const ChangeWaiter&) = delete;
  ChangeWaiter& operator=(const ChangeWaiter&) = delete;
  ~ChangeWaiter();

  // Blocks until a write event (its files added to `seen`), until an
  // interval has passed since the previous look, or until a stop or a
  // closed output. The look every interval remains for the file systems
  // that send no events.
  Wake Wait(WrittenFiles* seen);
  // True once the user asked to stop.
  bool stopped() const;
  FolderEvents& events() { return events_; }

 private:
  // Waits up to `timeout` for an event; true for one. Sets `*wake` and
  // `*woken` for a stop or a closed output.
  bool WaitForEvent(std::chrono::milliseconds timeout, Wake* wake, bool* woken);

  std::chrono::milliseconds interval_;
  FolderEvents events_;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_HOST_HOST_WATCH_H_
