// The lock place: the folder that holds the named-mutex objects of one user
// (or of the accounts of one group, which then share their database locks),
// and the rules that keep every other user out of it and out of its objects.
#ifndef TORVANE_PLATFORM_POSIX_LOCK_PLACE_H_
#define TORVANE_PLATFORM_POSIX_LOCK_PLACE_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace torvane::platform {

// Names a lock place in place of the user's private one.
constexpr char kLockPlaceVariable[] = "TORVANE_LOCK_DIR";

struct LockPlace {
  std::string path;  // host path of the folder, without a trailing '/'
  bool is_private;   // the user's own folder, made when it is missing
};

// The place of the mutexes made now: the folder that TORVANE_LOCK_DIR names
// when it is set and not empty, else the user's private folder
// /dev/shm/torvane-<effective uid>.
LockPlace CurrentLockPlace();

// "uid 1001 (mallory)", or "uid 1001" for an id without a name.
std::string UserText(uid_t uid);

// What every object of an open place must be.
struct ObjectRules {
  // A place shared with its folder's group: objects of that group, mode
  // 0660. Otherwise objects of the user's own, mode 0600.
  bool group_shared = false;
  gid_t group = 0;
};

// Opens the folder of `place` without following a link (making the private
// one, mode 0700, when it is missing) and checks its owner and mode: the
// private folder belongs to the user and has mode 0700; a named one belongs
// to the user or to root and nobody but its owner and group may write to
// it, and it is shared with its group when the group may write to it. On failure *problem says
// what was found there: the path, the kind of object, its owner and mode.
Status OpenLockPlace(const LockPlace& place, posix::ScopedFd* folder, ObjectRules* rules,
                     std::string* problem);

// True when `info`, of the object at `path`, is an object of the place's
// users: a regular file with the owner or group and the mode of `rules`.
// Otherwise *problem (when not null) says what was found instead.
bool CheckLockObject(const ObjectRules& rules, const struct stat& info, const std::string& path,
                     std::string* problem);

// The mode that new objects of the place are made with.
mode_t ObjectMode(const ObjectRules& rules);

// Gives the new object open as `fd` the mode and group of `rules`, whatever
// the umask and the maker's group. Answers 0 or the errno of the failure.
int ApplyObjectRules(const ObjectRules& rules, int fd);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_LOCK_PLACE_H_
