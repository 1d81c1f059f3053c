// The layout of a named mutex's object in the lock place: a header that
// says what the object is, then the process-shared pthread mutex itself.
#ifndef TORVANE_PLATFORM_POSIX_LOCK_OBJECT_H_
#define TORVANE_PLATFORM_POSIX_LOCK_OBJECT_H_

#include <pthread.h>

#include <cstdint>

namespace torvane::platform {

// The first word of every object ("TVMX" in memory) and the version of the
// layout below. A change of the layout takes a new version.
constexpr uint32_t kLockObjectMagic = 0x584d5654u;
constexpr uint32_t kLockObjectVersion = 2;

// The attributes that the library gives the mutex, recorded in the object.
constexpr uint32_t kLockProcessShared = 1u << 0;
constexpr uint32_t kLockRobust = 1u << 1;
constexpr uint32_t kLockRecursive = 1u << 2;
constexpr uint32_t kLockAttributes = kLockProcessShared | kLockRobust | kLockRecursive;

// Who owns the mutex: written by each owner after it takes the mutex and
// cleared before it gives it back, so that a waiter can tell whether the
// thread that the mutex's lock word names still exists. Thread and process
// ids are those of the owner's PID namespace, which is recorded with them:
// only a waiter of the same namespace can look them up. `sequence` is odd
// while the record is being written or cleared.
struct LockOwnerRecord {
  uint32_t sequence;
  uint32_t thread;   // 0 while nobody owns the mutex
  uint32_t process;  // the owner's process (thread group)
  uint32_t unused;
  uint64_t namespace_device;  // of /proc/self/ns/pid; both 0 when unknown
  uint64_t namespace_inode;
};

// An object is made whole under a name of its own and only then linked
// under the mutex's name, so every object found by name is complete; nothing
// writes it afterwards but the mutex calls. The file is exactly this size.
struct LockObject {
  uint32_t magic;
  uint32_t version;
  // sizeof(LockObject) as its maker saw it: a build with another
  // pthread_mutex_t (another word size, another C library) differs.
  uint32_t size;
  uint32_t attributes;
  LockOwnerRecord owner;
  pthread_mutex_t mutex;
};

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_LOCK_OBJECT_H_
