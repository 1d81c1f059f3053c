// The tool's host services on Windows.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <vfw.h>

#include <cerrno>
#include <cstring>

#include "host/host.h"
#include "host/system_error.h"

namespace torvane::tool {

namespace {

// The errno that the C library gives a Windows error code of a file call;
// 0 for none.
int ErrnoOfWindowsError(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

// Ends a failed call of the Windows API: its error becomes the errno that
// LastErrorReason words. Answers false.
bool FailWithLastError() {
  errno = ErrnoOfWindowsError(GetLastError());
  return false;
}

}  // namespace

std::string SystemErrorReason() {
  const int error = ErrnoOfWindowsError(GetLastError());
  return error == 0 ? std::string() : std::strerror(error);
}

const char kPathSeparator = '\\';

bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string NotAFileKind(const std::string& path) {
  return IsDirectory(path) ? "a folder" : std::string();
}

std::string AbsolutePath(const std::string& path) {
  char buffer[MAX_PATH * 4];
  DWORD length = GetFullPathNameA(path.c_str(), sizeof(buffer), buffer, nullptr);
  if (length == 0 || length >= sizeof(buffer)) return std::string();
  std::string result(buffer, length);
  // "C:\x\" and "C:\x" name one folder; keep the form without the separator
  // unless it is a drive's root.
  while (result.size() > 3 && (result.back() == '\\' || result.back() == '/')) result.pop_back();
  return result;
}

std::string FromWorkingFolder(const std::string& path) {
  const bool drive_rooted =
      path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  if (drive_rooted || path.rfind("\\\\", 0) == 0) return path;
  char buffer[MAX_PATH * 4];
  DWORD length = GetFullPathNameA(path.c_str(), sizeof(buffer), buffer, nullptr);
  if (length == 0 || length >= sizeof(buffer)) return std::string();
  return std::string(buffer, length);
}

bool MakeDirectory(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  const DWORD error = GetLastError();
  if (IsDirectory(path)) return true;
  SetLastError(error);
  return FailWithLastError();
}

bool CreateFileIfMissing(const std::string& path) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWithLastError();
  CloseHandle(handle);
  return true;
}

bool CutFile(const std::string& path, uint64_t length) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWithLastError();
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(length);
  const bool ok = SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
  if (!ok) FailWithLastError();
  CloseHandle(handle);
  return ok;
}

void PrepareStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

LocalTime CurrentLocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  LocalTime result;
  result.year = now.wYear;
  result.month = now.wMonth;
  result.day = now.wDay;
  result.hour = now.wHour;
  result.minute = now.wMinute;
  result.second = now.wSecond;
  return result;
}

AviLibraryScope::AviLibraryScope() { AVIFileInit(); }
AviLibraryScope::~AviLibraryScope() { AVIFileExit(); }

}  // namespace torvane::tool
