// The host services of following a database on POSIX systems: inotify,
// and the stop signals woken through a pipe.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "host/host_watch.h"
#include "host/host_watch_internal.h"

namespace torvane::tool {

using std::chrono::milliseconds;

struct FolderEvents::Impl {
  int descriptor = -1;  // the inotify instance, -1 for none
};

namespace {

int g_stop_pipe[2] = {-1, -1};

void OnStopSignal(int /*signal*/) {
  g_stop_requested = 1;
  if (g_stop_pipe[1] >= 0) {
    int saved = errno;
    ssize_t ignored = ::write(g_stop_pipe[1], "x", 1);
    (void)ignored;  // a full pipe has woken the waiter already
    errno = saved;
  }
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_old_actions[3];
struct sigaction g_old_pipe_action;

// Writes, creations, deletions and renames. Not IN_CLOSE_WRITE: closing a
// file opened for writing sends it without a byte written, as every load
// that may repair a header does.
constexpr uint32_t kWriteEvents =
    IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

FileMark MarkOfFile(const std::string& path) {
  FileMark mark;
  struct stat status;
  if (::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
    mark.exists = true;
    mark.size = static_cast<uint64_t>(status.st_size);
    mark.written_ns = int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec;
    mark.identity = (static_cast<uint64_t>(status.st_dev) << 40) ^ status.st_ino;
  }
  return mark;
}

int64_t FileClockNow() {
  // The kernel stamps writes with its coarse clock.
  struct timespec now;
#ifdef CLOCK_REALTIME_COARSE
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
  ::clock_gettime(CLOCK_REALTIME, &now);
#endif
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

FolderEvents::FolderEvents(const std::string& folder) : impl_(std::make_unique<Impl>()) {
  if (folder.empty()) return;
  int& descriptor = impl_->descriptor;
  descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor >= 0 && ::inotify_add_watch(descriptor, folder.c_str(), kWriteEvents) < 0) {
    ::close(descriptor);
    descriptor = -1;
  }
}

FolderEvents::~FolderEvents() {
  if (impl_->descriptor >= 0) ::close(impl_->descriptor);
}

bool FolderEvents::active() const { return impl_->descriptor >= 0; }

bool FolderEvents::WaitReady(milliseconds timeout) {
  if (!active()) return false;
  struct pollfd ready = {impl_->descriptor, POLLIN, 0};
  return ::poll(&ready, 1, static_cast<int>(timeout.count())) > 0;
}

void FolderEvents::Take(WrittenFiles* seen) {
  if (!active()) return;
  bool watch_lost = false;
  alignas(struct inotify_event) char buffer[8192];
  for (;;) {
    ssize_t got = ::read(impl_->descriptor, buffer, sizeof(buffer));
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) seen->unnamed = true;
      if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) watch_lost = true;
      if (event->len > 0) seen->names.insert(AsciiLower(std::string(event->name)));
    }
  }
  if (watch_lost) {
    // The folder itself went away or moved, and its watch with it: polling
    // carries on.
    ::close(impl_->descriptor);
    impl_->descriptor = -1;
    seen->unnamed = true;
  }
}

ChangeWaiter::ChangeWaiter(const std::string& folder, milliseconds interval)
    : interval_(interval), events_(folder) {
  g_stop_requested = 0;
  if (::pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_stop_pipe[0] = g_stop_pipe[1] = -1;
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked wait ends at once
  for (size_t i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &action, &g_old_actions[i]);
  // A reader that went away must show as a failed write, not end the
  // process: watch then ends as it does on a stop.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &g_old_pipe_action);
}

ChangeWaiter::~ChangeWaiter() {
  for (size_t i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &g_old_actions[i], nullptr);
  ::sigaction(SIGPIPE, &g_old_pipe_action, nullptr);
  for (int& fd : g_stop_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool ChangeWaiter::WaitForEvent(milliseconds timeout, Wake* wake, bool* woken) {
  struct pollfd fds[3];
  fds[0] = {g_stop_pipe[0], POLLIN, 0};
  // Standard output is polled for nothing but its errors: a pipe whose
  // reader is gone reports POLLERR.
  fds[1] = {STDOUT_FILENO, 0, 0};
  fds[2] = {events_.impl_->descriptor, POLLIN, 0};
  nfds_t count = events_.active() ? 3 : 2;
  int ready = ::poll(fds, count, static_cast<int>(timeout.count()));
  if (ready <= 0) return false;  // the time is up, or a signal came (checked by the caller)
  if (fds[0].revents != 0 || stopped()) {
    *wake = Wake::kStopped;
    *woken = true;
    return false;
  }
  if ((fds[1].revents & (POLLERR | POLLHUP)) != 0) {
    *wake = Wake::kOutputClosed;
    *woken = true;
    return false;
  }
  return count == 3 && (fds[2].revents & POLLIN) != 0;
}

}  // namespace torvane::tool
