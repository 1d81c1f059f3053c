#include "platform/posix/path_map.h"

#include <cstdlib>

#include "platform/posix/internal.h"
#include "platform/posix/paths.h"

namespace torvane::platform {

namespace {

// Equal without regard to ASCII case, the two separators alike.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (posix::IsSeparator(a[i]) != posix::IsSeparator(b[i])) return false;
    if (!posix::IsSeparator(a[i]) && posix::ToLowerAscii(a[i]) != posix::ToLowerAscii(b[i]))
      return false;
  }
  return true;
}

// The prefix as a root and its names, normalised as the paths they are
// compared with are; false for a prefix that names no fixed place (a
// relative one, a network one without its share) or that Windows refuses.
bool ParsePrefix(std::string_view prefix, PathMapEntry* entry) {
  std::string_view rest;
  std::string_view root;
  switch (SplitRoot(prefix, &root, &rest)) {
    case PathRoot::kNetwork:
      for (char c : root) entry->root += posix::IsSeparator(c) ? '\\' : c;
      break;
    case PathRoot::kDrive:
      entry->root = std::string(root);
      break;
    case PathRoot::kSeparator:
      break;
    case PathRoot::kRelative:
    case PathRoot::kNone:
      return false;
  }
  std::vector<std::string_view> names;
  if (!NormalisedNames(rest, &names)) return false;
  entry->names.assign(names.begin(), names.end());
  return true;
}

}  // namespace

std::vector<PathMapEntry> ParsePathMaps(std::string_view text) {
  std::vector<PathMapEntry> maps;
  while (!text.empty()) {
    const size_t end = text.find(kPathMapSeparator);
    const std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    PathMapEntry map;
    std::string_view folder = entry.substr(equals + 1);
    if (folder.empty() || !ParsePrefix(entry.substr(0, equals), &map)) continue;
    // "/" keeps its meaning as the root: the conversion adds the slash.
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    map.folder = std::string(folder);
    maps.push_back(std::move(map));
  }
  return maps;
}

bool FindPathMapIn(const std::vector<PathMapEntry>& maps, std::string_view root,
                   const std::vector<std::string_view>& names, std::string* folder,
                   size_t* matched) {
  const PathMapEntry* best = nullptr;
  for (const PathMapEntry& map : maps) {
    if (map.names.size() > names.size() || !SameText(map.root, root)) continue;
    bool same = true;
    for (size_t i = 0; i < map.names.size() && same; ++i) {
      same = posix::EqualsIgnoringCase(map.names[i], names[i]);
    }
    if (same && (best == nullptr || map.names.size() > best->names.size())) best = &map;
  }
  if (best == nullptr) return false;
  *folder = best->folder;
  *matched = best->names.size();
  return true;
}

bool FindPathMap(std::string_view root, const std::vector<std::string_view>& names,
                 std::string* folder, size_t* matched) {
  const char* text = std::getenv(kPathMapVariable);
  if (text == nullptr || text[0] == '\0') return false;
  return FindPathMapIn(ParsePathMaps(text), root, names, folder, matched);
}

}  // namespace torvane::platform
