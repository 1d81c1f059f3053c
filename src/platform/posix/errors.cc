#include "platform/posix/errors.h"

#include <cerrno>

namespace torvane::platform {

Status StatusFromErrno(int error) {
  switch (error) {
    case 0:
      return Status::kOk;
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
      return Status::kIoError;
  }
}

}  // namespace torvane::platform
