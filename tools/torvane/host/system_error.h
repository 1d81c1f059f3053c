// Shared by the tool's host files: the words of the last failed system call.
#ifndef TORVANE_TOOLS_TORVANE_HOST_SYSTEM_ERROR_H_
#define TORVANE_TOOLS_TORVANE_HOST_SYSTEM_ERROR_H_

#include <string>

namespace torvane::tool {

// The words for the error that the last failed system call of this thread
// left, as PlatformErrorReason takes it; "" when it left none. Defined per
// system (host/posix, host/win32).
std::string SystemErrorReason();

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_HOST_SYSTEM_ERROR_H_
