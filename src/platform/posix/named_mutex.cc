// Named mutexes shared between the processes of one user (or of one group,
// see lock_place.h): a process-shared, robust, recursive pthread mutex in a
// small file of the lock place, one file per mutex name.
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/posix/internal.h"
#include "platform/posix/lock_object.h"
#include "platform/posix/lock_place.h"
#include "platform/posix/testing.h"

namespace torvane::platform::posix {

namespace {

// Windows refuses names of MAX_PATH characters or more.
constexpr size_t kMaxNameLength = 259;
// The readable part of an object name keeps at most this much of the mutex
// name; the hash tells longer names apart.
constexpr size_t kReadableNameLength = 64;
// How often an object that disappears between its making and its opening
// is made again before the wait gives up.
constexpr int kOpenAttempts = 8;

uint64_t HashName(const std::string& name) {
  uint64_t hash = 0xcbf29ce484222325u;  // 64-bit FNV-1a
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 0x100000001b3u;
  }
  return hash;
}

// Sets up `mutex` as a process-shared, robust, recursive mutex.
int InitialiseMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attributes;
  int error = pthread_mutexattr_init(&attributes);
  if (error != 0) return error;
  error = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  if (error == 0) error = pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  if (error == 0) error = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  if (error == 0) error = pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  return error;
}

// The kind word that glibc keeps in a mutex (its type, robustness and
// sharing) and that every lock and unlock goes by: a wrong one makes a
// recursive wait deadlock, or a dead holder's mutex never come free.
int KindOf(const pthread_mutex_t& mutex) { return mutex.__data.__kind; }

// The kind word of a mutex that InitialiseMutex set up; -1 if none could be.
int ExpectedKind() {
  static const int kind = [] {
    pthread_mutex_t mutex;
    if (InitialiseMutex(&mutex) != 0) return -1;
    int result = KindOf(mutex);
    pthread_mutex_destroy(&mutex);
    return result;
  }();
  return kind;
}

// Fills a new block: the header, and the mutex. Answers 0 or an errno.
int FillBlock(LockObject* block) {
  block->magic = kLockObjectMagic;
  block->version = kLockObjectVersion;
  block->size = sizeof(LockObject);
  block->attributes = kLockAttributes;
  return InitialiseMutex(&block->mutex);
}

// What is wrong with a mapped block, or null when nothing is.
const char* DamageOf(const LockObject& block) {
  if (block.magic != kLockObjectMagic) return "its magic is wrong";
  if (block.version != kLockObjectVersion) return "its layout version is unknown";
  if (block.size != sizeof(LockObject)) return "its recorded size is wrong";
  if (block.attributes != kLockAttributes || KindOf(block.mutex) != ExpectedKind()) {
    return "its mutex attributes are wrong";
  }
  return nullptr;
}

