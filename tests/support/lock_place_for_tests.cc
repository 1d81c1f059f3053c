#include "support/lock_place_for_tests.h"

#ifndef _WIN32
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
#endif

namespace torvane::testing {

#ifdef _WIN32

void UseLockPlaceOfItsOwn() {}

#else

namespace {

constexpr char kVariable[] = "TORVANE_LOCK_DIR";

std::string g_made_place;  // made by this process; removed at its end

void RemoveMadePlace() {
  std::error_code ignored;
  std::filesystem::remove_all(g_made_place, ignored);
}

}  // namespace

void UseLockPlaceOfItsOwn() {
  const char* value = getenv(kVariable);
  if (value == nullptr || *value == '\0') MakeLockPlaceOfItsOwn();
}

void MakeLockPlaceOfItsOwn() {
  // In /dev/shm, where the private places are: the same kind of file system.
  std::string pattern = "/dev/shm/torvane-test-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) abort();  // a folder of the user's, mode 0700
  g_made_place = name.data();
  atexit(RemoveMadePlace);
  setenv(kVariable, g_made_place.c_str(), 1);
}

#endif

}  // namespace torvane::testing
