// The Windows form of a host path, which the core and its callers use: the
// same path with every '/' made a '\'. For the POSIX backend, which hands
// out host paths (the executable's) in that form, and for the tool and the
// tests, which name host folders to the library on either build.
#ifndef TORVANE_PLATFORM_WINDOWS_PATH_H_
#define TORVANE_PLATFORM_WINDOWS_PATH_H_

#include <string>

namespace torvane::platform {

inline std::string ToWindowsPath(std::string host_path) {
  for (char& c : host_path) {
    if (c == '/') c = '\\';
  }
  return host_path;
}

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_WINDOWS_PATH_H_