LockObject* MapBlock(int fd) {
  void* address = ::mmap(nullptr, sizeof(LockObject), PROT_READ | PROT_WRITE,
                         fd < 0 ? MAP_SHARED | MAP_ANONYMOUS : MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : static_cast<LockObject*>(address);
}

// --- Problems.

// The calling thread's latest problem, for NamedMutexProblem. A plain
// array: a thread-local object with a destructor registers a thread-exit
// handler, which keeps the library loaded after dlclose.
thread_local char t_problem[1024];

void ClearProblem() { t_problem[0] = '\0'; }

void ReportProblem(const std::string& problem) {
  size_t length = std::min(problem.size(), sizeof(t_problem) - 1);
  std::memcpy(t_problem, problem.data(), length);
  t_problem[length] = '\0';
  DebugOutput(("Torvane lock: " + problem + "\n").c_str());
}

// --- The owner record.

// The calling thread as the owner record names it.
LockOwnerRecord CallerAsOwner() {
  // A thread's process and PID namespace change only across a fork, which
  // gives the thread another id: each thread keeps its answer for its id, so
  // that an acquisition asks /proc once per thread, not every time. A plain
  // struct, for the reason t_problem gives.
  thread_local LockOwnerRecord known = {};
  const uint32_t thread = static_cast<uint32_t>(::syscall(SYS_gettid));
  if (known.thread == thread) return known;
  LockOwnerRecord owner = {};
  owner.thread = thread;
  owner.process = static_cast<uint32_t>(::getpid());
  struct stat info;
  if (::stat("/proc/self/ns/pid", &info) == 0) {
    owner.namespace_device = info.st_dev;
    owner.namespace_inode = info.st_ino;
  }
  known = owner;
  return owner;
}

// Writes the record as a sequence lock: odd while it changes, even again
// when it is whole, whatever a writer that died halfway left.
void WriteOwnerRecord(LockOwnerRecord* record, const LockOwnerRecord& owner) {
  const uint32_t before = __atomic_load_n(&record->sequence, __ATOMIC_RELAXED);
  const uint32_t writing = before + 1 + (before & 1);
  __atomic_store_n(&record->sequence, writing, __ATOMIC_RELAXED);
  __atomic_thread_fence(__ATOMIC_RELEASE);
  __atomic_store_n(&record->thread, owner.thread, __ATOMIC_RELAXED);
  __atomic_store_n(&record->process, owner.process, __ATOMIC_RELAXED);
  __atomic_store_n(&record->namespace_device, owner.namespace_device, __ATOMIC_RELAXED);
  __atomic_store_n(&record->namespace_inode, owner.namespace_inode, __ATOMIC_RELAXED);
  __atomic_store_n(&record->sequence, writing + 1, __ATOMIC_RELEASE);
}

// A whole copy of the record, or false while it is being changed.
bool ReadOwnerRecord(const LockOwnerRecord& record, LockOwnerRecord* copy) {
  const uint32_t before = __atomic_load_n(&record.sequence, __ATOMIC_ACQUIRE);
  copy->thread = __atomic_load_n(&record.thread, __ATOMIC_RELAXED);
  copy->process = __atomic_load_n(&record.process, __ATOMIC_RELAXED);
  copy->namespace_device = __atomic_load_n(&record.namespace_device, __ATOMIC_RELAXED);
  copy->namespace_inode = __atomic_load_n(&record.namespace_inode, __ATOMIC_RELAXED);
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  copy->sequence = before;
  return (before & 1) == 0 && __atomic_load_n(&record.sequence, __ATOMIC_RELAXED) == before;
}

// The mutex's lock word: the owner's thread id and the kernel's marks.
int* LockWord(LockObject* block) { return &block->mutex.__data.__lock; }

// When the lock word names a thread that no longer exists and the kernel
// did not mark the mutex as its owner's death does (a crash between the
// kernel's robust-list handling and a later reuse, or a damaged object),
// marks it so that the next wait takes it over as abandoned. Only where the
// caller can know: the owner record must name the same thread as the word,
// in the caller's own PID namespace, since a thread id means another thread
// in another namespace. Neither the word nor the record may change while
// this looks, so an owner that is just unlocking is never taken for dead.
bool MarkVanishedOwner(LockObject* block) {
  int word = __atomic_load_n(LockWord(block), __ATOMIC_ACQUIRE);
  const uint32_t thread = static_cast<uint32_t>(word) & FUTEX_TID_MASK;
  if (thread == 0 || (word & FUTEX_OWNER_DIED) != 0) return false;
  LockOwnerRecord recorded;
  if (!ReadOwnerRecord(block->owner, &recorded) || recorded.thread != thread) return false;
  const LockOwnerRecord caller = CallerAsOwner();
  if (caller.namespace_inode == 0 || recorded.namespace_inode != caller.namespace_inode ||
      recorded.namespace_device != caller.namespace_device) {
    return false;
  }
  // Signal 0 only looks: ESRCH says that no such thread is in that process.
  if (::syscall(SYS_tgkill, recorded.process, recorded.thread, 0) == 0 || errno != ESRCH) {
    return false;
  }
  LockOwnerRecord again;
  if (!ReadOwnerRecord(block->owner, &again) || again.sequence != recorded.sequence) return false;
  return __atomic_compare_exchange_n(LockWord(block), &word, word | FUTEX_OWNER_DIED, false,
                                     __ATOMIC_ACQ_REL, __ATOMIC_RELAXED);
}

// --- Ownership.

// Stands for the calling thread in ownership records: never 0, and never
// given to another thread of the process, so a record of a thread that has
// ended matches no other. A plain integer, for the reason t_problem gives.
uint64_t CallingThread() {
  static std::atomic<uint64_t> last{0};
  thread_local uint64_t serial = 0;
  if (serial == 0) serial = last.fetch_add(1, std::memory_order_relaxed) + 1;
  return serial;
}

// One mapping of one object, with this process's record of who owns its
// mutex. A mapping is never unmapped: a thread may own the mutex after its
// handles are closed (closing never releases), and the robust-mutex list
// that the kernel walks when the thread ends points into the mapping. One
// mapping per object also keeps every lock of one mutex at one address, as
// that list needs.
struct Mapping {
  LockObject* block = nullptr;
  dev_t device = 0;
  ino_t inode = 0;
  // The owning thread of this process and the levels it holds, written by
  // the owner only. Ownership is per thread and only the owner's own waits
  // and releases change it, so a thread can tell a release it may make from
  // one that must fail without trying the unlock (which a thread checker
  // would report as a foreign unlock). The process id tells a child after
  // fork, which inherits the record but owns nothing, from its parent.
  std::atomic<uint64_t> owner{0};
  std::atomic<pid_t> owner_process{0};
  std::atomic<uint32_t> levels{0};
};

bool OwnedByCaller(const Mapping& mapping) {
  return mapping.owner.load() == CallingThread() && mapping.owner_process.load() == ::getpid();
}

void TakeOwnership(Mapping& mapping) {
  mapping.owner_process.store(::getpid());
  mapping.owner.store(CallingThread());
  mapping.levels.store(1);
}

void DropOwnership(Mapping& mapping) {
  mapping.owner.store(0);
  mapping.owner_process.store(0);
  mapping.levels.store(0);
}

int64_t NowNs(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// pthread_mutex_lock with a time-out. pthread_mutex_timedlock takes a
// wall-clock deadline (its monotonic sibling is unknown to thread checkers),
// so the wait is measured on the monotonic clock and renewed when a step of
// the wall clock ends it early; a step back can make it longer.
int TimedLock(pthread_mutex_t* mutex, uint32_t timeout_ms) {
  const int64_t end = NowNs(CLOCK_MONOTONIC) + static_cast<int64_t>(timeout_ms) * 1000000;
  for (;;) {
    int64_t remaining = end - NowNs(CLOCK_MONOTONIC);
    if (remaining <= 0) return ETIMEDOUT;
    int64_t deadline_ns = NowNs(CLOCK_REALTIME) + remaining;
    struct timespec deadline;
    deadline.tv_sec = static_cast<time_t>(deadline_ns / 1000000000);
    deadline.tv_nsec = static_cast<long>(deadline_ns % 1000000000);
    int result = pthread_mutex_timedlock(mutex, &deadline);
    if (result != ETIMEDOUT) return result;
  }
}

// pthread_mutex_lock with a time-out (none for kInfiniteWait). A mutex
// whose lock word names an owner that is gone, without the mark the kernel
// leaves, is marked first, so that the try hands it over as abandoned; the
// lock calls that may hand over an abandoned mutex are the ones that thread
// checkers see do so.
int LockWatchingTheOwner(LockObject* block, uint32_t timeout_ms) {
  pthread_mutex_t* mutex = &block->mutex;
  int result = pthread_mutex_trylock(mutex);
  if (result != EBUSY) return result;
  if (MarkVanishedOwner(block)) {
    result = pthread_mutex_trylock(mutex);
    if (result != EBUSY) return result;
  }
  if (timeout_ms == 0) return EBUSY;
  if (timeout_ms == kInfiniteWait) return pthread_mutex_lock(mutex);
  return TimedLock(mutex, timeout_ms);
}

// One wait on one mapping's mutex; on success the calling thread owns one
// more level (exactly one after an abandoned wait).
WaitResult Acquire(Mapping& mapping, uint32_t timeout_ms) {
  pthread_mutex_t* mutex = &mapping.block->mutex;
  switch (LockWatchingTheOwner(mapping.block, timeout_ms)) {
    case 0:
      if (OwnedByCaller(mapping)) {
        mapping.levels.fetch_add(1);
      } else {
        TakeOwnership(mapping);
        WriteOwnerRecord(&mapping.block->owner, CallerAsOwner());
      }
      return WaitResult::kSignalled;
    case EOWNERDEAD:
      // The owner ended while holding it. The caller owns it once, as on
      // Windows; the levels of the dead owner are gone.
      if (pthread_mutex_consistent(mutex) != 0) {
        pthread_mutex_unlock(mutex);
        return WaitResult::kFailed;
      }
      TakeOwnership(mapping);
      WriteOwnerRecord(&mapping.block->owner, CallerAsOwner());
      return WaitResult::kAbandoned;
    case EBUSY:
    case ETIMEDOUT:
      return WaitResult::kTimedOut;
    default:
      return WaitResult::kFailed;
  }
}

// Gives back one level the calling thread owns.
bool ReleaseLevel(Mapping& mapping) {
  const uint32_t levels = mapping.levels.load();
  // The record is cleared before the last unlock, after which another
  // thread may take the mutex and write its own.
  if (levels <= 1) {
    DropOwnership(mapping);
    WriteOwnerRecord(&mapping.block->owner, LockOwnerRecord{});
  }
  // A robust mutex refuses an unlock by a thread that does not own it
  // (EPERM) and changes nothing then; the record agrees with it but for a
  // child after fork.
  if (pthread_mutex_unlock(&mapping.block->mutex) != 0) {
    DropOwnership(mapping);
    return false;
  }
  if (levels > 1) mapping.levels.store(levels - 1);
  return true;
}

// --- Objects by name.

// One mutex name of one lock place, and the objects it has stood for.
struct NameEntry {
  LockPlace place;
  std::string object_name;
  std::string path;   // place.path + "/" + object_name
  ObjectRules rules;  // the place's, as last opened
  Mapping* current = nullptr;
  std::vector<Mapping*> used;  // every object the name has stood for here
};

// Makes the object `name` in the open place `folder`: whole under a name of
// its own, then linked under `name`. Another process that linked its object
// first wins; that is success too. With `replace`, the new object takes the
// place of the one under `name`.
Status MakeObject(int folder, const ObjectRules& rules, const std::string& name,
                  const std::string& path, bool replace, std::string* problem) {
  static std::atomic<uint32_t> counter{0};
  const std::string temporary =
      ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  ScopedFd fd(::openat(folder, temporary.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ObjectMode(rules)));
  int error = fd.valid() ? ApplyObjectRules(rules, fd.get()) : errno;
  if (error == 0 && ::ftruncate(fd.get(), sizeof(LockObject)) != 0) error = errno;
  if (error == 0) {
    LockObject* block = MapBlock(fd.get());
    error = block == nullptr ? errno : FillBlock(block);
    if (block != nullptr) ::munmap(block, sizeof(LockObject));
  }
  if (error == 0 && replace) {
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) error = errno;
  } else if (error == 0 && ::linkat(folder, temporary.c_str(), folder, name.c_str(), 0) != 0 &&
             errno != EEXIST) {
    error = errno;
  }
  if (fd.valid()) ::unlinkat(folder, temporary.c_str(), 0);
  if (error != 0) {
    *problem = "cannot make the lock object " + path + ": " + std::strerror(error);
    return StatusFromError(error);
  }
  return Status::kOk;
}

// The layout of version 1, which had no owner record.
struct EarlierLockObject {
  uint32_t magic;
  uint32_t version;
  uint32_t size;
  uint32_t attributes;
  pthread_mutex_t mutex;
};

// Replaces an object of the earlier layout that nobody holds by one of
// today's, while holding the earlier one's mutex: a program of the earlier
// version that opens the name afterwards, or whose next wait follows it,
// meets an object it does not know and fails, rather than taking a lock
// that the others no longer take. An earlier object that is held keeps the
// name from being used until it is given back. `*replaced` stays false for
// a file that is no object of the earlier layout.
Status ReplaceEarlierObject(int folder, const ObjectRules& rules, const std::string& name,
                            const std::string& path, int fd, bool* replaced, std::string* problem) {
  void* address =
      ::mmap(nullptr, sizeof(EarlierLockObject), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) return Status::kOk;
  auto* earlier = static_cast<EarlierLockObject*>(address);
  Status status = Status::kOk;
  if (earlier->magic == kLockObjectMagic && earlier->version == 1 &&
      earlier->size == sizeof(EarlierLockObject) && earlier->attributes == kLockAttributes &&
      KindOf(earlier->mutex) == ExpectedKind()) {
    int locked = pthread_mutex_trylock(&earlier->mutex);
    if (locked == EOWNERDEAD) {
      locked = pthread_mutex_consistent(&earlier->mutex);
      if (locked != 0) pthread_mutex_unlock(&earlier->mutex);
    }
    if (locked == 0) {
      status = MakeObject(folder, rules, name, path, true, problem);
      *replaced = status == Status::kOk;
      pthread_mutex_unlock(&earlier->mutex);
    } else {
      *problem = "the lock object " + path +
                 " is of the earlier layout and held by a program of an earlier version";
      status = Status::kAccessDenied;
    }
  }
  ::munmap(address, sizeof(EarlierLockObject));
  return status;
}

// Opens the object `name` of the open place, making it when it is missing,
// and checks it before anything can wait on it.
Status OpenObject(int folder, const ObjectRules& rules, const std::string& name,
                  const std::string& path, ScopedFd* object, struct stat* info,
                  std::string* problem) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    // O_NOFOLLOW: a link is never followed; O_NONBLOCK: a FIFO in its place
    // does not hold the open.
    ScopedFd fd(
        ::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
      int error = errno;
      if (error == ENOENT) {
        Status made = MakeObject(folder, rules, name, path, false, problem);
        if (made != Status::kOk) return made;
        continue;
      }
      // What stands there, when it can be told: a link, or an object of
      // another user's.
      if (::fstatat(folder, name.c_str(), info, AT_SYMLINK_NOFOLLOW) == 0 &&
          !CheckLockObject(rules, *info, path, problem)) {
        return Status::kAccessDenied;
      }
      *problem = "cannot open the lock object " + path + ": " + std::strerror(error);
      return StatusFromError(error);
    }
    if (::fstat(fd.get(), info) != 0) {
      int error = errno;
      *problem = "cannot open the lock object " + path + ": " + std::strerror(error);
      return StatusFromError(error);
    }
    if (!CheckLockObject(rules, *info, path, problem)) return Status::kAccessDenied;
    if (info->st_size == static_cast<off_t>(sizeof(EarlierLockObject))) {
      bool replaced = false;
      Status status = ReplaceEarlierObject(folder, rules, name, path, fd.get(), &replaced, problem);
      if (status != Status::kOk) return status;
      if (replaced) continue;
    }
    *object = std::move(fd);
    return Status::kOk;
  }
  *problem = "the lock object " + path + " disappears as soon as it is made";
  return Status::kIoError;
}

