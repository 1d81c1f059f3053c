// The settings that the commands hand the library before its first export
// call (read from their options by commands/library_options.h), and where the library then looks
// for its databases:
// --db-dir through the library's database-folder override, --read-only
// through its read-only switch, and --drive and --map through the POSIX
// path conversion. Nothing is written anywhere: no profile, no temporary
// file, so nothing is left behind however the tool ends.
#ifndef TORVANE_TOOLS_TORVANE_LIBRARY_LIBRARY_SETTINGS_H_
#define TORVANE_TOOLS_TORVANE_LIBRARY_LIBRARY_SETTINGS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace torvane::tool {

struct LibrarySettings {
  std::string database_folder;                       // --db-dir in Windows form, absolute; "" = DOM
  bool read_only = false;                            // --read-only
  std::vector<std::pair<char, std::string>> drives;  // --drive X=DIR, folders absolute
  std::vector<std::pair<std::string, std::string>> maps;  // --map PREFIX=DIR, folders absolute
};

// The drive of a one-letter text, either case ("d"): 'D'. False for any
// other text.
bool ReadDriveLetter(const std::string& text, char* letter);

// Hands the settings to the library and the path conversion. REQUIRES: no
// export has been called yet. False with a message when one cannot be set.
bool ApplyLibrarySettings(const LibrarySettings& settings, std::string* error);

// Where the library looks for its database files in `mode`, and why there.
struct DatabaseLocation {
  std::string folder;       // Windows form, ending in a backslash; "" for bare file names
  bool configured = false;  // from --db-dir or a DOM value, not a fallback
  // How the folder was found: "--db-dir", "DOM in /etc/VokMulti.INI",
  // "the program's folder, as /etc/VokMulti.INI has no DOM", ...
  std::string origin;
};
DatabaseLocation LocateDatabases(const LibrarySettings& settings, uint16_t mode);
// Starts the library for a command that reads databases: hands it
// `settings` (ApplyLibrarySettings), sets its database mode with SeLogMode
// when the command line gave one, and sets `*location` to where it then
// looks in `mode`. False with a message when a setting cannot be set.
bool StartLibrary(const LibrarySettings& settings, bool mode_given, uint16_t mode,
                  DatabaseLocation* location, std::string* error);
// The folder for a message that found nothing there, with how it was
// found: "/srv/rec/ (DOM in /etc/VokMulti.INI)".
std::string LookedIn(const DatabaseLocation& location);
// What every command says of a folder that holds no database of the kind it
// reads: "no video database in FOLDER (ORIGIN)".
std::string NoDatabaseIn(const DatabaseLocation& location, bool audio);

// A path for the user: the host path of a Windows-form path, or the path as
// it stands with the reason it has no host form ("D:\Rec\x.avi (drive D: is
// not mapped: --drive D=DIR)").
std::string PathForUser(const std::string& windows_path);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_LIBRARY_LIBRARY_SETTINGS_H_
