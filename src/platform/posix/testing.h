// Entry points of the POSIX backend that only its tests and fuzz targets
// call: the parts of a subject that they check on their own.
#ifndef TORVANE_PLATFORM_POSIX_TESTING_H_
#define TORVANE_PLATFORM_POSIX_TESTING_H_

#include <string>
#include <string_view>

namespace torvane::platform::posix {

// Windows wildcard match of `name` against `pattern`: `*` is any run of
// characters, `?` any one character, everything else itself ignoring ASCII
// case.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// The value of `key` in `section` of the file text `content`, parsed as
// Windows parses initialisation files; false when section or key is
// missing or the key has no "=".
bool FindProfileValue(const std::string& content, const std::string& section,
                      const std::string& key, std::string* value);

// The name, inside the lock place, of the object that stands for a mutex
// name: "<hash>-<sanitised name>".
std::string LockObjectNameForMutex(const std::string& name);

}  // namespace torvane::platform::posix

#endif  // TORVANE_PLATFORM_POSIX_TESTING_H_