// The process's mutex names and mappings. Neither is ever freed, for the
// reason Mapping gives.
class MutexTable {
 public:
  // The entry of `object_name` in `place`, made if need be, standing for
  // the object that the name stands for now.
  Status Open(const LockPlace& place, const std::string& object_name, NameEntry** entry,
              std::string* problem) {
    std::lock_guard<std::mutex> hold(lock_);
    *entry = nullptr;
    const std::string path = place.path + "/" + object_name;
    NameEntry* found = nullptr;
    try {
      NameEntry*& slot = names_[path];
      if (slot == nullptr) slot = new NameEntry{place, object_name, path, {}, nullptr, {}};
      found = slot;
    } catch (...) {
      *problem = "no memory for the lock object " + path;
      return Status::kIoError;
    }
    Mapping* mapping = nullptr;
    Status status = FollowLocked(*found, &mapping, problem);
    if (status == Status::kOk) *entry = found;
    return status;
  }

  // The mapping that the entry's name stands for now: the one mapped last
  // when the name still names that object, else the one found or made under
  // the name today (after the object was removed or replaced).
  Status Follow(NameEntry& entry, Mapping** mapping, std::string* problem) {
    std::lock_guard<std::mutex> hold(lock_);
    return FollowLocked(entry, mapping, problem);
  }

