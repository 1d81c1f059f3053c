// Files that the test process may read but not write: mode 0444 on POSIX,
// the read-only attribute on Windows.
//
// Root writes to such files all the same: on POSIX a test then checks them
// in a helper process that has given up root (GiveUpRoot); Wine run as root
// stores the attribute as the file's mode and lets root through as well,
// which WritesAreRefused tells.
#ifndef TORVANE_TESTS_SUPPORT_READ_ONLY_FILE_H_
#define TORVANE_TESTS_SUPPORT_READ_ONLY_FILE_H_

#include <string>

namespace torvane::testing {

// Takes write access away from the file, and lets every user read it and
// pass through its folder. REQUIRES success.
void MakeReadOnly(const std::string& host_folder, const std::string& host_path);

// True when the host refuses this process a read/write open of the file.
bool WritesAreRefused(const std::string& host_path);

#ifndef _WIN32
// When the process runs as root, makes it the unprivileged user "nobody"
// (user and group 65534) for good, so that file modes bind it, with a lock
// place of its own. False, with the reason in *error, when it cannot.
bool GiveUpRoot(std::string* error);
#endif

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_READ_ONLY_FILE_H_
