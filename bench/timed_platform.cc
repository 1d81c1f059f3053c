#include "timed_platform.h"

#include <strings.h>
#include <chrono>
#include <cstring>
#include <utility>

namespace torvane::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Measures the outermost level only: a recursive take inside a hold is part
// of it.
class TimedMutex final : public platform::NamedMutex {
 public:
  TimedMutex(std::unique_ptr<platform::NamedMutex> target, std::shared_ptr<int64_t> held_ns)
      : target_(std::move(target)), held_ns_(std::move(held_ns)) {}

  platform::WaitResult Wait(uint32_t timeout_ms) override {
    const platform::WaitResult result = target_->Wait(timeout_ms);
    if (result == platform::WaitResult::kSignalled || result == platform::WaitResult::kAbandoned) {
      if (levels_++ == 0) since_ = Clock::now();
    }
    return result;
  }

  bool Release() override {
    if (!target_->Release()) return false;
    if (levels_ > 0 && --levels_ == 0) {
      *held_ns_ +=
          std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since_).count();
    }
    return true;
  }

 private:
  std::unique_ptr<platform::NamedMutex> target_;
  std::shared_ptr<int64_t> held_ns_;
  int levels_ = 0;
  Clock::time_point since_;
};

}  // namespace

TimedPlatform::TimedPlatform(platform::Platform& target, std::string dom)
    : PlatformWrapper(target), dom_(std::move(dom)), held_ns_(std::make_shared<int64_t>(0)) {}

uint32_t TimedPlatform::ReadProfileString(const char* section, const char* key,
                                          const char* default_value, char* buffer, uint32_t size,
                                          const char* file_name) {
  if (file_name == nullptr || section == nullptr || key == nullptr ||
      ::strcasecmp(file_name, "VokMulti.INI") != 0 || ::strcasecmp(section, "General") != 0 ||
      ::strcasecmp(key, "DOM") != 0) {
    return PlatformWrapper::ReadProfileString(section, key, default_value, buffer, size, file_name);
  }
  if (size == 0) return 0;
  const uint32_t count = dom_.size() < size - 1 ? static_cast<uint32_t>(dom_.size()) : size - 1;
  std::memcpy(buffer, dom_.data(), count);
  buffer[count] = '\0';
  return count;
}

platform::Status TimedPlatform::CreateNamedMutex(const std::string& name,
                                                 std::unique_ptr<platform::NamedMutex>* mutex) {
  std::unique_ptr<platform::NamedMutex> target;
  const platform::Status status = PlatformWrapper::CreateNamedMutex(name, &target);
  if (status != platform::Status::kOk) {
    mutex->reset();
    return status;
  }
  *mutex = std::make_unique<TimedMutex>(std::move(target), held_ns_);
  return status;
}

}  // namespace torvane::bench
