/*
 * Reads the library options of a command line into LibrarySettings and hands them to the library.
 * AddLibraryOptions declares the options, ReadLibrarySettings checks them and makes their folders
 * absolute, and ApplyLibrarySettings passes them on. StartLibrary joins that last step with the
 * database mode and the folder to look in. A failure travels up as false with its message in
 * *error, and the first one ends the work.
 */
#include "library_settings.h"

#include "config/configuration.h"
#include "config/locations.h"
#include "host.h"
#include "platform/platform.h"
#include "record_path.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

// "KEY=VALUE", cut at the first '='; false without one or with either side
// empty.
bool SplitAssignment(const std::string& text, std::string* key, std::string* value) {
  // Only the first '=' cuts, so a folder may contain one: "D=/mnt/a=b" gives "D" and "/mnt/a=b".
  // "D=" is refused, as equals + 1 is 2, its whole size.
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) return false;
  *key = text.substr(0, equals);
  *value = text.substr(equals + 1);
  return true;
}

// The absolute host path of an existing folder given by `option`.
bool ExistingFolder(const std::string& option, const std::string& folder, std::string* absolute,
                    std::string* error) {
  // Tested apart from a missing folder, whose message would otherwise end in an empty name.
  if (folder.empty()) {
    *error = option + " needs a folder";
    return false;
  }
  if (!IsDirectory(folder)) {
    *error = option + ": no such folder: " + folder;
    return false;
  }
  *absolute = AbsolutePath(folder);
  // The folder is known to exist by now, so an empty result means that its full path could not be
  // worked out.
  if (absolute->empty()) {
    *error = option + ": cannot tell the full path of " + folder + ": " + LastErrorReason();
    return false;
  }
  return true;
}

// Compares plain ranges rather than calling isalpha, so the answer does not change with the
// locale.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void AddLibraryOptions(bool read_only_option, OptionSet* options) {
  options->with_value.insert({"--db-dir", "--drive", "--map"});
  // These two may be given several times, one mapping each; ReadLibrarySettings walks them with
  // Values().
  options->repeatable.insert({"--drive", "--map"});
  if (read_only_option) options->flags.insert("--read-only");
}

// *settings is reset first and then filled option by option, so after a false return it may hold
// only part of them and must not be applied.
bool ReadLibrarySettings(const CommandLine& line, LibrarySettings* settings, std::string* error) {
  *settings = LibrarySettings();
  settings->read_only = line.Has("--read-only");
  if (line.Has("--db-dir")) {
    std::string absolute;
    if (!ExistingFolder("--db-dir", line.Value("--db-dir"), &absolute, error)) return false;
    // The library reads its paths in the records' code page.
    const std::string folder = RecordPath(absolute);
    // An empty record path means that the folder's name cannot be written in the records' code
    // page.
    if (folder.empty()) {
      *error = "--db-dir: " + RecordPathProblem(absolute);
      return false;
    }
    // The library names its files within the system's 260 characters.
    if (folder.size() >= config::kValueBufferSize) {
      *error = "--db-dir: the folder's path is longer than " +
               std::to_string(config::kValueBufferSize - 1) + " characters: " + folder;
      return false;
    }
    // The length was measured on this converted path, which is what the library receives, not on
    // the path as typed.
    settings->database_folder = folder;
  }
  for (const std::string& text : line.Values("--drive")) {
    std::string letter;
    std::string folder;
    // The key must be one bare letter: "d=/mnt/rec" passes, "D:=/mnt/rec" fails because its key
    // has two characters.
    if (!SplitAssignment(text, &letter, &folder) || letter.size() != 1 ||
        !IsAsciiLetter(letter[0])) {
      *error =
          "--drive needs a drive letter and a folder, such as D=/mnt/rec, not \"" + text + "\"";
      return false;
    }
    std::string absolute;
    if (!ExistingFolder("--drive", folder, &absolute, error)) return false;
    // Stored in upper case, so d= and D= name the same drive. Repeated drives are all kept, in the
    // order given.
    settings->drives.emplace_back(UpperAscii(letter[0]), absolute);
  }
  for (const std::string& text : line.Values("--map")) {
    std::string prefix;
    std::string folder;
    if (!SplitAssignment(text, &prefix, &folder)) {
      *error = "--map needs a path prefix and a folder, such as 'D:\\Rec=/mnt/copy', not \"" +
               text + "\"";
      return false;
    }
    // Only the folder is checked and made absolute; the prefix is stored as typed.
    std::string absolute;
    if (!ExistingFolder("--map", folder, &absolute, error)) return false;
    // The separator of the maps' list cannot be part of one.
    if (prefix.find(';') != std::string::npos || absolute.find(';') != std::string::npos) {
      *error = "--map: a prefix or folder with ';' cannot be mapped: " + text;
      return false;
    }
    settings->maps.emplace_back(prefix, absolute);
  }
  return true;
}

