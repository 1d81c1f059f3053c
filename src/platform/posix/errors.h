// The one translation of errno values into platform statuses.
#ifndef TORVANE_PLATFORM_POSIX_ERRORS_H_
#define TORVANE_PLATFORM_POSIX_ERRORS_H_

#include "platform/platform.h"

namespace torvane::platform {

// The status that a failed call with errno `error` stands for. REQUIRES:
// error != 0.
Status StatusFromErrno(int error);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_ERRORS_H_
