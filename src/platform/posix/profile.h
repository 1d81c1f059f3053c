// Where the private-profile reads find their file, for the reads and for
// the tool, which says where it looked.
#ifndef TORVANE_PLATFORM_POSIX_PROFILE_H_
#define TORVANE_PLATFORM_POSIX_PROFILE_H_

#include <cstdint>
#include <string>

namespace torvane::platform::posix {

// Files larger than this are not read: the value is the default.
constexpr uint64_t kMaxProfileFileSize = 16u << 20;

// The host path of the profile file `file_name` as the reads find it: a bare
// name in the Windows directory, matched without regard to case (false, with
// *host_path the path looked for, when there is no such file); any other
// name as a Windows-form path (false when it has no host form).
bool LocateProfile(const char* file_name, std::string* host_path);

}  // namespace torvane::platform::posix

#endif  // TORVANE_PLATFORM_POSIX_PROFILE_H_
