// The find-first existence test.
#ifndef TORVANE_PLATFORM_POSIX_FIND_H_
#define TORVANE_PLATFORM_POSIX_FIND_H_

#include <string>

namespace torvane::platform {

// True when a file or folder of the Windows-form name `path` exists, as a
// find-first search reports it: names are matched without regard to case,
// trailing dots and blanks of the last component are dropped, and `*` and
// `?` in the last component match any entry of its folder ("." and ".."
// included). False for an empty name, a name ending in a separator and a
// drive root.
bool PosixFindFirstExists(const std::string& path);

// Windows wildcard match of `name` against `pattern`: `*` is any run of
// characters, `?` any one character, everything else itself ignoring ASCII
// case.
bool MatchesWildcard(const std::string& pattern, const std::string& name);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_FIND_H_
