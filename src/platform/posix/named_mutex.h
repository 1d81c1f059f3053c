// Named mutexes shared between the processes of one user: a process-shared,
// robust, recursive pthread mutex in a POSIX shared-memory object whose name
// is derived from the mutex name.
#ifndef TORVANE_PLATFORM_POSIX_NAMED_MUTEX_H_
#define TORVANE_PLATFORM_POSIX_NAMED_MUTEX_H_

#include <memory>
#include <string>

#include "platform/platform.h"

namespace torvane::platform {

// Creates the mutex of that exact, case-sensitive name, or opens it when it
// exists. As on Windows, "Local\" + name is the bare name, any other
// backslash in the name gives kNotFound, a name of 260 characters or more
// gives kInvalid, and "" makes a new unnamed mutex every time. On failure
// *mutex is null.
Status CreatePosixNamedMutex(const std::string& name, std::unique_ptr<NamedMutex>* mutex);

// The shared-memory object name that stands for a mutex name (for tests and
// diagnosis): "/torvane-<uid>-<hash>-<sanitised name>".
std::string SharedMemoryNameForMutex(const std::string& name);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_NAMED_MUTEX_H_
