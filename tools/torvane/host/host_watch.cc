#include "host/host_watch.h"

#include <algorithm>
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
#include <time.h>
#include <unistd.h>
#endif

namespace torvane::tool {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

volatile std::sig_atomic_t g_stop_requested = 0;

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// The library finds the files as Windows does, whatever their case.
bool WrittenFiles::Names(const std::string& name) const {
  return unnamed || names.count(AsciiLower(name)) != 0;
}

void WrittenFiles::Add(const WrittenFiles& other) {
  names.insert(other.names.begin(), other.names.end());
  unnamed = unnamed || other.unnamed;
}

void WrittenFiles::Forget(const std::string& name) { names.erase(AsciiLower(name)); }

bool ChangeWaiter::stopped() const { return g_stop_requested != 0; }

ChangeWaiter::Wake ChangeWaiter::Wait(WrittenFiles* seen) {
  auto deadline = steady_clock::now() + interval_;
  for (;;) {
    if (stopped()) return Wake::kStopped;
    auto now = steady_clock::now();
    if (now >= deadline) return Wake::kLook;
    Wake wake = Wake::kLook;
    bool woken = false;
    bool ready = WaitForEvent(
        std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1), &wake, &woken);
    if (woken) return wake;
    if (ready) {
      WrittenFiles taken;
      events_.Take(&taken);
      if (!taken.unnamed && taken.names.empty()) continue;  // events of other files
      seen->Add(taken);
      return Wake::kLook;
    }
  }
}

#ifdef _WIN32

namespace {

BOOL WINAPI OnConsoleEvent(DWORD /*type*/) {
  g_stop_requested = 1;
  return TRUE;
}

int64_t NsOfFileTime(const FILETIME& time) {
  // 100 ns units since 1601.
  constexpr uint64_t kTicksTo1970 = 116444736000000000ull;
  uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return static_cast<int64_t>(ticks - kTicksTo1970) * 100;
}

// The notifications of a write, of a change of size, and of a file
// created, deleted or renamed; never those of an open or a read.
constexpr DWORD kWriteNotifications =
    FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_FILE_NAME;

std::string NarrowName(const WCHAR* name, DWORD bytes) {
  int wide = static_cast<int>(bytes / sizeof(WCHAR));
  int length = WideCharToMultiByte(CP_ACP, 0, name, wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) WideCharToMultiByte(CP_ACP, 0, name, wide, &out[0], length, nullptr, nullptr);
  return out;
}

}  // namespace

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

FileMark MarkOfFile(const std::string& path) {
  FileMark mark;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    mark.exists = true;
    mark.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    mark.written_ns = NsOfFileTime(data.ftLastWriteTime);
    // A file made anew in the place of another has a time of its own.
    mark.identity = static_cast<uint64_t>(NsOfFileTime(data.ftCreationTime));
  }
  return mark;
}

int64_t FileClockNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return NsOfFileTime(now);
}

FolderEvents::FolderEvents(const std::string& folder) {
  if (folder.empty()) return;
  HANDLE handle = CreateFileA(
      folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  folder_handle_ = handle;
  event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  overlapped_ = new OVERLAPPED();
  if (event_ == nullptr || !Arm()) {
    if (event_ != nullptr) CloseHandle(event_);
    CloseHandle(handle);
    delete static_cast<OVERLAPPED*>(overlapped_);
    folder_handle_ = event_ = overlapped_ = nullptr;
  }
}

FolderEvents::~FolderEvents() {
  if (folder_handle_ == nullptr) return;
  auto* overlapped = static_cast<OVERLAPPED*>(overlapped_);
  CancelIo(folder_handle_);
  DWORD ignored = 0;
  GetOverlappedResult(folder_handle_, overlapped, &ignored, TRUE);
  CloseHandle(folder_handle_);
  CloseHandle(event_);
  delete overlapped;
}

bool FolderEvents::Arm() {
  auto* overlapped = static_cast<OVERLAPPED*>(overlapped_);
  *overlapped = OVERLAPPED();
  overlapped->hEvent = event_;
  ResetEvent(event_);
  return ReadDirectoryChangesW(folder_handle_, buffer_, sizeof(buffer_), FALSE, kWriteNotifications,
                               nullptr, overlapped, nullptr) != 0;
}

bool FolderEvents::active() const { return folder_handle_ != nullptr; }

bool FolderEvents::WaitReady(milliseconds timeout) {
  if (!active()) return false;
  return WaitForSingleObject(event_, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

void FolderEvents::Take(WrittenFiles* seen) {
  if (!active() || WaitForSingleObject(event_, 0) != WAIT_OBJECT_0) return;
  DWORD got = 0;
  if (!GetOverlappedResult(folder_handle_, static_cast<OVERLAPPED*>(overlapped_), &got, FALSE) ||
      got == 0) {
    seen->unnamed = true;  // more events than the buffer holds
  } else {
    for (DWORD at = 0;;) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer_ + at);
      seen->names.insert(AsciiLower(NarrowName(info->FileName, info->FileNameLength)));
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
  if (!Arm()) {
    // The folder went away: polling carries on.
    seen->unnamed = true;
    CloseHandle(folder_handle_);
    CloseHandle(event_);
    delete static_cast<OVERLAPPED*>(overlapped_);
    folder_handle_ = event_ = overlapped_ = nullptr;
  }
}

ChangeWaiter::ChangeWaiter(const std::string& folder, milliseconds interval)
    : interval_(interval), events_(folder) {
  g_stop_requested = 0;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

ChangeWaiter::~ChangeWaiter() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

bool ChangeWaiter::WaitForEvent(milliseconds timeout, Wake* wake, bool* woken) {
  // The wait runs in short slices so that Ctrl+C ends it at once.
  auto deadline = steady_clock::now() + timeout;
  for (auto now = steady_clock::now(); now < deadline; now = steady_clock::now()) {
    if (stopped()) {
      *wake = Wake::kStopped;
      *woken = true;
      return false;
    }
    milliseconds slice =
        std::min(milliseconds(50),
                 std::chrono::duration_cast<milliseconds>(deadline - now + milliseconds(1)));
    if (events_.active()) {
      if (events_.WaitReady(slice)) return true;
    } else {
      Sleep(static_cast<DWORD>(slice.count()));
    }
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

FolderEvents::FolderEvents(const std::string& folder) {
  if (folder.empty()) return;
  descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor_ >= 0 && ::inotify_add_watch(descriptor_, folder.c_str(), kWriteEvents) < 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

FolderEvents::~FolderEvents() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool FolderEvents::active() const { return descriptor_ >= 0; }

bool FolderEvents::WaitReady(milliseconds timeout) {
  if (!active()) return false;
  struct pollfd ready = {descriptor_, POLLIN, 0};
  return ::poll(&ready, 1, static_cast<int>(timeout.count())) > 0;
}

void FolderEvents::Take(WrittenFiles* seen) {
  if (!active()) return;
  bool watch_lost = false;
  alignas(struct inotify_event) char buffer[8192];
  for (;;) {
    ssize_t got = ::read(descriptor_, buffer, sizeof(buffer));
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
    ::close(descriptor_);
    descriptor_ = -1;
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
  fds[2] = {events_.descriptor(), POLLIN, 0};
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

#endif

}  // namespace torvane::tool
