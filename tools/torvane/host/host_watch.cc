#include "host/host_watch.h"

#include <csignal>
#include <cstdio>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace torvane::tool {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A file changed this shortly before a look may change again within the
// same tick of a coarse file-system clock (two seconds on FAT).
constexpr int64_t kClockTickNs = 2000000000;

volatile std::sig_atomic_t g_stop_requested = 0;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool ChangeWaiter::stopped() const { return g_stop_requested != 0; }

const char* ChangeWaiter::method() const { return watch_fd_ >= 0 ? "inotify" : "polling"; }

bool ChangeWaiter::NamesFollowedFile(const std::string& name) const {
  for (const std::string& followed : names_) {
    // The library finds the files as Windows does, whatever their case.
    if (SameNameIgnoringCase(name, followed)) return true;
  }
  return false;
}

bool ChangeWaiter::Differs(const Snapshot& now) const {
  for (size_t i = 0; i < now.files.size() && i < last_.files.size(); ++i) {
    const FileState& a = now.files[i];
    const FileState& b = last_.files[i];
    if (a.exists != b.exists || a.size != b.size || a.changed_ns != b.changed_ns) return true;
    if (b.exists && last_.taken_ns - b.changed_ns < kClockTickNs) return true;
  }
  return false;
}

ChangeWaiter::Wake ChangeWaiter::Wait() {
  auto deadline = steady_clock::now() + interval_;
  for (;;) {
    if (stopped()) return Wake::kStopped;
    auto now = steady_clock::now();
    if (now >= deadline) {
      Snapshot snapshot = Take();
      if (folder_.empty() || Differs(snapshot)) {
        last_ = std::move(snapshot);
        return Wake::kChanged;
      }
      deadline = steady_clock::now() + interval_;
      continue;
    }
    Wake wake = Wake::kChanged;
    bool woken = false;
    bool changed = WaitForEvent(
        std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1), &wake, &woken);
    if (woken) return wake;
    if (changed) {
      last_ = Take();
      return Wake::kChanged;
    }
  }
}

#ifdef _WIN32

namespace {

BOOL WINAPI OnConsoleEvent(DWORD /*type*/) {
  g_stop_requested = 1;
  return TRUE;
}

}  // namespace

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

ChangeWaiter::ChangeWaiter(std::string folder, std::vector<std::string> names,
                           milliseconds interval)
    : folder_(std::move(folder)), names_(std::move(names)), interval_(interval) {
  g_stop_requested = 0;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  last_ = Take();
}

ChangeWaiter::~ChangeWaiter() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

ChangeWaiter::Snapshot ChangeWaiter::Take() const {
  Snapshot snapshot;
  snapshot.taken_ns = NowNs();
  for (const std::string& name : names_) {
    FileState state;
    WIN32_FILE_ATTRIBUTE_DATA data;
    std::string path = folder_.empty() ? name : folder_ + "\\" + name;
    if (!folder_.empty() && GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
      state.exists = true;
      state.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
      // 100 ns units since 1601.
      uint64_t ticks = (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                       data.ftLastWriteTime.dwLowDateTime;
      constexpr uint64_t kTicksTo1970 = 116444736000000000ull;
      state.changed_ns = static_cast<int64_t>(ticks - kTicksTo1970) * 100;
    }
    snapshot.files.push_back(state);
  }
  return snapshot;
}

bool ChangeWaiter::WaitForEvent(milliseconds timeout, Wake* wake, bool* woken) {
  // Polling: the interval is slept in short slices so that Ctrl+C ends it
  // at once.
  auto deadline = steady_clock::now() + timeout;
  while (steady_clock::now() < deadline) {
    if (stopped()) {
      *wake = Wake::kStopped;
      *woken = true;
      return false;
    }
    Sleep(50);
  }
  return false;
}

#else  // POSIX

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

}  // namespace

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

ChangeWaiter::ChangeWaiter(std::string folder, std::vector<std::string> names,
                           milliseconds interval)
    : folder_(std::move(folder)), names_(std::move(names)), interval_(interval) {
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
  if (!folder_.empty()) {
    watch_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_fd_ >= 0 &&
        ::inotify_add_watch(watch_fd_, folder_.c_str(),
                            IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
      ::close(watch_fd_);
      watch_fd_ = -1;
    }
  }
  last_ = Take();
}

ChangeWaiter::~ChangeWaiter() {
  for (size_t i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &g_old_actions[i], nullptr);
  ::sigaction(SIGPIPE, &g_old_pipe_action, nullptr);
  if (watch_fd_ >= 0) ::close(watch_fd_);
  for (int& fd : g_stop_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

ChangeWaiter::Snapshot ChangeWaiter::Take() const {
  Snapshot snapshot;
  snapshot.taken_ns = NowNs();
  for (const std::string& name : names_) {
    FileState state;
    struct stat status;
    if (!folder_.empty() && ::stat((folder_ + "/" + name).c_str(), &status) == 0) {
      state.exists = true;
      state.size = static_cast<uint64_t>(status.st_size);
      state.changed_ns = int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec;
    }
    snapshot.files.push_back(state);
  }
  return snapshot;
}

bool ChangeWaiter::WaitForEvent(milliseconds timeout, Wake* wake, bool* woken) {
  struct pollfd fds[3];
  fds[0] = {g_stop_pipe[0], POLLIN, 0};
  // Standard output is polled for nothing but its errors: a pipe whose
  // reader is gone reports POLLERR.
  fds[1] = {STDOUT_FILENO, 0, 0};
  fds[2] = {watch_fd_, POLLIN, 0};
  nfds_t count = watch_fd_ >= 0 ? 3 : 2;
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
  if (count < 3 || (fds[2].revents & POLLIN) == 0) return false;
  bool changed = false;
  bool watch_lost = false;
  alignas(struct inotify_event) char buffer[8192];
  for (;;) {
    ssize_t got = ::read(watch_fd_, buffer, sizeof(buffer));
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) changed = true;
      if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) watch_lost = true;
      if (event->len > 0 && NamesFollowedFile(std::string(event->name))) changed = true;
    }
  }
  if (watch_lost) {
    // The folder itself went away or moved, and its watch with it: polling
    // carries on.
    ::close(watch_fd_);
    watch_fd_ = -1;
    changed = true;
  }
  return changed;
}

#endif

}  // namespace torvane::tool
