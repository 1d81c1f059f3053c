// The platform the benchmarks run the library on: "DOM" names the database
// directory of the generated databases, and every named mutex measures how
// long it is held, from a wait that granted ownership to the release that
// gives the last level back.
#ifndef TORVANE_BENCH_TIMED_PLATFORM_H_
#define TORVANE_BENCH_TIMED_PLATFORM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/profile_platform.h"

namespace torvane::bench {

class TimedPlatform : public testing::ProfilePlatform {
 public:
  TimedPlatform(platform::Platform& target, std::string dom);

  // Nanoseconds the mutexes of this platform have been held since the last
  // ResetHeld, over every hold that has ended.
  int64_t held_ns() const { return *held_ns_; }
  void ResetHeld() { *held_ns_ = 0; }

  platform::Status CreateNamedMutex(const std::string& name,
                                    std::unique_ptr<platform::NamedMutex>* mutex) override;
  // The target's own answer: FindFirstExists is the target's too.
  size_t CountLeadingMissing(const std::vector<std::string>& paths) override {
    return target().CountLeadingMissing(paths);
  }

 private:
  // Shared with the mutexes, which the library may keep after the platform.
  std::shared_ptr<int64_t> held_ns_;
};

}  // namespace torvane::bench

#endif  // TORVANE_BENCH_TIMED_PLATFORM_H_
