/*
 * Puts a timer around every named mutex the platform creates and adds all the hold times into one
 * nanosecond total. CreateNamedMutex lets the base class make the real mutex, then wraps it in a
 * TimedMutex that counts nested waits and shares the platform's counter.
 */
#include "timed_platform.h"

#include <chrono>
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
    // An abandoned mutex belongs to the waiter just as a signalled one does, so both raise the
    // level. Wait, Wait, Release, Release takes the level through 1, 2, 1, 0 and adds a single
    // interval.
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
    : ProfilePlatform(target), held_ns_(std::make_shared<int64_t>(0)) {
  set_dom(dom);
}

platform::Status TimedPlatform::CreateNamedMutex(const std::string& name,
                                                 std::unique_ptr<platform::NamedMutex>* mutex) {
  std::unique_ptr<platform::NamedMutex> target;
  const platform::Status status = PlatformWrapper::CreateNamedMutex(name, &target);
  if (status != platform::Status::kOk) {
    // A failed creation leaves the caller with null, not with an earlier mutex.
    mutex->reset();
    return status;
  }
  *mutex = std::make_unique<TimedMutex>(std::move(target), held_ns_);
  return status;
}

}  // namespace torvane::bench