  // True when the entry's name still stands for `mapping`'s object and the
  // object is still sound.
  bool StillNamed(const NameEntry& entry, const Mapping& mapping) {
    std::lock_guard<std::mutex> hold(lock_);
    return StillNamedLocked(entry, mapping);
  }

  // The object of the entry's name that the calling thread owns, or null.
  Mapping* HeldByCaller(const NameEntry& entry) {
    std::lock_guard<std::mutex> hold(lock_);
    for (Mapping* mapping : entry.used) {
      if (OwnedByCaller(*mapping)) return mapping;
    }
    return nullptr;
  }

 private:
  bool StillNamedLocked(const NameEntry& entry, const Mapping& mapping) {
    struct stat info;
    return ::lstat(entry.path.c_str(), &info) == 0 && info.st_dev == mapping.device &&
           info.st_ino == mapping.inode &&
           CheckLockObject(entry.rules, info, entry.path, nullptr) &&
           info.st_size == static_cast<off_t>(sizeof(LockObject)) &&
           DamageOf(*mapping.block) == nullptr;
  }

  Status FollowLocked(NameEntry& entry, Mapping** mapping, std::string* problem) {
    *mapping = nullptr;
    if (entry.current != nullptr && StillNamedLocked(entry, *entry.current)) {
      *mapping = entry.current;
      return Status::kOk;
    }
    ScopedFd folder;
    ObjectRules rules;
    Status status = OpenLockPlace(entry.place, &folder, &rules, problem);
    if (status != Status::kOk) return status;
    ScopedFd object;
    struct stat info;
    status =
        OpenObject(folder.get(), rules, entry.object_name, entry.path, &object, &info, problem);
    if (status != Status::kOk) return status;
    Mapping* found = nullptr;
    status = MapLocked(object.get(), info, entry.path, &found, problem);
    if (status != Status::kOk) return status;
    if (std::find(entry.used.begin(), entry.used.end(), found) == entry.used.end()) {
      try {
        entry.used.push_back(found);
      } catch (...) {
        *problem = "no memory for the lock object " + entry.path;
        return Status::kIoError;
      }
    }
    entry.rules = rules;
    entry.current = found;
    *mapping = found;
    return Status::kOk;
  }

