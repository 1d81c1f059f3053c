#include "platform/posix/lock_place.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/posix/internal.h"

namespace torvane::platform {

namespace {

constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kOwnObjectMode = 0600;
constexpr mode_t kGroupObjectMode = 0660;

// The buffer size for the reentrant user and group look-ups.
size_t LookUpBufferSize() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  return size > 0 ? static_cast<size_t>(size) : 16384;
}

// "uid 1001 (mallory)": `label`, the id and, when the system knows one, its
// name.
template <typename Entry, typename Id>
std::string IdText(const char* label, Id id, int (*look_up)(Id, Entry*, char*, size_t, Entry**),
                   char* Entry::*name) {
  std::string text = std::string(label) + " " + std::to_string(id);
  std::vector<char> buffer(LookUpBufferSize());
  Entry entry;
  Entry* found = nullptr;
  if (look_up(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    text += std::string(" (") + found->*name + ")";
  }
  return text;
}

std::string GroupText(gid_t gid) { return IdText("gid", gid, &::getgrgid_r, &group::gr_name); }

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & kPermissionBits));
  return text;
}

const char* KindText(mode_t mode) {
  if (S_ISREG(mode)) return "a file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

// "a FIFO of uid 1001 (mallory), gid 1001, mode 0644".
std::string FoundText(const struct stat& info) {
  return std::string(KindText(info.st_mode)) + " of " + UserText(info.st_uid) + ", " +
         GroupText(info.st_gid) + ", mode " + ModeText(info.st_mode);
}

int OpenFolder(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string PlaceText(const LockPlace& place) {
  std::string text = "the lock place " + place.path;
  if (!place.is_private) text += std::string(" (") + kLockPlaceVariable + ")";
  return text;
}

// What a folder must be to serve as the place.
std::string FolderRule(const LockPlace& place) {
  const std::string user = UserText(::geteuid());
  return place.is_private
             ? "a folder of " + user + " with mode 0700"
             : "a folder of " + user + " or of root that only its owner and group may write to";
}

}  // namespace

std::string UserText(uid_t uid) { return IdText("uid", uid, &::getpwuid_r, &passwd::pw_name); }

LockPlace CurrentLockPlace() {
  const char* named = std::getenv(kLockPlaceVariable);
  if (named != nullptr && *named != '\0') {
    std::string path = named;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return {path, false};
  }
  // One folder for every process of the user, however it was started
  // (a service, a log-in session, su): the runtime folder of a session is
  // not, and a recorder and a client that chose differently would hold two
  // locks. Under /dev/shm another user can take the name first; that is
  // found and reported, and TORVANE_LOCK_DIR offers a place beyond reach.
  return {"/dev/shm/torvane-" + std::to_string(::geteuid()), true};
}

Status OpenLockPlace(const LockPlace& place, posix::ScopedFd* folder, ObjectRules* rules,
                     std::string* problem) {
  folder->Reset();
  if (place.path.empty() || place.path.front() != '/') {
    *problem = PlaceText(place) + " cannot be used: it must be an absolute path";
    return Status::kInvalid;
  }
  bool made = false;
  posix::ScopedFd fd(OpenFolder(place.path));
  if (!fd.valid() && errno == ENOENT && place.is_private) {
    if (::mkdir(place.path.c_str(), kPrivateFolderMode) == 0) {
      made = true;
    } else if (errno != EEXIST) {
      int error = errno;
      *problem = "cannot make " + PlaceText(place) + ": " + std::strerror(error);
      return posix::StatusFromError(error);
    }
    fd.Reset(OpenFolder(place.path));
  }
  if (!fd.valid()) {
    int error = errno;
    struct stat found;
    if ((error == ENOTDIR || error == ELOOP) && ::lstat(place.path.c_str(), &found) == 0) {
      *problem = PlaceText(place) + " cannot be used: found " + FoundText(found) + ", not " +
                 FolderRule(place);
      return Status::kAccessDenied;
    }
    *problem = "cannot open " + PlaceText(place) + ": " + std::strerror(error);
    return posix::StatusFromError(error);
  }
  const uid_t user = ::geteuid();
  struct stat info;
  // A folder made just now gets its mode whatever the umask; one found
  // keeps the mode it has and must pass as it is.
  if ((made && ::fchmod(fd.get(), kPrivateFolderMode) != 0) || ::fstat(fd.get(), &info) != 0) {
    int error = errno;
    *problem = "cannot use " + PlaceText(place) + ": " + std::strerror(error);
    return posix::StatusFromError(error);
  }
  const mode_t mode = info.st_mode & kPermissionBits;
  const bool usable = place.is_private
                          ? info.st_uid == user && mode == kPrivateFolderMode
                          : (info.st_uid == user || info.st_uid == 0) && (mode & S_IWOTH) == 0;
  if (!usable) {
    *problem = PlaceText(place) + " cannot be used: found " + FoundText(info) + ", not " +
               FolderRule(place);
    return Status::kAccessDenied;
  }
  rules->group_shared = !place.is_private && (mode & S_IWGRP) != 0;
  rules->group = info.st_gid;
  *folder = std::move(fd);
  return Status::kOk;
}

bool CheckLockObject(const ObjectRules& rules, const struct stat& info, const std::string& path,
                     std::string* problem) {
  const mode_t mode = info.st_mode & kPermissionBits;
  const bool usable =
      S_ISREG(info.st_mode) && mode == ObjectMode(rules) &&
      (rules.group_shared ? info.st_gid == rules.group : info.st_uid == ::geteuid());
  if (!usable && problem != nullptr) {
    *problem = "the lock object " + path + " cannot be used: found " + FoundText(info) +
               ", not a file of " +
               (rules.group_shared ? GroupText(rules.group) : UserText(::geteuid())) +
               " with mode " + ModeText(ObjectMode(rules));
  }
  return usable;
}

mode_t ObjectMode(const ObjectRules& rules) {
  return rules.group_shared ? kGroupObjectMode : kOwnObjectMode;
}

int ApplyObjectRules(const ObjectRules& rules, int fd) {
  if (::fchmod(fd, ObjectMode(rules)) != 0) return errno;
  if (rules.group_shared && ::fchown(fd, static_cast<uid_t>(-1), rules.group) != 0) return errno;
  return 0;
}

}  // namespace torvane::platform