// Stops at the first step that fails, with no undo: drives mapped before it stay mapped.
bool ApplyLibrarySettings(const LibrarySettings& settings, std::string* error) {
  for (const auto& [letter, folder] : settings.drives) {
    if (!MapDrive(letter, folder, error)) return false;
  }
  if (!settings.maps.empty() && !MapPrefixes(settings.maps, error)) return false;
  if (settings.read_only) TorvaneSetReadOnly(1);
  // An empty folder makes no call, which leaves the library to its own DOM lookup.
  if (!settings.database_folder.empty() &&
      TorvaneSetDatabaseDirectory(settings.database_folder.c_str()) == 0) {
    *error = "the library cannot take the database folder " + settings.database_folder +
             ": out of memory";
    return false;
  }
  return true;
}

DatabaseLocation LocateDatabases(const LibrarySettings& settings, uint16_t mode) {
  DatabaseLocation location;
  if (!settings.database_folder.empty()) {
    location.folder = settings.database_folder;
    // File names are appended straight to the folder, so it must end in exactly one separator.
    if (location.folder.back() != '\\') location.folder += '\\';
    location.configured = true;
    location.origin = "--db-dir";
    return location;
  }
  platform::Platform& platform = platform::Platform::Default();
  config::Locations locations(platform);
  location.folder = locations.GetDatabaseDirectory(mode);
  // Counts as configured because the mode itself asks for this folder; it is not a fallback for a
  // missing DOM.
  if (mode == config::kBesideProgramMode) {
    location.configured = true;
    location.origin = "the program's folder, for database mode 2";
    return location;
  }
  bool found = false;
  const std::string profile = ConfigurationFilePlace(&found);
  // A DOM value decides first; `found` then only tells a profile without DOM from a missing
  // profile.
  if (!config::ReadDatabaseDirectorySetting(platform).empty()) {
    location.configured = true;
    location.origin = "DOM in " + profile;
  } else if (found) {
    location.origin = "the program's folder, as " + profile + " has no DOM";
  } else {
    location.origin = "the program's folder, as there is no " + profile;
  }
  return location;
}

bool StartLibrary(const LibrarySettings& settings, bool mode_given, uint16_t mode,
                  DatabaseLocation* location, std::string* error) {
  // Settings go in before SeLogMode, and the location is worked out last, so *location is written
  // only on success.
  if (!ApplyLibrarySettings(settings, error)) return false;
  if (mode_given) SeLogMode(mode);
  *location = LocateDatabases(settings, mode);
  return true;
}

std::string LookedIn(const DatabaseLocation& location) {
  return PathForUser(location.folder) + " (" + location.origin + ")";
}

std::string PathForUser(const std::string& windows_path) {
  const std::string host_path = HostPath(windows_path);
  if (!host_path.empty()) return host_path;
  // The size test guards both index reads. "D:\Rec" is taken as a drive path, while a path that
  // starts with two backslashes fails at index 1 and gets the network wording.
  if (windows_path.size() >= 2 && windows_path[1] == ':' && IsAsciiLetter(windows_path[0])) {
    const char letter = UpperAscii(windows_path[0]);
    return windows_path + " (drive " + letter + ": is not mapped: --drive " + letter + "=DIR)";
  }
  return windows_path + " (a network path, not reachable from here: --map PREFIX=DIR)";
}

}  // namespace torvane::tool
