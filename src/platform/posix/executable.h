// The path of the running program.
#ifndef TORVANE_PLATFORM_POSIX_EXECUTABLE_H_
#define TORVANE_PLATFORM_POSIX_EXECUTABLE_H_

#include <string>

namespace torvane::platform {

// The full path of the process's executable in Windows form ("/usr/bin/x"
// is "\usr\bin\x"); empty when it cannot be told.
std::string PosixExecutablePath();

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_EXECUTABLE_H_
