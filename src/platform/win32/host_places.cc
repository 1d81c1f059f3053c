// Where this host keeps what the backend's calls reach. On Windows a path is
// its own host path, mutex names are the machine's and drives are its own.
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/internal.h"

namespace torvane::platform::win32 {

std::string HostPathOf(const std::string& path) { return path; }

std::string ProfilePlace(const char* file_name, bool* found) {
  char buffer[MAX_PATH];
  const UINT length = ::GetWindowsDirectoryA(buffer, sizeof(buffer));
  std::string path = length == 0 || length >= sizeof(buffer) ? std::string("C:\\Windows")
                                                             : std::string(buffer, length);
  if (path.back() != '\\') path += '\\';
  path += file_name;
  *found = ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  return path;
}

std::string LockSharingProblem(const std::string& /*path*/) { return std::string(); }

Status MapDrive(char /*letter*/, const std::string& /*host_folder*/) { return Status::kInvalid; }

Status MapPathPrefixes(const std::vector<std::pair<std::string, std::string>>& /*maps*/) {
  return Status::kInvalid;
}

}  // namespace torvane::platform::win32
