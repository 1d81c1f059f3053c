// An environment variable set (or removed) for one scope; helper processes
// started meanwhile inherit the value.
#ifndef TORVANE_TESTS_SUPPORT_SCOPED_VARIABLE_H_
#define TORVANE_TESTS_SUPPORT_SCOPED_VARIABLE_H_

#include <string>

namespace torvane::testing {

// Sets the variable for the scope and puts the old value back (or removes
// it) afterwards. An empty value removes the variable on Windows, whose
// environment has no empty values.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value);
  // As above; a null `value` removes the variable for the scope.
  ScopedVariable(const char* name, const char* value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_SCOPED_VARIABLE_H_
