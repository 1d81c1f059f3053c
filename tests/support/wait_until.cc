/*
 * Polls the condition on the calling thread against a steady-clock deadline; a zero bound skips
 * the loop and still asks once.
 */
#include "support/wait_until.h"

#include <thread>

namespace torvane::testing {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

}  // namespace torvane::testing
