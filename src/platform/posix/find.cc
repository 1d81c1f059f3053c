// The find-first existence test.
#include <dirent.h>
#include <sys/stat.h>

#include <string_view>

#include "platform/posix/folder_index.h"
#include "platform/posix/internal.h"
#include "platform/posix/paths.h"
#include "platform/posix/testing.h"

namespace torvane::platform::posix {

namespace {

bool IsDriveName(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' && IsAsciiLetter(text[0]);
}

bool AnyEntryMatches(const std::string& host_folder, std::string_view pattern) {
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

// The folder of the path tested last, and what the test learnt of it: the
// paths that one call tests one after the other mostly share their folder.
class TestedFolder {
 public:
  // Makes this the folder that the Windows-form `folder` names (a path up to
  // and including its last separator, "X:", or empty text for the current
  // folder), unless it is that folder already. False when it has no host
  // form.
  bool Use(std::string_view folder) {
    if (set_ && folder == windows_) return has_host_;
    HostPath host;
    if (folder.empty()) {
      has_host_ = true;
    } else {
      has_host_ = ToHostPath(folder, &host);
    }
    UseHost(std::move(host.text), host.root_size);
    windows_ = folder;
    set_ = true;
    return has_host_;
  }

  // Makes this the host folder `spelt` (ending in '/', or empty for the
  // current folder), whose first `root_size` characters are taken as they
  // are.
  void UseHost(std::string spelt, size_t root_size) {
    set_ = false;
    spelt_ = std::move(spelt);
    root_size_ = root_size;
    looked_up_ = false;
    found_ = FoundFolder();
  }

  // The folder found without regard to case; looked up at the first call.
  const FoundFolder& Found() {
    if (!looked_up_) {
      found_ = FindHostFolder(spelt_, root_size_);
      looked_up_ = true;
    }
    return found_;
  }

  // True when the folder holds an entry `name` ignoring case. Before the
  // folder has been looked up, a name that exists as spelt is found by one
  // lstat; afterwards the folder's names answer.
  bool Holds(std::string_view name) {
    if (!looked_up_ && NameExists(spelt_ + std::string(name))) return true;
    const FoundFolder& folder = Found();
    if (!folder.found) return false;
    std::string_view entry;
    if (folder.names != nullptr) return folder.names->Find(name, &entry);
    // A folder that cannot be listed: only names as spelt are found.
    return NameExists(folder.host + std::string(name));
  }

 private:
  bool set_ = false;
  std::string windows_;
  bool has_host_ = false;
  std::string spelt_;
  size_t root_size_ = 0;
  bool looked_up_ = false;
  FoundFolder found_;
};

// True when the folder holds an entry of the last component `name`, where
// `*` and `?` match any entry.
bool HasEntry(std::string_view name, TestedFolder* folder) {
  if (name.find_first_of("*?") != std::string_view::npos) {
    const FoundFolder& found = folder->Found();
    return found.found && AnyEntryMatches(found.host, name);
  }
  return folder->Holds(name);
}

// The find-first test of a path whose last component is "." or "..": the
// folder it names is found by its own name.
bool ExistsByItsOwnName(std::string_view windows_path) {
  HostPath path;
  if (!ToHostPath(windows_path, &path) || path.ends_in_separator) return false;
  if (path.name_start == path.text.size()) {
    // The current folder or one above it.
    struct stat info;
    return ::stat(path.text.c_str(), &info) == 0;
  }
  TestedFolder folder;
  folder.UseHost(path.text.substr(0, path.name_start), path.root_size);
  return HasEntry(std::string_view(path.text).substr(path.name_start), &folder);
}

bool Exists(const std::string& windows_path, TestedFolder* folder) {
  const std::string_view path = std::string_view(windows_path).substr(0, windows_path.find('\0'));
  size_t name_start = path.find_last_of("\\/");
  if (name_start != std::string_view::npos) {
    ++name_start;
  } else {
    name_start = IsDriveName(path) ? 2 : 0;  // "C:name"
  }
  std::string_view name = path.substr(name_start);
  if (name == "." || name == "..") return ExistsByItsOwnName(path);
  // The last component loses its trailing dots and blanks; one made of
  // nothing else leaves a name ending in a separator, which is never found.
  DropTrailingDotsAndBlanks(&name);
  if (name.empty()) return false;
  return folder->Use(path.substr(0, name_start)) && HasEntry(name, folder);
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  // Greedy matching that backs up to the last `*`: linear in practice and
  // never worse than the product of the lengths.
  size_t p = 0;
  size_t n = 0;
  size_t star = std::string_view::npos;
  size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || ToLowerAscii(pattern[p]) == ToLowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool FindFirstExists(const std::string& path) {
  TestedFolder folder;
  return Exists(path, &folder);
}

size_t CountLeadingMissing(const std::vector<std::string>& paths) {
  TestedFolder folder;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (Exists(paths[i], &folder)) return i;
  }
  return paths.size();
}

}  // namespace torvane::platform::posix
