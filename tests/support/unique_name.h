// Names of kernel objects (locks, locations) that tests create. Two test
// programs that run at the same time never share one, and one program uses
// the same names on every run: on POSIX each name has a shared-memory object
// behind it that outlives the process, so a name new on every run would leave
// a new object behind each time.
#ifndef TORVANE_TESTS_SUPPORT_UNIQUE_NAME_H_
#define TORVANE_TESTS_SUPPORT_UNIQUE_NAME_H_

#include <string>

namespace torvane::testing {

// `prefix` followed by a hash of this test program's path, a hash of the
// running test's full name and the number of the call within that test (from
// 1), joined by '-'. Different for every call within one run of a program;
// the same on the next run. Contains no backslash.
std::string UniqueName(const std::string& prefix);

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_UNIQUE_NAME_H_
