#include "support/windows_directory.h"

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>
#endif

namespace torvane::testing {
namespace {

#ifdef _WIN32

// Set in the environment of the program that holds the lock, and so of its
// helper processes, which must not wait for their own parent.
constexpr char kHeldVariable[] = "TORVANE_TESTS_WINDIR_HELD";
constexpr char kLockName[] = "Torvane tests: Windows directory";

void HoldWindowsDirectory() {
  if (::GetEnvironmentVariableA(kHeldVariable, nullptr, 0) != 0) return;
  // Never closed: the lock is held until the process ends, and then it is
  // abandoned, which hands it to the next waiter all the same.
  HANDLE lock = ::CreateMutexA(nullptr, FALSE, kLockName);
  if (lock != nullptr) ::WaitForSingleObject(lock, INFINITE);
  ::SetEnvironmentVariableA(kHeldVariable, "1");
}

std::string FindWindowsDirectory() {
  HoldWindowsDirectory();
  char path[MAX_PATH + 1] = {};
  UINT length = ::GetWindowsDirectoryA(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) std::abort();
  std::string folder(path, length);
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

#else

constexpr char kVariable[] = "TORVANE_WINDIR";

std::string g_made_folder;  // made by this process; removed at its end

void RemoveMadeFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_made_folder, ignored);
}

std::string FindWindowsDirectory() {
  const char* value = std::getenv(kVariable);
  std::string folder;
  if (value != nullptr && *value != '\0') {
    folder = value;
  } else {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") + "/torvane-windir-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    folder = name.data();
    g_made_folder = folder;
    std::atexit(RemoveMadeFolder);
    ::setenv(kVariable, folder.c_str(), 1);
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

#endif

}  // namespace

#ifdef _WIN32
std::string WindowsDirectoryForTests() {
  static const std::string folder = FindWindowsDirectory();
  return folder;
}
#else
// Read on every call: a test may point TORVANE_WINDIR elsewhere.
std::string WindowsDirectoryForTests() { return FindWindowsDirectory(); }
#endif

}  // namespace torvane::testing
