#include "platform/posix/named_mutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/posix/errors.h"
#include "platform/posix/scoped_fd.h"

namespace torvane::platform {

namespace {

// Windows refuses names of MAX_PATH characters or more.
constexpr size_t kMaxNameLength = 259;
// The readable part of a shared-memory name keeps at most this much of the
// mutex name; the hash tells longer names apart.
constexpr size_t kReadableNameLength = 64;
// Stored in SharedBlock::state once the mutex is initialised.
constexpr uint32_t kInitialised = 0x31584d54;

// The layout of a mutex's shared-memory object. A new object reads as
// zeros, so state is 0 until an opener has initialised the mutex.
struct SharedBlock {
  std::atomic<uint32_t> state;
  pthread_mutex_t mutex;
};
static_assert(std::atomic<uint32_t>::is_always_lock_free,
              "the state word is shared between processes");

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

SharedBlock* MapBlock(int fd) {
  void* address = ::mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE,
                         fd < 0 ? MAP_SHARED | MAP_ANONYMOUS : MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : static_cast<SharedBlock*>(address);
}

// Opens (creating it if need be) the object of `shm_name` and maps it,
// initialised.
Status OpenSharedBlock(const std::string& shm_name, SharedBlock** block) {
  ScopedFd fd(::shm_open(shm_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return StatusFromErrno(errno);
  // Every opener initialises under an exclusive flock of the object. The
  // kernel drops the flock of an opener that dies meanwhile, and the next
  // one finds the state still 0 and initialises it itself; nobody can have
  // used the mutex before the state was set, so that is safe.
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return StatusFromErrno(errno);
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return StatusFromErrno(errno);
  // Another user could have made an object of our name in the shared
  // folder to share our mutexes' memory; refuse it.
  if (info.st_uid != ::geteuid()) return Status::kAccessDenied;
  if (static_cast<uint64_t>(info.st_size) < sizeof(SharedBlock) &&
      ::ftruncate(fd.get(), sizeof(SharedBlock)) != 0) {
    return StatusFromErrno(errno);
  }
  SharedBlock* mapped = MapBlock(fd.get());
  if (mapped == nullptr) return StatusFromErrno(errno);
  // From here on the flock outlives the descriptor (see below); every way
  // out unmaps or unlocks.
  uint32_t state = mapped->state.load(std::memory_order_acquire);
  if (state != kInitialised) {
    int error = state == 0 ? InitialiseMutex(&mapped->mutex) : EINVAL;
    if (error != 0) {
      ::flock(fd.get(), LOCK_UN);
      ::munmap(mapped, sizeof(SharedBlock));
      return error == EINVAL ? Status::kInvalid : StatusFromErrno(error);
    }
    mapped->state.store(kInitialised, std::memory_order_release);
  }
  // Unlocked by hand: the mapping keeps the open file, and with it the
  // flock, alive after the descriptor is closed.
  ::flock(fd.get(), LOCK_UN);
  *block = mapped;
  return Status::kOk;
}

// The process's mappings of named mutexes, one per object. A mapping is
// never unmapped: a thread may own the mutex after its handles are closed
// (closing never releases), and the robust-mutex list that the kernel walks
// when the thread ends points into the mapping. One mapping per object also
// keeps every lock of one mutex at one address, as that list needs.
class MappingTable {
 public:
  Status Get(const std::string& shm_name, SharedBlock** block) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = blocks_.find(shm_name);
    if (found != blocks_.end()) {
      *block = found->second;
      return Status::kOk;
    }
    Status status = OpenSharedBlock(shm_name, block);
    if (status == Status::kOk) blocks_.emplace(shm_name, *block);
    return status;
  }

 private:
  std::mutex lock_;
  std::map<std::string, SharedBlock*> blocks_;
};

MappingTable& Mappings() {
  // Never destroyed: mutexes stay usable while static objects are torn down.
  static MappingTable* table = new MappingTable;
  return *table;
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

// The levels of each mutex that the calling thread owns. Ownership is per
// thread and only the owner's own waits and releases change it, so a thread
// can tell a release it may make from one that must fail without trying the
// unlock (which a thread checker would report as a foreign unlock). Counts
// die with their thread, as ownership of a mutex then passes as abandoned.
std::map<const SharedBlock*, uint32_t>& OwnedLevels() {
  thread_local std::map<const SharedBlock*, uint32_t> levels;
  return levels;
}

class PosixNamedMutex final : public NamedMutex {
 public:
  // `unnamed`: the block belongs to this handle alone and is freed with it.
  PosixNamedMutex(SharedBlock* block, bool unnamed) : block_(block), unnamed_(unnamed) {}

  ~PosixNamedMutex() override {
    // An unnamed mutex has no other handle, so no level held means no owner
    // and its block can go. One still owned stays mapped, for the reason
    // MappingTable gives.
    if (unnamed_ && levels_.load() == 0) {
      pthread_mutex_destroy(&block_->mutex);
      ::munmap(block_, sizeof(SharedBlock));
    }
  }

  WaitResult Wait(uint32_t timeout_ms) override {
    int result;
    if (timeout_ms == 0) {
      result = pthread_mutex_trylock(&block_->mutex);
    } else if (timeout_ms == kInfiniteWait) {
      result = pthread_mutex_lock(&block_->mutex);
    } else {
      result = TimedLock(&block_->mutex, timeout_ms);
    }
    switch (result) {
      case 0:
        // Without memory for the count the level could never be released:
        // give it back at once and report the wait as failed.
        if (!CountLevel(/*abandoned=*/false)) {
          pthread_mutex_unlock(&block_->mutex);
          return WaitResult::kFailed;
        }
        levels_.fetch_add(1);
        return WaitResult::kSignalled;
      case EOWNERDEAD:
        // The owner ended while holding it. The caller owns it once, as on
        // Windows; the levels of the dead owner are gone.
        if (pthread_mutex_consistent(&block_->mutex) != 0 || !CountLevel(/*abandoned=*/true)) {
          pthread_mutex_unlock(&block_->mutex);
          return WaitResult::kFailed;
        }
        levels_.store(1);
        return WaitResult::kAbandoned;
      case EBUSY:
      case ETIMEDOUT:
        return WaitResult::kTimedOut;
      default:
        return WaitResult::kFailed;
    }
  }

  // Records one more level of the calling thread (exactly one after an
  // abandoned wait); false when the count could not get memory.
  bool CountLevel(bool abandoned) noexcept {
    try {
      uint32_t& levels = OwnedLevels()[block_];
      levels = abandoned ? 1 : levels + 1;
      return true;
    } catch (...) {
      return false;
    }
  }

  bool Release() override {
    auto owned = OwnedLevels().find(block_);
    if (owned == OwnedLevels().end()) return false;
    // A robust mutex refuses an unlock by a thread that does not own it
    // (EPERM) and changes nothing then; the counts agree with it but for a
    // child after fork, which inherits them and owns nothing.
    if (pthread_mutex_unlock(&block_->mutex) != 0) {
      OwnedLevels().erase(owned);
      return false;
    }
    if (--owned->second == 0) OwnedLevels().erase(owned);
    levels_.fetch_sub(1);
    return true;
  }

 private:
  SharedBlock* block_;
  bool unnamed_;
  // Levels taken through this handle, kept for an unnamed mutex's cleanup.
  std::atomic<int64_t> levels_{0};
};

}  // namespace

std::string SharedMemoryNameForMutex(const std::string& name) {
  static const char kHex[] = "0123456789abcdef";
  // The user id is part of the name: the object is memory that every opener
  // may write, so it is shared only between processes of one user, the
  // nearest safe counterpart of the per-session names of Windows.
  std::string result = "/torvane-" + std::to_string(::geteuid()) + "-";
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

Status CreatePosixNamedMutex(const std::string& name, std::unique_ptr<NamedMutex>* mutex) {
  mutex->reset();
  if (name.size() > kMaxNameLength) return Status::kInvalid;
  if (name.empty()) {
    SharedBlock* block = MapBlock(-1);
    if (block == nullptr) return StatusFromErrno(errno);
    int error = InitialiseMutex(&block->mutex);
    if (error != 0) {
      ::munmap(block, sizeof(SharedBlock));
      return StatusFromErrno(error);
    }
    *mutex = std::make_unique<PosixNamedMutex>(block, true);
    return Status::kOk;
  }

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

  SharedBlock* block = nullptr;
  Status status = Mappings().Get(SharedMemoryNameForMutex(key), &block);
  if (status != Status::kOk) return status;
  *mutex = std::make_unique<PosixNamedMutex>(block, false);
  return Status::kOk;
}

}  // namespace torvane::platform
