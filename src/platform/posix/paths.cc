#include "platform/posix/paths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "platform/posix/code_page.h"
#include "platform/posix/folder_index.h"
#include "platform/posix/internal.h"
#include "platform/posix/path_map.h"

namespace torvane::platform {

namespace {

// The host folder that drive `letter` stands for, without a trailing '/'
// (empty for the root); false when unmapped. An empty variable leaves the
// drive unmapped.
bool DriveFolder(char letter, std::string* folder) {
  std::string variable = "TORVANE_DRIVE_";
  variable += posix::ToUpperAscii(letter);
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr || value[0] == '\0') return false;
  *folder = value;
  while (!folder->empty() && folder->back() == '/') folder->pop_back();
  return true;
}

// One component of a path being normalised.
struct Component {
  std::string_view name;
  // A ".." that climbs above a relative path's current folder.
  bool climbs = false;
  // A "..." before a separator, which lost a dot and reads as "..": a name
  // Windows refuses unless a later ".." takes it away.
  bool refused = false;
};

// The components of `rest` (the path after its drive and root) as Windows
// leaves them, following the rules at the top of paths.h; *ends_in_separator
// tells whether the normalised path ends in a separator.
std::vector<Component> Normalise(std::string_view rest, bool relative, bool* ends_in_separator) {
  std::vector<Component> kept;
  *ends_in_separator = true;  // an empty rest names the root or current folder
  size_t position = 0;
  while (position < rest.size()) {
    if (posix::IsSeparator(rest[position])) {
      ++position;
      continue;
    }
    size_t end = position;
    while (end < rest.size() && !posix::IsSeparator(rest[end])) ++end;
    std::string_view name = rest.substr(position, end - position);
    const bool last = end == rest.size();
    position = end;
    *ends_in_separator = !last;
    if (name == ".") continue;
    if (name == "..") {
      if (!kept.empty() && !kept.back().climbs) {
        kept.pop_back();
      } else if (relative) {
        kept.push_back({name, /*climbs=*/true});
      }
      continue;
    }
    Component component{name};
    if (!last && name.back() == '.') {
      component.name.remove_suffix(1);
      component.refused = component.name == "..";
    }
    kept.push_back(component);
  }
  // Unless the path ends in a separator, its last component loses its
  // trailing dots and blanks, also the one that a final "." or ".." leaves
  // last; one made of nothing else leaves the separator before it.
  if (!*ends_in_separator && !kept.empty() && !kept.back().climbs) {
    DropTrailingDotsAndBlanks(&kept.back().name);
    if (kept.back().name.empty()) {
      kept.pop_back();
      *ends_in_separator = true;
    }
  }
  // Nothing left of a drive's or the host's root names that root.
  if (kept.empty() && !relative) *ends_in_separator = true;
  return kept;
}

// The root of a network path "\\server\share\rest" ("\\server\share", either
// separator) and its rest; false when the server or the share is missing.
bool SplitNetworkRoot(std::string_view path, std::string_view* root, std::string_view* rest) {
  size_t position = 2;
  size_t names = 0;
  // The server, then the share, each ending at a separator or the end.
  while (names < 2) {
    const size_t start = position;
    while (position < path.size() && !posix::IsSeparator(path[position])) ++position;
    if (position == start) return false;
    ++names;
    if (names < 2) {
      if (position == path.size()) return false;
      ++position;
    }
  }
  *root = path.substr(0, position);
  *rest = path.substr(position);
  return true;
}

}  // namespace

PathRoot SplitRoot(std::string_view path, std::string_view* root, std::string_view* rest) {
  *root = std::string_view();
  *rest = path;
  if (path.size() >= 2 && posix::IsSeparator(path[0]) && posix::IsSeparator(path[1])) {
    return SplitNetworkRoot(path, root, rest) ? PathRoot::kNetwork : PathRoot::kNone;
  }
  if (path.size() >= 2 && posix::IsAsciiLetter(path[0]) && path[1] == ':') {
    // "D:Rec" names an entry of the drive's root, as "D:\Rec" does.
    *root = path.substr(0, 2);
    *rest = path.substr(2);
    return PathRoot::kDrive;
  }
  if (!path.empty() && posix::IsSeparator(path[0])) return PathRoot::kSeparator;
  return PathRoot::kRelative;
}

bool NormalisedNames(std::string_view rest, std::vector<std::string_view>* names) {
  names->clear();
  bool ends_in_separator = false;
  for (const Component& component : Normalise(rest, /*relative=*/false, &ends_in_separator)) {
    if (component.refused) return false;
    names->push_back(component.name);
  }
  return true;
}

void DropTrailingDotsAndBlanks(std::string_view* name) {
  while (!name->empty() && (name->back() == '.' || name->back() == ' ')) name->remove_suffix(1);
}

