/*
 * Takes write access from a file with the host's own calls, tells by a trial open whether that
 * binds the current process, and on POSIX can turn a root process into an ordinary user. Root
 * passes over file modes, so a root process has to go through GiveUpRoot before mode 0444 stops
 * its writes.
 */
#include "support/read_only_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/lock_place_for_tests.h"
#endif

namespace torvane::testing {

void MakeReadOnly(const std::string& host_folder, const std::string& host_path) {
#ifdef _WIN32
  static_cast<void>(host_folder);
  ASSERT_TRUE(SetFileAttributesA(host_path.c_str(), FILE_ATTRIBUTE_READONLY))
      << host_path << ": " << GetLastError();
#else
  // A folder from mkdtemp has mode 0700, which would keep a process that gave up root from
  // reaching the file.
  ASSERT_EQ(chmod(host_folder.c_str(), 0755), 0) << host_folder << ": " << std::strerror(errno);
  ASSERT_EQ(chmod(host_path.c_str(), 0444), 0) << host_path << ": " << std::strerror(errno);
#endif
}

bool WritesAreRefused(const std::string& host_path) {
#ifdef _WIN32
  HANDLE handle = CreateFileA(host_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return true;
  CloseHandle(handle);
  return false;
#else
  const int fd = open(host_path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  close(fd);
  return false;
#endif
}

#ifndef _WIN32
bool GiveUpRoot(std::string* error) {
  if (geteuid() != 0) return true;
  constexpr uid_t kNobody = 65534;
  // The user changes last: after setuid the process may no longer change its groups.
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
    *error = std::string("cannot become user 65534: ") + std::strerror(errno);
    return false;
  }
  MakeLockPlaceOfItsOwn();
  return true;
}
#endif

}  // namespace torvane::testing
