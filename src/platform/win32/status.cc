// The one translation of Windows error codes into platform statuses.
#include "platform/win32/internal.h"

namespace torvane::platform::win32 {

Status StatusFromError(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      // A failed call that left no error behind still failed.
      return Status::kIoError;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:  // "file.txt\": no file can have that name
    case ERROR_BAD_NETPATH:   // an unreachable server
    case ERROR_BAD_NET_NAME:  // a share the server does not have
      return Status::kNotFound;
    case ERROR_ACCESS_DENIED:
      return Status::kAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return Status::kSharingViolation;
    default:
      return Status::kIoError;
  }
}

Status StatusFromLastError() { return StatusFromError(::GetLastError()); }

}  // namespace torvane::platform::win32