bool ToHostPath(std::string_view windows_path, HostPath* host_path) {
  *host_path = HostPath();
  std::string_view path = windows_path.substr(0, windows_path.find('\0'));
  if (path.empty()) return false;
  // The path's names are in the recorder's ANSI code page, the host's in
  // UTF-8: a name that the code page does not define names no host file.
  std::string host_names;
  if (!posix::IsAscii(path)) {
    if (!posix::AnsiToUtf8(path, &host_names)) return false;
    path = host_names;
  }

  std::string text;
  std::string_view rest;
  std::string_view root;  // of the prefix maps: "D:", "" for "\x", "\\server\share"
  const PathRoot kind = SplitRoot(path, &root, &rest);
  if (kind == PathRoot::kNone) return false;
  const bool network = kind == PathRoot::kNetwork;
  const bool drive = kind == PathRoot::kDrive;
  const bool relative = kind == PathRoot::kRelative;
  if (kind == PathRoot::kSeparator) text = "/";

  bool ends_in_separator = false;
  std::vector<Component> components = Normalise(rest, relative, &ends_in_separator);
  std::vector<std::string_view> names;
  for (const Component& component : components) names.push_back(component.name);
  size_t mapped = 0;
  if (!relative && FindPathMap(root, names, &text, &mapped)) {
    // The map's folder stands for the prefix as a drive's folder stands for
    // its root.
    text += '/';
    components.erase(components.begin(), components.begin() + static_cast<ptrdiff_t>(mapped));
  } else if (network) {
    // Only a prefix map reaches a network path.
    return false;
  } else if (drive) {
    if (!DriveFolder(path[0], &text)) return false;
    text += '/';
  }
  size_t root_size = text.size();
  size_t name_start = text.size();
  for (const Component& component : components) {
    if (component.refused) return false;
    name_start = text.size();
    text += component.name;
    text += '/';
    if (component.climbs) root_size = text.size();
  }
  if (components.empty() || components.back().climbs) {
    // A root, or a relative path's current folder or a folder above it.
    if (relative && !ends_in_separator) {
      if (!text.empty()) text.pop_back();  // "../.." names the folder two above
      if (text.empty()) text = ".";
    } else if (text.empty()) {
      text = "./";
    }
    root_size = name_start = text.size();
  } else if (ends_in_separator) {
    name_start = text.size();
  } else {
    text.pop_back();
  }
  host_path->text = std::move(text);
  host_path->root_size = root_size;
  host_path->name_start = name_start;
  host_path->ends_in_separator = ends_in_separator;
  return true;
}

FoundFolder FindHostFolder(const std::string& spelt, size_t root_size) {
  FoundFolder folder;
  // The components after the root, each ending at its '/'.
  std::vector<size_t> ends;
  for (size_t i = root_size; i < spelt.size(); ++i) {
    if (spelt[i] == '/') ends.push_back(i + 1);
  }
  // The deepest folder that exists as spelt: every folder above it does too.
  size_t exact = ends.size();
  struct stat info;
  for (;;) {
    const size_t size = exact == 0 ? root_size : ends[exact - 1];
    const std::string prefix = spelt.substr(0, size);
    if (::stat(prefix.empty() ? "." : prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      folder.host = prefix;
      break;
    }
    if (exact == 0) {
      folder.host = spelt;  // not even the root is there
      return folder;
    }
    --exact;
  }
  folder.names = CurrentFolderNames(folder.host, info);
  // Below it, each component as the folder above spells it.
  for (size_t i = exact; i < ends.size(); ++i) {
    const size_t begin = i == 0 ? root_size : ends[i - 1];
    const std::string_view name(spelt.data() + begin, ends[i] - 1 - begin);
    std::string_view entry;
    if (folder.names == nullptr || !folder.names->Find(name, &entry)) {
      folder.host.append(spelt, begin, std::string::npos);
      folder.names.reset();
      return folder;
    }
    folder.host += entry;
    folder.host += '/';
    if (::stat(folder.host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      folder.host.append(spelt, ends[i], std::string::npos);
      folder.names.reset();
      return folder;
    }
    folder.names = CurrentFolderNames(folder.host, info);
  }
  folder.found = true;
  return folder;
}

bool ResolveHostPath(const std::string& windows_path, std::string* host_path) {
  HostPath spelt;
  if (!ToHostPath(windows_path, &spelt)) {
    host_path->clear();
    return false;
  }
  if (posix::NameExists(spelt.text)) {
    *host_path = std::move(spelt.text);
    return true;
  }
  if (spelt.name_start == spelt.text.size()) {
    // A root or a folder named by its trailing separator, looked up as a
    // folder; or "." and "..", which have nothing to look up.
    if (spelt.text.back() == '/') {
      *host_path = FindHostFolder(spelt.text, spelt.root_size).host;
    } else {
      *host_path = std::move(spelt.text);
    }
    return true;
  }
  const std::string_view name = std::string_view(spelt.text).substr(spelt.name_start);
  FoundFolder folder = FindHostFolder(spelt.text.substr(0, spelt.name_start), spelt.root_size);
  std::string_view entry = name;
  if (folder.names != nullptr) folder.names->Find(name, &entry);
  folder.host += entry;
  *host_path = std::move(folder.host);
  return true;
}

bool FindEntryIgnoringCase(const std::string& folder, const std::string& name, std::string* entry) {
  entry->clear();
  if (name.empty()) return false;
  std::string folder_path = folder.empty() ? "./" : folder;
  if (folder_path.back() != '/') folder_path += '/';
  if (posix::NameExists(folder_path + name)) {
    *entry = name;
    return true;
  }
  struct stat info;
  if (::stat(folder_path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  const std::shared_ptr<const FolderIndex> names = CurrentFolderNames(folder_path, info);
  std::string_view found;
  if (names == nullptr || !names->Find(name, &found)) return false;
  *entry = std::string(found);
  return true;
}

}  // namespace torvane::platform