  // The mapping of the checked object open as `fd`, mapped now if it is not
  // yet, when its content is sound.
  Status MapLocked(int fd, const struct stat& info, const std::string& path, Mapping** mapping,
                   std::string* problem) {
    // The size first: a mapping beyond the end of a shorter file faults.
    if (info.st_size != static_cast<off_t>(sizeof(LockObject))) {
      *problem = "the lock object " + path + " is damaged: it has " + std::to_string(info.st_size) +
                 " bytes, not " + std::to_string(sizeof(LockObject));
      return Status::kInvalid;
    }
    const auto key = std::make_pair(info.st_dev, info.st_ino);
    auto known = mappings_.find(key);
    if (known != mappings_.end()) {
      const char* damage = DamageOf(*known->second->block);
      if (damage != nullptr) {
        *problem = "the lock object " + path + " is damaged: " + damage;
        return Status::kInvalid;
      }
      *mapping = known->second;
      return Status::kOk;
    }
    LockObject* block = MapBlock(fd);
    if (block == nullptr) {
      int error = errno;
      *problem = "cannot map the lock object " + path + ": " + std::strerror(error);
      return StatusFromError(error);
    }
    const char* damage = DamageOf(*block);
    if (damage != nullptr) {
      ::munmap(block, sizeof(LockObject));
      *problem = "the lock object " + path + " is damaged: " + damage;
      return Status::kInvalid;
    }
    Mapping* made = nullptr;
    try {
      made = new Mapping;
      mappings_.emplace(key, made);
    } catch (...) {
      // Not yet used by anybody: it can go again.
      delete made;
      ::munmap(block, sizeof(LockObject));
      *problem = "no memory for the lock object " + path;
      return Status::kIoError;
    }
    made->block = block;
    made->device = info.st_dev;
    made->inode = info.st_ino;
    *mapping = made;
    return Status::kOk;
  }

