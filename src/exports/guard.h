// The one boundary of every export: nothing thrown inside the library leaves
// through the C interface.
#ifndef TORVANE_EXPORTS_GUARD_H_
#define TORVANE_EXPORTS_GUARD_H_

#include <exception>

namespace torvane::exports {

// Runs `body` and answers its result, or `failure` when it throws. The core
// reports failures by value; what can still be thrown here is the standard
// library's own (bad_alloc above all), and the caller gets the export's
// documented failure value for it.
template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

template <typename Body>
void GuardedVoid(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    // A procedure without a result has no failure value to give.
  }
}

}  // namespace torvane::exports

#endif  // TORVANE_EXPORTS_GUARD_H_
