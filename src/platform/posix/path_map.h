// Prefix maps of the POSIX path conversion, for recordings that were copied
// or moved away from where their records say they are: a Windows-form prefix
// ("D:\Rec", "\srv\old", "\\REC1\Rec") stands for the host folder that holds
// that part of the recording now. The maps come from the environment
// variable TORVANE_MAP, entries "PREFIX=FOLDER" separated by ';', read
// afresh at every conversion.
#ifndef TORVANE_PLATFORM_POSIX_PATH_MAP_H_
#define TORVANE_PLATFORM_POSIX_PATH_MAP_H_

#include <string>
#include <string_view>
#include <vector>

namespace torvane::platform {

inline constexpr char kPathMapVariable[] = "TORVANE_MAP";
inline constexpr char kPathMapSeparator = ';';

struct PathMapEntry {
  std::string prefix;  // Windows form, backslashes, no trailing separator
  std::string folder;  // host form, no trailing slash ("" for the root)
};

// The entries of a TORVANE_MAP text, in order. An entry is cut at its first
// '='; one without it, with an empty prefix or with an empty folder is
// skipped.
std::vector<PathMapEntry> ParsePathMaps(std::string_view text);

// The host path of `windows_path` under the longest entry whose prefix it
// starts with, compared without regard to ASCII case, '/' and '\' alike, at
// a separator or the path's end: the entry's folder, then the rest of the
// path with slashes. The first of equally long prefixes wins. False, with
// *host_path untouched, when no entry applies.
bool ApplyPathMap(const std::vector<PathMapEntry>& maps, std::string_view windows_path,
                  std::string* host_path);

// ApplyPathMap with the entries of TORVANE_MAP.
bool MapWindowsPath(std::string_view windows_path, std::string* host_path);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_PATH_MAP_H_
