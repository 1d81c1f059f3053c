/*
 * Saves a variable's old state on construction and puts it back on destruction, so nested scopes
 * for one name must end in reverse order.
 */
#include "support/scoped_variable.h"

#include <cstdlib>

namespace torvane::testing {

namespace {

void Set(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

void Unset(const char* name) {
#ifdef _WIN32
  // For _putenv_s an empty value means removal.
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace

ScopedVariable::ScopedVariable(const char* name, const std::string& value)
    : ScopedVariable(name, value.c_str()) {}

ScopedVariable::ScopedVariable(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_ = old != nullptr;
  // Copied before the change below, which may invalidate the text getenv returned.
  if (had_) old_ = old;
  if (value != nullptr) {
    Set(name, value);
  } else {
    Unset(name);
  }
}

ScopedVariable::~ScopedVariable() {
  if (had_) {
    Set(name_, old_);
  } else {
    Unset(name_);
  }
}

}  // namespace torvane::testing
