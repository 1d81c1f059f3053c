/*
 * Gives the rest of the tool one set of path, file, clock and error functions for Windows and
 * POSIX. What the C library can do alone is written once at the top; the rest is defined twice,
 * and the #ifdef picks one set. File errors are passed on through errno: the Windows half
 * translates its own error codes into it, so LastErrorReason can word a failure on either system.
 * A caller has to ask for the reason straight after the failed call, before another call replaces
 * it.
 */
#include "host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <vfw.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace torvane::tool {

// Adds a separator only where one is needed: "a" and "a/" both give "a/b" on POSIX. A '/' is
// accepted at the end on Windows too, and an empty folder leaves the name relative.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  char last = folder.back();
  if (last == '/' || last == kPathSeparator) return folder + name;
  return folder + kPathSeparator + name;
}

namespace {

// The words for the error that the last failed system call of this thread
// left, as PlatformErrorReason takes it; "" when it left none.
std::string SystemErrorReason();

}  // namespace

std::string LastErrorReason() { return std::strerror(errno); }

// Most cases have fixed words, the same on both systems. Only kIoError falls through to the
// system's own last error, which must still be the one that caused it.
std::string PlatformErrorReason(platform::Status status) {
  switch (status) {
    case platform::Status::kOk:
      return "no error";
    case platform::Status::kNotFound:
      return "No such file or directory";
    case platform::Status::kAccessDenied:
    case platform::Status::kWriteRefused:
      return "Permission denied";
    case platform::Status::kSharingViolation:
      return "used by another program that shares it with nobody";
    case platform::Status::kInvalid:
      return "Invalid argument";
    case platform::Status::kIoError:
      break;
  }
  const std::string reason = SystemErrorReason();
  return reason.empty() ? "Input/output error" : reason;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty vector skips fwrite, as its data() may be null; the file is still created, with
  // length 0.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The last buffered bytes are written by fclose, so a full disk may show up only here.
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    // The reason is the write's, not the clean-up's.
    const int error = errno;
    RemoveFile(path);
    errno = error;
  }
  return ok;
}

// The goal is that the path is gone, so a file that was missing from the start counts as success.
bool RemoveFile(const std::string& path) {
  return std::remove(path.c_str()) == 0 || !PathExists(path);
}

#ifdef _WIN32

namespace {

// The errno that the C library gives a Windows error code of a file call;
// 0 for none.
int ErrnoOfWindowsError(DWORD error) {
  // Many codes share one errno; a sharing or lock violation, for instance, is worded like a denied
  // access. Unlisted codes become EIO, so an error never turns into 0.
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

std::string SystemErrorReason() {
  const int error = ErrnoOfWindowsError(GetLastError());
  return error == 0 ? std::string() : std::strerror(error);
}

}  // namespace

const char kPathSeparator = '\\';

// INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first test
// a missing path would pass for a folder.
bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string AbsolutePath(const std::string& path) {
  char buffer[MAX_PATH * 4];
  // When the buffer is too small the call returns the size it needs, which is why a length at or
  // above the buffer's size is a failure as well as 0.
  DWORD length = GetFullPathNameA(path.c_str(), sizeof(buffer), buffer, nullptr);
  if (length == 0 || length >= sizeof(buffer)) return std::string();
  std::string result(buffer, length);
  // "C:\x\" and "C:\x" name one folder; keep the form without the separator
  // unless it is a drive's root.
  while (result.size() > 3 && (result.back() == '\\' || result.back() == '/')) result.pop_back();
  return result;
}

bool MakeDirectory(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  // A folder that exists already is success. The error is kept and put back because IsDirectory
  // makes a system call that can replace it.
  const DWORD error = GetLastError();
  if (IsDirectory(path)) return true;
  SetLastError(error);
  return FailWithLastError();
}

bool CreateFileIfMissing(const std::string& path) {
  // OPEN_ALWAYS creates a missing file and opens an existing one without touching its contents;
  // the share flags let it succeed while others have the file open.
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
  // SetEndOfFile ends the file at the current position, so the pointer has to be moved first. A
  // length beyond the end makes the file longer.
  const bool ok = SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
  // Has to come before CloseHandle, which may change the last error.
  if (!ok) FailWithLastError();
  CloseHandle(handle);
  return ok;
}

void PrepareStandardStreams() {
  // In text mode the C runtime would turn each LF written into CRLF and alter what is read; binary
  // mode keeps the bytes as they are.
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

// The library counts these calls, so each scope's init needs the exit in the destructor.
AviLibraryScope::AviLibraryScope() { AVIFileInit(); }
AviLibraryScope::~AviLibraryScope() { AVIFileExit(); }

#else  // POSIX

namespace {

std::string SystemErrorReason() { return errno == 0 ? std::string() : std::strerror(errno); }

}  // namespace

const char kPathSeparator = '/';

bool IsDirectory(const std::string& path) {
  struct stat status;
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

std::string AbsolutePath(const std::string& path) {
  // With a null buffer realpath allocates the result, which is freed below. It fails for a path
  // that does not exist, and the answer is then empty.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  std::string result(resolved);
  std::free(resolved);
  return result;
}

bool MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  const int error = errno;
  if (IsDirectory(path)) return true;
  errno = error;
  return false;
}

bool CreateFileIfMissing(const std::string& path) {
  // Without O_TRUNC an existing file keeps its contents.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

bool CutFile(const std::string& path, uint64_t length) {
  return ::truncate(path.c_str(), static_cast<off_t>(length)) == 0;
}

void PrepareStandardStreams() {}

LocalTime CurrentLocalTime() {
  std::time_t now = std::time(nullptr);
  struct tm fields;
  LocalTime result;
  // If the time cannot be converted, the result keeps the default values of LocalTime.
  if (::localtime_r(&now, &fields) == nullptr) return result;
  // struct tm counts years from 1900 and months from 0, so 126 and 0 become 2026 and 1.
  result.year = fields.tm_year + 1900;
  result.month = fields.tm_mon + 1;
  result.day = fields.tm_mday;
  result.hour = fields.tm_hour;
  result.minute = fields.tm_min;
  result.second = fields.tm_sec;
  return result;
}

// Empty here, so that callers can declare the scope on both systems without an #ifdef of their
// own.
AviLibraryScope::AviLibraryScope() {}
AviLibraryScope::~AviLibraryScope() {}

#endif

}  // namespace torvane::tool
