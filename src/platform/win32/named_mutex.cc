// Named mutexes: CreateMutexA, WaitForSingleObject, ReleaseMutex.
#include <new>
#include <utility>

#include "platform/win32/internal.h"

namespace torvane::platform::win32 {
namespace {

class Win32NamedMutex final : public NamedMutex {
 public:
  explicit Win32NamedMutex(ScopedHandle handle) : handle_(std::move(handle)) {}

  WaitResult Wait(uint32_t timeout_ms) override {
    switch (::WaitForSingleObject(handle_.get(), timeout_ms)) {
      case WAIT_OBJECT_0:
        return WaitResult::kSignalled;
      case WAIT_ABANDONED:
        return WaitResult::kAbandoned;
      case WAIT_TIMEOUT:
        return WaitResult::kTimedOut;
      default:
        return WaitResult::kFailed;
    }
  }

  bool Release() override { return ::ReleaseMutex(handle_.get()) != FALSE; }

 private:
  ScopedHandle handle_;  // closing it does not release ownership
};

}  // namespace

Status CreateNamedMutex(const std::string& name, std::unique_ptr<NamedMutex>* mutex) {
  mutex->reset();
  // Never owned at creation: a mutex that exists already would not be granted
  // anyway, and both cases must behave alike.
  ScopedHandle handle(::CreateMutexA(nullptr, FALSE, name.empty() ? nullptr : name.c_str()));
  if (!handle.is_valid()) return StatusFromLastError();
  mutex->reset(new (std::nothrow) Win32NamedMutex(std::move(handle)));
  return *mutex ? Status::kOk : Status::kIoError;
}

}  // namespace torvane::platform::win32
