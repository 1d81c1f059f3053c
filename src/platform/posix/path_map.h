// Prefix maps of the POSIX path conversion, for recordings that were copied
// or moved away from where their records say they are: a Windows-form prefix
// ("D:\Rec", "\srv\old", "\\REC1\Rec") stands for the host folder that holds
// that part of the recording now. The maps come from the environment
// variable TORVANE_MAP, entries "PREFIX=FOLDER" separated by ';', read
// afresh at every conversion. They apply to a path after it is normalised
// (paths.h), component by component, so that ".." never leads a path into or
// out of a map, and a mapped prefix never climbs out of its folder.
#ifndef TORVANE_PLATFORM_POSIX_PATH_MAP_H_
#define TORVANE_PLATFORM_POSIX_PATH_MAP_H_

#include <string>
#include <string_view>
#include <vector>

namespace torvane::platform {

inline constexpr char kPathMapVariable[] = "TORVANE_MAP";
inline constexpr char kPathMapSeparator = ';';

struct PathMapEntry {
  // "D:" for a drive, "" for a path from the root ("\srv"), or
  // "\\server\share" for a network path.
  std::string root;
  std::vector<std::string> names;  // the folders below the root
  std::string folder;              // host form, no trailing slash ("" for "/")
};

// The entries of a TORVANE_MAP text, in order, their prefixes normalised as
// Windows normalises a path. An entry is cut at its first '='; one without
// it, with a relative prefix, a network prefix without its share, a prefix
// Windows refuses, or an empty folder is skipped.
std::vector<PathMapEntry> ParsePathMaps(std::string_view text);

// The entry of `maps` whose prefix begins the normalised path of `root`
// (as PathMapEntry::root) and `names`: the one with the most names, the
// first of equally long ones; roots and names compare without regard to
// ASCII case, separators alike. Sets *folder and *matched (the names it
// covers); false, both untouched, when none applies.
bool FindPathMapIn(const std::vector<PathMapEntry>& maps, std::string_view root,
                   const std::vector<std::string_view>& names, std::string* folder,
                   size_t* matched);

// FindPathMapIn with the entries of TORVANE_MAP.
bool FindPathMap(std::string_view root, const std::vector<std::string_view>& names,
                 std::string* folder, size_t* matched);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_PATH_MAP_H_
