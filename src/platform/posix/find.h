// The find-first existence test.
#ifndef TORVANE_PLATFORM_POSIX_FIND_H_
#define TORVANE_PLATFORM_POSIX_FIND_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::platform {

// True when a file or folder of the Windows-form name `path` exists, as a
// find-first search reports it: the path is normalised as paths.h says
// (so trailing dots and blanks of the last component are dropped), names
// are matched without regard to case, and `*` and `?` in the last component
// match any entry of its folder ("." and ".." included). False for an empty
// name, a name ending in a separator and a drive root. A name that exists as
// spelt costs one lstat.
bool PosixFindFirstExists(const std::string& path);

// PosixFindFirstExists of each path in turn, up to the first that is found:
// answers its index, or paths.size() when none is. Each folder that the
// paths name one after the other is looked at once, at the first of them.
size_t PosixCountLeadingMissing(const std::vector<std::string>& paths);

// Windows wildcard match of `name` against `pattern`: `*` is any run of
// characters, `?` any one character, everything else itself ignoring ASCII
// case.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_FIND_H_
