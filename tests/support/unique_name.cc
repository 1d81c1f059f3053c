#include "support/unique_name.h"

#include <atomic>
#include <chrono>
#include <random>

namespace torvane::testing {

std::string UniqueName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  std::random_device random;
  return prefix + std::to_string(random()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000007) +
         "-" + std::to_string(++counter);
}

}  // namespace torvane::testing
