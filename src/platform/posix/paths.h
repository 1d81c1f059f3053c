// The POSIX backend's one place of path conversion. The core names paths in
// Windows form ("D:\Rec\Cam1.db", "\tmp\x", "\\server\share\x"); the host
// names them with slashes. A drive letter stands for the folder that the
// environment variable TORVANE_DRIVE_<letter> names; a drive that no variable
// maps and a "\\server" path do not exist on this host.
//
// Before a path is mapped, it is normalised as Windows normalises a path for
// its file calls: both slashes separate, repeated separators count as one,
// "." components go, ".." takes away the component before it but never
// climbs out of the drive's root (or out of "/" for a path that starts with
// a separator), a component followed by a separator loses one trailing dot,
// and the path's last component loses its trailing dots and blanks. So a
// Windows-form path on a drive never names a host path outside the folder
// that the drive stands for.
#ifndef TORVANE_PLATFORM_POSIX_PATHS_H_
#define TORVANE_PLATFORM_POSIX_PATHS_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::platform {

class FolderIndex;

// A Windows-form path normalised and converted to host form.
struct HostPath {
  // The host path. A drive's root is its folder followed by '/' ("/" for a
  // drive mapped to the root), a path that starts with a separator starts
  // with '/', and a relative path is relative to the current folder: it
  // begins with the ".." components that climb above it, and is "." when it
  // names the current folder itself.
  std::string text;
  // The length of the root that `text` begins with, which look-ups take as
  // it is: the drive's folder and its '/', the '/' of a path that starts
  // with a separator, or the leading "../" components of a relative path.
  size_t root_size = 0;
  // Where the last component begins in `text`, or text.size() when the path
  // names a root, a folder by a trailing separator, or a relative path's
  // current folder or the folders above it.
  size_t name_start = 0;
  // The normalised path ends in a separator, or names a drive's root.
  bool ends_in_separator = false;
};

// How a Windows-form path begins.
enum class PathRoot {
  kNetwork,    // "\\server\share" (either separator): the root is that much
  kDrive,      // "D:": the root is the drive
  kSeparator,  // a separator: the root is empty, the rest the whole path
  kRelative,   // anything else: the root is empty, the rest the whole path
  kNone,       // a network path without its server or share: no root
};

// The root of `path` and the rest after it, for the conversion and for the
// prefixes of the path maps alike.
PathRoot SplitRoot(std::string_view path, std::string_view* root, std::string_view* rest);

// The names of `rest`, the part of a path after its root, as Windows
// normalises them (the rules at the top of this file): for the conversion
// and for the prefixes of the path maps alike. False when a name is one
// Windows refuses. The views point into `rest`.
bool NormalisedNames(std::string_view rest, std::vector<std::string_view>* names);

// What Windows does to the last component of a path: its trailing dots and
// blanks go.
void DropTrailingDotsAndBlanks(std::string_view* name);

// Normalises a Windows-form path and converts it to host form by text
// alone, reading only the drive, map and code page variables: its names
// are taken from the recorder's ANSI code page into the host's UTF-8 first
// (code_page.h). The path ends at an embedded NUL, as it would for a
// Windows call. False when the path has no host form: an empty path, an
// unmapped drive, a "\\server" or "//server" path, a path that keeps a
// component Windows refuses as a name (a "..." followed by a separator,
// which loses its last dot and reads as ".."), or a name with a byte that
// the code page does not define.
bool ToHostPath(std::string_view windows_path, HostPath* host_path);

// ToHostPath, then the names looked up without regard to case, as Windows
// looks them up: a component that does not exist as spelt is replaced by an
// entry of its folder that equals it ignoring ASCII case. The exact spelling
// is preferred, and a path that exists as spelt costs one lstat. When no
// entry matches, the rest of the path is kept as spelt (and so is not found).
bool ResolveHostPath(const std::string& windows_path, std::string* host_path);

// A host folder found without regard to case, with the names it holds.
struct FoundFolder {
  // The folder as the host names it, ending in '/' (or empty for the
  // current folder). When it is not found, the part found followed by the
  // rest as spelt.
  std::string host;
  bool found = false;
  // Its names, current when the folder was looked up; null when it was not
  // found or cannot be read.
  std::shared_ptr<const FolderIndex> names;
};

// Looks up the host folder `spelt` (ending in '/', or empty for the current
// folder) the way ResolveHostPath looks up a path, keeping its first
// `root_size` characters as they are. Costs one stat when it exists as
// spelt and its names are known and unchanged.
FoundFolder FindHostFolder(const std::string& spelt, size_t root_size);

// The name of an entry of the host folder `folder` that equals `name`
// ignoring ASCII case: `name` itself when it exists, else the least such
// name in byte order. False when there is none or the folder cannot be read.
bool FindEntryIgnoringCase(const std::string& folder, const std::string& name, std::string* entry);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_PATHS_H_
