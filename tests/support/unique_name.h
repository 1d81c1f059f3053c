// Names of kernel objects (locks, locations) that no other test, test
// program or earlier run shares, so that parallel runs never meet.
#ifndef TORVANE_TESTS_SUPPORT_UNIQUE_NAME_H_
#define TORVANE_TESTS_SUPPORT_UNIQUE_NAME_H_

#include <string>

namespace torvane::testing {

// `prefix` followed by a random number, the clock and a counter of this
// process, joined by '-': different on every call.
std::string UniqueName(const std::string& prefix);

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_UNIQUE_NAME_H_
