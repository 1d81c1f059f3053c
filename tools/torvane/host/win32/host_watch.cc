// The host services of following a database on Windows:
// ReadDirectoryChangesW, and the console's stop events.
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

#include "host/host_watch.h"
#include "host/host_watch_internal.h"

namespace torvane::tool {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct FolderEvents::Impl {
  // Starts the next read of the folder's changes into `buffer`.
  bool Arm();
  // Gives the folder and the event back: no events from here on.
  void Close();

  HANDLE folder_handle = nullptr;  // nullptr for no events
  HANDLE event = nullptr;
  OVERLAPPED overlapped = {};
  alignas(8) unsigned char buffer[16384];
};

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

bool FolderEvents::Impl::Arm() {
  overlapped = OVERLAPPED();
  overlapped.hEvent = event;
  ResetEvent(event);
  return ReadDirectoryChangesW(folder_handle, buffer, sizeof(buffer), FALSE, kWriteNotifications,
                               nullptr, &overlapped, nullptr) != 0;
}

void FolderEvents::Impl::Close() {
  if (event != nullptr) CloseHandle(event);
  CloseHandle(folder_handle);
  folder_handle = event = nullptr;
}

FolderEvents::FolderEvents(const std::string& folder) : impl_(std::make_unique<Impl>()) {
  if (folder.empty()) return;
  HANDLE handle = CreateFileA(
      folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  impl_->folder_handle = handle;
  impl_->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (impl_->event == nullptr || !impl_->Arm()) impl_->Close();
}

FolderEvents::~FolderEvents() {
  if (impl_->folder_handle == nullptr) return;
  CancelIo(impl_->folder_handle);
  DWORD ignored = 0;
  GetOverlappedResult(impl_->folder_handle, &impl_->overlapped, &ignored, TRUE);
  impl_->Close();
}

bool FolderEvents::active() const { return impl_->folder_handle != nullptr; }

bool FolderEvents::WaitReady(milliseconds timeout) {
  if (!active()) return false;
  return WaitForSingleObject(impl_->event, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

void FolderEvents::Take(WrittenFiles* seen) {
  if (!active() || WaitForSingleObject(impl_->event, 0) != WAIT_OBJECT_0) return;
  DWORD got = 0;
  if (!GetOverlappedResult(impl_->folder_handle, &impl_->overlapped, &got, FALSE) || got == 0) {
    seen->unnamed = true;  // more events than the buffer holds
  } else {
    for (DWORD at = 0;;) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(impl_->buffer + at);
      seen->names.insert(AsciiLower(NarrowName(info->FileName, info->FileNameLength)));
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
  if (!impl_->Arm()) {
    // The folder went away: polling carries on.
    seen->unnamed = true;
    impl_->Close();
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

}  // namespace torvane::tool
