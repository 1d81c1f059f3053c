#include "dbfile/db_lock.h"

#include <utility>

namespace torvane::dbfile {

std::unique_ptr<DBLock> DBLock::Create(platform::Platform& platform, const std::string& name) {
  std::unique_ptr<platform::NamedMutex> mutex;
  if (platform.CreateNamedMutex(name, &mutex) != platform::Status::kOk || mutex == nullptr) {
    return nullptr;
  }
  return std::unique_ptr<DBLock>(new DBLock(std::move(mutex)));
}

DBLock::DBLock(std::unique_ptr<platform::NamedMutex> mutex) : mutex_(std::move(mutex)) {}

bool DBLock::Lock(uint32_t timeout_ms) {
  switch (mutex_->Wait(timeout_ms)) {
    case platform::WaitResult::kSignalled:
      return true;
    case platform::WaitResult::kAbandoned: {
      // The abandoned wait already gave this thread ownership. A second wait
      // confirms the mutex is usable; one release then leaves exactly one
      // level, as a plain signalled wait would.
      platform::WaitResult again = mutex_->Wait(timeout_ms);
      if (again == platform::WaitResult::kSignalled || again == platform::WaitResult::kAbandoned) {
        mutex_->Release();
        return true;
      }
      // A caller told "false" never unlocks, so the level the abandoned wait
      // gave must not stay with this thread: the recorder would wait forever.
      mutex_->Release();
      return false;
    }
    case platform::WaitResult::kTimedOut:
    case platform::WaitResult::kFailed:
      break;
  }
  return false;
}

bool DBLock::Unlock() { return mutex_->Release(); }

bool DBLock::Unlock(int32_t /*count*/, int32_t* /*previous_count*/) { return true; }

}  // namespace torvane::dbfile
