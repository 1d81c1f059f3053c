/*
 * Hands the settings to the library and to the platform's path conversion, then works out which
 * folder the databases are looked for in and why. StartLibrary fixes the order: settings, then
 * database mode, then location. The location carries a worded origin, which LookedIn and
 * NoDatabaseIn put into messages after PathForUser has turned the folder into a host path where
 * there is one.
 */
#include "library/library_settings.h"

#include "config/configuration.h"
#include "config/locations.h"
#include "host/host.h"
#include "platform/platform.h"
#include "torvane/torvane.h"

namespace torvane::tool {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// Writes *letter only on success. 'd' gives 'd' - 'a' + 'A' = 'D'; "" and "D:" fail on their
// length.
bool ReadDriveLetter(const std::string& text, char* letter) {
  if (text.size() != 1 || !IsAsciiLetter(text[0])) return false;
  *letter = text[0] >= 'a' ? static_cast<char>(text[0] - 'a' + 'A') : text[0];
  return true;
}

bool ApplyLibrarySettings(const LibrarySettings& settings, std::string* error) {
  platform::Platform& platform = platform::Platform::Default();
  // Stops at the first drive that is refused; the drives before it stay mapped, as nothing here
  // undoes them.
  for (const auto& [letter, folder] : settings.drives) {
    const platform::Status status = platform.MapDrive(letter, folder);
    if (status == platform::Status::kInvalid) {
      *error = std::string("--drive ") + letter +
               "=DIR is for the Linux build: on Windows the records' drives are the machine's own";
      return false;
    }
    if (status != platform::Status::kOk) {
      *error = std::string("cannot map drive ") + letter + ": " + PlatformErrorReason(status);
      return false;
    }
  }
  // All prefixes go over in one call. An empty list skips it, so a run without --map cannot fail
  // here on a platform that refuses maps.
  if (!settings.maps.empty()) {
    const platform::Status status = platform.MapPathPrefixes(settings.maps);
    if (status == platform::Status::kInvalid) {
      *error = "--map is for the Linux build: on Windows the records' paths are the machine's own";
      return false;
    }
    if (status != platform::Status::kOk) {
      *error = "cannot map the path prefixes: " + PlatformErrorReason(status);
      return false;
    }
  }
  if (settings.read_only) TorvaneSetReadOnly(1);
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
  // Database mode 2 does not use the folder override, so even with --db-dir set it goes on to the
  // lookup below.
  if (!settings.database_folder.empty() && mode != config::kBesideProgramMode) {
    location.folder = settings.database_folder;
    // The folder is not empty here, so back() has a character to read. "C:\Rec" gains a backslash,
    // "C:\" stays as it is.
    if (location.folder.back() != '\\') location.folder += '\\';
    location.configured = true;
    location.origin = "--db-dir";
    return location;
  }
  platform::Platform& platform = platform::Platform::Default();
  config::Locations locations(platform);
  location.folder = locations.GetDatabaseDirectory(mode);
  if (mode == config::kBesideProgramMode) {
    location.configured = true;
    location.origin =
        settings.database_folder.empty()
            ? "the program's folder, for database mode 2"
            : "the program's folder, for database mode 2, which does not use --db-dir";
    return location;
  }
  bool found = false;
  const std::string profile = platform.ProfilePlace(config::kConfigurationFile, &found);
  // A DOM value decides first. `found` only chooses between the two wordings for the fallback: a
  // profile without DOM, or no profile at all.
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
  // The settings must be in place before the exports that a command calls, so SeLogMode comes
  // after them. On failure *location is left untouched.
  if (!ApplyLibrarySettings(settings, error)) return false;
  // Without mode_given the library keeps the mode it has, while `mode` still decides the location;
  // the caller must pass the mode the library will then be in.
  if (mode_given) SeLogMode(mode);
  *location = LocateDatabases(settings, mode);
  return true;
}

std::string NoDatabaseIn(const DatabaseLocation& location, bool audio) {
  return std::string("no ") + (audio ? "audio" : "video") + " database in " + LookedIn(location);
}

std::string LookedIn(const DatabaseLocation& location) {
  return PathForUser(location.folder) + " (" + location.origin + ")";
}

std::string PathForUser(const std::string& windows_path) {
  const std::string host_path = platform::Platform::Default().HostPath(windows_path);
  if (!host_path.empty()) return host_path;
  char letter = 0;
  if (windows_path.size() >= 2 && windows_path[1] == ':' &&
      ReadDriveLetter(windows_path.substr(0, 1), &letter)) {
    return windows_path + " (drive " + letter + ": is not mapped: --drive " + letter + "=DIR)";
  }
  return windows_path + " (a network path, not reachable from here: --map PREFIX=DIR)";
}

}  // namespace torvane::tool
