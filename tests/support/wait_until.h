// Waiting for a condition that another thread or process brings about, for
// tests that must not rely on how fast the machine is.
#ifndef TORVANE_TESTS_SUPPORT_WAIT_UNTIL_H_
#define TORVANE_TESTS_SUPPORT_WAIT_UNTIL_H_

#include <chrono>
#include <functional>

namespace torvane::testing {

// Long enough that only a hung test reaches it.
constexpr std::chrono::milliseconds kHungTestBound{30000};

// Asks `condition` every millisecond until it holds or `bound` has passed;
// true when it held (it is asked once more at the end).
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound);

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_WAIT_UNTIL_H_
