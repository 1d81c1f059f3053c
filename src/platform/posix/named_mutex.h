// Named mutexes shared between the processes of one user (or of one group,
// see lock_place.h): a process-shared, robust, recursive pthread mutex in a
// small file of the lock place, one file per mutex name.
#ifndef TORVANE_PLATFORM_POSIX_NAMED_MUTEX_H_
#define TORVANE_PLATFORM_POSIX_NAMED_MUTEX_H_

#include <memory>
#include <string>

#include "platform/platform.h"

namespace torvane::platform {

// Creates the mutex of that exact, case-sensitive name, or opens it when it
// exists. As on Windows, "Local\" + name is the bare name, any other
// backslash in the name gives kNotFound, a name of 260 characters or more
// gives kInvalid, and "" makes a new unnamed mutex every time. A lock place
// or an object that another user has taken gives kAccessDenied, a damaged
// object kInvalid, at once and without waiting for anything. On failure
// *mutex is null.
Status CreatePosixNamedMutex(const std::string& name, std::unique_ptr<NamedMutex>* mutex);

// Platform::NamedMutexProblem for this backend: why the calling thread's
// latest CreatePosixNamedMutex or named Wait could not use the mutex's lock
// place or object, or "" when it met no such fault. Each problem is written
// to the debugger output too.
std::string PosixNamedMutexProblem();

// The name, inside the lock place, of the object that stands for a mutex
// name (for tests and diagnosis): "<hash>-<sanitised name>".
std::string LockObjectNameForMutex(const std::string& name);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_NAMED_MUTEX_H_
