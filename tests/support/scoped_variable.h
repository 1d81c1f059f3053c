// An environment variable set (or removed) for one scope, for the POSIX
// backend's tests; helper processes started meanwhile inherit the value.
#ifndef TORVANE_TESTS_SUPPORT_SCOPED_VARIABLE_H_
#define TORVANE_TESTS_SUPPORT_SCOPED_VARIABLE_H_

#include <stdlib.h>

#include <string>

namespace torvane::testing {

class ScopedVariable {
 public:
  // Sets `name` to `value`; removes it when `value` is null.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ScopedVariable(const char* name, const std::string& value)
      : ScopedVariable(name, value.c_str()) {}
  ~ScopedVariable() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_SCOPED_VARIABLE_H_
