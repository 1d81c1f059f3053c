// The one translation of errno values into platform statuses.
#include <cerrno>

#include "platform/posix/internal.h"

namespace torvane::platform::posix {

Status StatusFromError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case ENXIO:
      return Status::kNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return Status::kAccessDenied;
    case ETXTBSY:
      // A running program opened for writing: Windows refuses it as a
      // sharing violation.
      return Status::kSharingViolation;
    case EINVAL:
      return Status::kInvalid;
    default:
      // 0 among them: a failure that left no errno.
      return Status::kIoError;
  }
}

Status StatusFromLastError() { return StatusFromError(errno); }

}  // namespace torvane::platform::posix
