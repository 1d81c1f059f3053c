#include "platform/posix/find.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/posix/paths.h"

namespace torvane::platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveName(const std::string& text) {
  return text.size() == 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// "X:", "X:\" or a lone separator: a folder with no name of its own.
bool IsRoot(const std::string& folder) {
  if (folder.size() == 1) return IsSeparator(folder[0]);
  if (IsDriveName(folder)) return true;
  return folder.size() == 3 && IsDriveName(folder.substr(0, 2)) && IsSeparator(folder[2]);
}

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool AnyEntryMatches(const std::string& host_folder, const std::string& pattern) {
  DIR* directory = ::opendir(host_folder.empty() ? "." : host_folder.c_str());
  if (directory == nullptr) return false;
  bool found = false;
  while (!found) {
    const struct dirent* entry = ::readdir(directory);
    if (entry == nullptr) break;
    found = MatchesWildcard(pattern, entry->d_name);
  }
  ::closedir(directory);
  return found;
}

}  // namespace

bool MatchesWildcard(const std::string& pattern, const std::string& name) {
  // Greedy matching that backs up to the last `*`: linear in practice and
  // never worse than the product of the lengths.
  size_t p = 0;
  size_t n = 0;
  size_t star = std::string::npos;
  size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool PosixFindFirstExists(const std::string& windows_path) {
  std::string path = windows_path.substr(0, windows_path.find('\0'));
  // A search for a name ending in a separator never finds anything.
  if (path.empty() || IsSeparator(path.back()) || IsDriveName(path)) return false;

  size_t cut = path.find_last_of("\\/");
  std::string folder;
  std::string name;
  if (cut != std::string::npos) {
    folder = path.substr(0, cut + 1);
    name = path.substr(cut + 1);
  } else if (path.size() > 2 && IsDriveName(path.substr(0, 2))) {
    folder = path.substr(0, 2);  // "C:name"
    name = path.substr(2);
  } else {
    name = path;
  }

  if (name == "." || name == "..") {
    // The folder itself or its parent, found by its own name; a root has none.
    if (IsRoot(folder)) return false;
    std::string host;
    struct stat info;
    return ResolveHostPath(path, &host) && ::stat(host.c_str(), &info) == 0;
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty()) return false;

  std::string host_folder;
  if (!folder.empty() && !ResolveHostPath(folder, &host_folder)) return false;
  if (name.find_first_of("*?") != std::string::npos) return AnyEntryMatches(host_folder, name);
  std::string entry;
  return FindEntryIgnoringCase(host_folder, name, &entry);
}

}  // namespace torvane::platform