  std::mutex lock_;
  std::map<std::string, NameEntry*> names_;  // by the object's path
  std::map<std::pair<dev_t, ino_t>, Mapping*> mappings_;
};

MutexTable& Table() {
  // Never destroyed: mutexes stay usable while static objects are torn down.
  static MutexTable* table = new MutexTable;
  return *table;
}

// The milliseconds left until `end` on the monotonic clock, rounded up.
uint32_t RemainingMs(int64_t end_ns) {
  int64_t remaining = end_ns - NowNs(CLOCK_MONOTONIC);
  if (remaining <= 0) return 0;
  return static_cast<uint32_t>(
      std::min<int64_t>((remaining + 999999) / 1000000, kInfiniteWait - 1));
}

class PosixNamedMutex final : public NamedMutex {
 public:
  explicit PosixNamedMutex(NameEntry* entry) : entry_(entry) {}
  // An unnamed mutex: its mapping belongs to this handle alone.
  explicit PosixNamedMutex(Mapping* unnamed) : unnamed_(unnamed) {}

  ~PosixNamedMutex() override {
    // An unnamed mutex has no other handle, so no level held means no owner
    // and its block can go. One still owned stays mapped, for the reason
    // Mapping gives.
    if (unnamed_ != nullptr && unnamed_->levels.load() == 0) {
      pthread_mutex_destroy(&unnamed_->block->mutex);
      ::munmap(unnamed_->block, sizeof(LockObject));
      delete unnamed_;
    }
  }

