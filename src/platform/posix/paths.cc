#include "platform/posix/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "platform/posix/path_map.h"

namespace torvane::platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool NameExists(const std::string& host_path) {
  struct stat info;
  return ::lstat(host_path.c_str(), &info) == 0;
}

// The host folder that drive `letter` stands for; false when unmapped. An
// empty variable leaves the drive unmapped; "/" maps it to the root.
bool DriveFolder(char letter, std::string* folder) {
  std::string variable = "TORVANE_DRIVE_";
  variable += ToUpperAscii(letter);
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr || value[0] == '\0') return false;
  *folder = value;
  while (!folder->empty() && folder->back() == '/') folder->pop_back();
  return true;
}

}  // namespace

bool ToHostPath(const std::string& windows_path, std::string* host_path) {
  host_path->clear();
  std::string path = windows_path.substr(0, windows_path.find('\0'));
  if (MapWindowsPath(path, host_path)) return true;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return false;

  std::string result;
  size_t rest = 0;
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    if (!DriveFolder(path[0], &result)) return false;
    rest = 2;
    // "D:" and "D:Rec" name the mapped folder and an entry in it, as
    // "D:\" and "D:\Rec" do.
    if (rest == path.size()) {
      if (result.empty()) result = "/";
    } else if (!IsSeparator(path[rest])) {
      result += '/';
    }
  }
  for (size_t i = rest; i < path.size(); ++i) result += path[i] == '\\' ? '/' : path[i];
  *host_path = std::move(result);
  return true;
}

bool ResolveHostPath(const std::string& windows_path, std::string* host_path) {
  std::string spelt;
  if (!ToHostPath(windows_path, &spelt)) {
    host_path->clear();
    return false;
  }
  if (spelt.empty() || NameExists(spelt)) {
    *host_path = std::move(spelt);
    return true;
  }

  std::string resolved = spelt[0] == '/' ? "/" : "";
  size_t position = 0;
  while (position < spelt.size()) {
    if (spelt[position] == '/') {
      ++position;
      continue;
    }
    size_t end = spelt.find('/', position);
    if (end == std::string::npos) end = spelt.size();
    std::string component = spelt.substr(position, end - position);
    std::string entry;
    if (component == "." || component == ".." || NameExists(resolved + component)) {
      resolved += component;
    } else if (FindEntryIgnoringCase(resolved.empty() ? "." : resolved, component, &entry)) {
      resolved += entry;
    } else {
      // Nothing of that name: the rest stays as spelt and is not found.
      resolved += spelt.substr(position);
      break;
    }
    position = end;
    if (position < spelt.size()) resolved += '/';
  }
  *host_path = std::move(resolved);
  return true;
}

std::string ToWindowsPath(const std::string& host_path) {
  std::string result = host_path;
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

bool FindEntryIgnoringCase(const std::string& folder, const std::string& name, std::string* entry) {
  entry->clear();
  if (name.empty()) return false;
  std::string folder_path = folder.empty() ? "." : folder;
  if (folder_path.back() != '/') folder_path += '/';
  if (NameExists(folder_path + name)) {
    *entry = name;
    return true;
  }
  DIR* directory = ::opendir(folder_path.c_str());
  if (directory == nullptr) return false;
  bool found = false;
  while (const struct dirent* item = ::readdir(directory)) {
    std::string_view candidate(item->d_name);
    if (!EqualsIgnoringCase(candidate, name)) continue;
    // Several names may differ only in case; take the least, so the answer
    // does not depend on the folder's order.
    if (!found || candidate < std::string_view(*entry)) *entry = std::string(candidate);
    found = true;
  }
  ::closedir(directory);
  return found;
}

}  // namespace torvane::platform
