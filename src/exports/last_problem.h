// The calling thread's last problem: why its latest export call answered
// false or delivered less than it was asked, or nothing when that call did
// all it was asked. Each export sets it from the reason its logic hands up,
// or clears it, once the call has run.
#ifndef TORVANE_EXPORTS_LAST_PROBLEM_H_
#define TORVANE_EXPORTS_LAST_PROBLEM_H_

#include <cstdint>
#include <string>

namespace torvane::exports {

// The reasons of the guard, for a call that could not run to its end.
inline constexpr char kNoMemory[] = "no memory could be had";
inline constexpr char kUnexpectedFailure[] = "the library met an unexpected failure";

// At most this many characters of a reason are kept; the rest is cut.
inline constexpr int32_t kLastProblemCapacity = 2047;

// Keeps `problem` as the calling thread's last problem; empty text clears it.
void SetLastProblem(const std::string& problem) noexcept;
void SetLastProblem(const char* problem) noexcept;
// Copies the last problem into `buffer` as TorvaneLastProblem does, and
// answers its length.
int32_t CopyLastProblem(char* buffer, int32_t size) noexcept;

}  // namespace torvane::exports

#endif  // TORVANE_EXPORTS_LAST_PROBLEM_H_