  WaitResult Wait(uint32_t timeout_ms) override {
    if (unnamed_ != nullptr) return Acquire(*unnamed_, timeout_ms);
    ClearProblem();
    MutexTable& table = Table();
    // A thread that owns the mutex takes it again on the object it holds,
    // whatever the name stands for by now.
    if (Mapping* held = table.HeldByCaller(*entry_)) return Acquire(*held, timeout_ms);
    const int64_t end = timeout_ms == kInfiniteWait
                            ? 0
                            : NowNs(CLOCK_MONOTONIC) + static_cast<int64_t>(timeout_ms) * 1000000;
    for (;;) {
      Mapping* mapping = nullptr;
      std::string problem;
      if (table.Follow(*entry_, &mapping, &problem) != Status::kOk) {
        ReportProblem(problem);
        return WaitResult::kFailed;
      }
      WaitResult result =
          Acquire(*mapping, timeout_ms == kInfiniteWait ? kInfiniteWait : RemainingMs(end));
      if (result != WaitResult::kSignalled && result != WaitResult::kAbandoned) return result;
      // The object was removed or replaced while this thread waited for it:
      // whoever opens the name now gets another object, so this one is given
      // back and the wait goes on with the object of the name.
      if (table.StillNamed(*entry_, *mapping)) return result;
      ReleaseLevel(*mapping);
    }
  }

  bool Release() override {
    Mapping* held = nullptr;
    if (unnamed_ != nullptr) {
      if (OwnedByCaller(*unnamed_)) held = unnamed_;
    } else {
      held = Table().HeldByCaller(*entry_);
    }
    return held != nullptr && ReleaseLevel(*held);
  }

 private:
  NameEntry* entry_ = nullptr;
  Mapping* unnamed_ = nullptr;
};

Status CreateUnnamedMutex(std::unique_ptr<NamedMutex>* mutex) {
  LockObject* block = MapBlock(-1);
  if (block == nullptr) return StatusFromLastError();
  int error = FillBlock(block);
  Mapping* mapping = error == 0 ? new (std::nothrow) Mapping : nullptr;
  if (mapping != nullptr) {
    mapping->block = block;
    mutex->reset(new (std::nothrow) PosixNamedMutex(mapping));
    if (*mutex != nullptr) return Status::kOk;
    delete mapping;
  }
  if (error == 0) pthread_mutex_destroy(&block->mutex);
  ::munmap(block, sizeof(LockObject));
  // 0 here is a failed allocation, which StatusFromError takes as an I/O error.
  return StatusFromError(error);
}

}  // namespace

std::string NamedMutexProblem() { return t_problem; }

std::string LockObjectNameForMutex(const std::string& name) {
  static const char kHex[] = "0123456789abcdef";
  std::string result;
  uint64_t hash = HashName(name);
  for (int shift = 60; shift >= 0; shift -= 4) result += kHex[(hash >> shift) & 0xf];
  result += '-';
  for (size_t i = 0; i < name.size() && i < kReadableNameLength; ++i) {
    char c = name[i];
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.';
    result += plain ? c : '_';
  }
  return result;
}

Status CreateNamedMutex(const std::string& name, std::unique_ptr<NamedMutex>* mutex) {
  mutex->reset();
  ClearProblem();
  if (name.size() > kMaxNameLength) return Status::kInvalid;
  if (name.empty()) return CreateUnnamedMutex(mutex);

  // "Local\" is the namespace a bare name lives in already; "Global\" names
  // one of its own. Any other backslash names a folder that does not exist.
  static const std::string kLocal = "Local\\";
  static const std::string kGlobal = "Global\\";
  std::string key = name;
  size_t prefix = 0;
  if (name.compare(0, kLocal.size(), kLocal) == 0) {
    key = name.substr(kLocal.size());
    prefix = kLocal.size();
  } else if (name.compare(0, kGlobal.size(), kGlobal) == 0) {
    prefix = kGlobal.size();
  }
  if (name.find('\\', prefix) != std::string::npos) return Status::kNotFound;

  NameEntry* entry = nullptr;
  std::string problem;
  Status status = Table().Open(CurrentLockPlace(), LockObjectNameForMutex(key), &entry, &problem);
  if (status != Status::kOk) {
    ReportProblem(problem);
    return status;
  }
  mutex->reset(new (std::nothrow) PosixNamedMutex(entry));
  return *mutex != nullptr ? Status::kOk : Status::kIoError;
}

}  // namespace torvane::platform::posix
