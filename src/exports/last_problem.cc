#include "exports/last_problem.h"

#include <algorithm>
#include <cstring>

namespace torvane::exports {
namespace {

// Plain arrays: a thread-local object with a destructor registers a
// thread-exit handler, which keeps the library loaded after it is unloaded.
thread_local char t_problem[kLastProblemCapacity + 1];
thread_local int32_t t_length = 0;

void Keep(const char* text, std::size_t length) noexcept {
  t_length = static_cast<int32_t>(std::min<std::size_t>(length, kLastProblemCapacity));
  std::memcpy(t_problem, text, static_cast<std::size_t>(t_length));
  t_problem[t_length] = '\0';
}

}  // namespace

void SetLastProblem(const std::string& problem) noexcept { Keep(problem.data(), problem.size()); }

void SetLastProblem(const char* problem) noexcept {
  Keep(problem, problem != nullptr ? std::strlen(problem) : 0);
}

int32_t CopyLastProblem(char* buffer, int32_t size) noexcept {
  if (buffer != nullptr && size > 0) {
    const int32_t copied = std::min(t_length, size - 1);
    std::memcpy(buffer, t_problem, static_cast<std::size_t>(copied));
    buffer[copied] = '\0';
  }
  return t_length;
}

}  // namespace torvane::exports
