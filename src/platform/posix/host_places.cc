// Where this host keeps what the backend's calls reach: the host form of a
// path, the profile's file, whether another user's database locks are this
// process's, and the process's drive and prefix maps.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/internal.h"
#include "platform/posix/lock_place.h"
#include "platform/posix/path_map.h"
#include "platform/posix/paths.h"
#include "platform/posix/profile.h"

namespace torvane::platform::posix {

std::string HostPathOf(const std::string& path) {
  std::string host_path;
  if (!ResolveHostPath(path, &host_path)) return std::string();
  return host_path;
}

std::string ProfilePlace(const char* file_name, bool* found) {
  std::string path;
  *found = LocateProfile(file_name, &path);
  return path;
}

std::string LockSharingProblem(const std::string& path) {
  const std::string host_path = HostPathOf(path);
  struct stat info;
  if (host_path.empty() || ::stat(host_path.c_str(), &info) != 0) return std::string();
  if (info.st_uid == ::geteuid()) return std::string();
  const LockPlace place = CurrentLockPlace();
  if (!place.is_private) {
    ScopedFd folder;
    ObjectRules rules;
    std::string problem;
    if (OpenLockPlace(place, &folder, &rules, &problem) == Status::kOk && rules.group_shared) {
      return std::string();
    }
  }
  return "belongs to " + UserText(info.st_uid) + ", but the database locks of " +
         UserText(::geteuid()) + " are not shared with that user's (" + place.path +
         "): its recorder is not kept out while the file is read; a lock place shared by a "
         "group (" +
         kLockPlaceVariable + ") does that";
}

Status MapDrive(char letter, const std::string& host_folder) {
  return ::setenv(DriveVariable(letter).c_str(), host_folder.c_str(), 1) == 0
             ? Status::kOk
             : StatusFromLastError();
}

Status MapPathPrefixes(const std::vector<std::pair<std::string, std::string>>& maps) {
  // The maps given here come first; those of the environment stay behind
  // them.
  std::string value;
  for (const auto& [prefix, folder] : maps) {
    if (!value.empty()) value += kPathMapSeparator;
    value += prefix + "=" + folder;
  }
  const char* inherited = std::getenv(kPathMapVariable);
  if (inherited != nullptr && inherited[0] != '\0') {
    value += kPathMapSeparator;
    value += inherited;
  }
  return ::setenv(kPathMapVariable, value.c_str(), 1) == 0 ? Status::kOk : StatusFromLastError();
}

}  // namespace torvane::platform::posix
