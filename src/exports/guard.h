// The one boundary of every export: the library lock held for the whole
// call, and nothing thrown inside the library leaves through the C
// interface.
#ifndef TORVANE_EXPORTS_GUARD_H_
#define TORVANE_EXPORTS_GUARD_H_

#include <exception>
#include <mutex>
#include <new>

#include "exports/last_problem.h"
#include "exports/library_lock.h"

namespace torvane::exports {

// Runs `body` under the library lock and answers its result, or `failure`
// when it throws. The core reports failures by value; what can still be
// thrown here is the standard library's own (bad_alloc above all), and the
// caller gets the export's documented failure value for it, and its reason
// as the calling thread's last problem.
template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
  try {
    const std::lock_guard<std::recursive_mutex> hold(LibraryLock());
    return body();
  } catch (const std::bad_alloc&) {
    SetLastProblem(kNoMemory);
  } catch (...) {
    SetLastProblem(kUnexpectedFailure);
  }
  return failure;
}

template <typename Body>
void GuardedVoid(Body&& body) noexcept {
  (void)Guarded(0, [&] {
    body();
    return 0;
  });
}

}  // namespace torvane::exports

#endif  // TORVANE_EXPORTS_GUARD_H_
