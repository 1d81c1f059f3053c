// The POSIX backend's one place of path conversion. The core names paths in
// Windows form ("D:\Rec\Cam1.db", "\tmp\x", "\\server\share\x"); the host
// names them with slashes. A drive letter stands for the folder that the
// environment variable TORVANE_DRIVE_<letter> names; a drive that no variable
// maps and a "\\server" path do not exist on this host.
#ifndef TORVANE_PLATFORM_POSIX_PATHS_H_
#define TORVANE_PLATFORM_POSIX_PATHS_H_

#include <string>
#include <string_view>

namespace torvane::platform {

// Converts a Windows-form path to host form by text alone: a path under a
// prefix of TORVANE_MAP becomes a path in its folder (path_map.h); otherwise
// every backslash becomes a slash, and a leading "X:" (either case) becomes
// the folder that TORVANE_DRIVE_X names. The path ends at an embedded NUL, as it would for a
// Windows call. False, with *host_path empty, when the path has no host
// form: an unmapped drive, or a "\\server" or "//server" path.
bool ToHostPath(const std::string& windows_path, std::string* host_path);

// ToHostPath, then the names looked up without regard to case, as Windows
// looks them up: a component that does not exist as spelt is replaced by an
// entry of its folder that equals it ignoring ASCII case. The exact spelling
// is preferred, and a path that exists as spelt costs one lstat. When no
// entry matches, the rest of the path is kept as spelt (and so is not found).
bool ResolveHostPath(const std::string& windows_path, std::string* host_path);

// Converts a host path to Windows form: every slash becomes a backslash.
std::string ToWindowsPath(const std::string& host_path);

// ASCII comparison without regard to case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The name of an entry of the host folder `folder` that equals `name`
// ignoring ASCII case: `name` itself when it exists, else the least such
// name in byte order. False when there is none or the folder cannot be read.
bool FindEntryIgnoringCase(const std::string& folder, const std::string& name, std::string* entry);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_PATHS_H_
