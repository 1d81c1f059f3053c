#include "platform/posix/path_map.h"

#include <cstdlib>

#include "platform/posix/paths.h"

namespace torvane::platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::vector<PathMapEntry> ParsePathMaps(std::string_view text) {
  std::vector<PathMapEntry> maps;
  while (!text.empty()) {
    const size_t end = text.find(kPathMapSeparator);
    std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    PathMapEntry map;
    for (char c : entry.substr(0, equals)) map.prefix += c == '/' ? '\\' : c;
    while (!map.prefix.empty() && map.prefix.back() == '\\') map.prefix.pop_back();
    std::string_view folder = entry.substr(equals + 1);
    if (map.prefix.empty() || folder.empty()) continue;
    // "/" keeps its meaning as the root: the rest of the path supplies the
    // slash.
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    map.folder = std::string(folder);
    maps.push_back(std::move(map));
  }
  return maps;
}

bool ApplyPathMap(const std::vector<PathMapEntry>& maps, std::string_view windows_path,
                  std::string* host_path) {
  const PathMapEntry* best = nullptr;
  for (const PathMapEntry& map : maps) {
    const size_t length = map.prefix.size();
    if (windows_path.size() < length) continue;
    if (windows_path.size() > length && !IsSeparator(windows_path[length])) continue;
    // Separators compare alike; everything else without regard to case.
    bool same = true;
    for (size_t i = 0; i < length && same; ++i) {
      const char a = windows_path[i];
      const char b = map.prefix[i];
      same = IsSeparator(a) ? b == '\\' : EqualsIgnoringCase({&a, 1}, {&b, 1});
    }
    if (same && (best == nullptr || length > best->prefix.size())) best = &map;
  }
  if (best == nullptr) return false;
  std::string result = best->folder;
  std::string_view rest = windows_path.substr(best->prefix.size());
  if (rest.empty() && result.empty()) result = "/";
  for (char c : rest) result += c == '\\' ? '/' : c;
  *host_path = std::move(result);
  return true;
}

bool MapWindowsPath(std::string_view windows_path, std::string* host_path) {
  const char* text = std::getenv(kPathMapVariable);
  if (text == nullptr || text[0] == '\0') return false;
  return ApplyPathMap(ParsePathMaps(text), windows_path, host_path);
}

}  // namespace torvane::platform
