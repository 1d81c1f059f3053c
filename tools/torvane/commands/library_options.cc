/*
 * Turns --db-dir, --drive and --map into checked library settings with absolute folders, without
 * calling the library's exports. Each folder must exist, and the two assignment options are first
 * cut into their halves. The first problem ends the reading with a message, and the settings may
 * then be partly filled.
 */
#include "commands/library_options.h"

#include "config/configuration.h"
#include "host/host.h"
#include "library/library_settings.h"
#include "library/record_path.h"

namespace torvane::tool {

namespace {

// "KEY=VALUE", cut at the first '='; false without one or with either side
// empty.
bool SplitAssignment(const std::string& text, std::string* key, std::string* value) {
  // Only the first '=' cuts: "D=/mnt/a=b" gives "D" and "/mnt/a=b". A key therefore cannot contain
  // one.
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) return false;
  *key = text.substr(0, equals);
  *value = text.substr(equals + 1);
  return true;
}

// The absolute host path of an existing folder given by `option`.
bool ExistingFolder(const std::string& option, const std::string& folder, std::string* absolute,
                    std::string* error) {
  // Can happen with --db-dir given an empty value; SplitAssignment has already refused empty
  // folders for the other two.
  if (folder.empty()) {
    *error = option + " needs a folder";
    return false;
  }
  if (!IsDirectory(folder)) {
    *error = option + ": no such folder: " + folder;
    return false;
  }
  *absolute = AbsolutePath(folder);
  // An empty result is how AbsolutePath reports failure.
  if (absolute->empty()) {
    *error = option + ": cannot tell the full path of " + folder + ": " + LastErrorReason();
    return false;
  }
  return true;
}

}  // namespace

bool ReadLibrarySettings(const CommandLine& line, LibrarySettings* settings, std::string* error) {
  *settings = LibrarySettings();
  settings->read_only = line.Has("--read-only");
  // Without the option the database folder keeps its default.
  if (line.Has("--db-dir")) {
    std::string absolute;
    if (!ExistingFolder("--db-dir", line.Value("--db-dir"), &absolute, error)) return false;
    // The library reads its paths in the records' code page.
    const std::string folder = RecordPath(absolute);
    // Empty when the path cannot be written in that code page; RecordPathProblem words the reason.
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
    // Stored in the record form, while the drives and maps below keep host paths.
    settings->database_folder = folder;
  }
  for (const std::string& text : line.Values("--drive")) {
    std::string letter;
    std::string folder;
    char drive = 0;
    if (!SplitAssignment(text, &letter, &folder) || !ReadDriveLetter(letter, &drive)) {
      *error =
          "--drive needs a drive letter and a folder, such as D=/mnt/rec, not \"" + text + "\"";
      return false;
    }
    std::string absolute;
    if (!ExistingFolder("--drive", folder, &absolute, error)) return false;
    // Entries are kept in the order given, and a letter given twice is kept twice.
    settings->drives.emplace_back(drive, absolute);
  }
  for (const std::string& text : line.Values("--map")) {
    std::string prefix;
    std::string folder;
    if (!SplitAssignment(text, &prefix, &folder)) {
      *error = "--map needs a path prefix and a folder, such as 'D:\\Rec=/mnt/copy', not \"" +
               text + "\"";
      return false;
    }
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

}  // namespace torvane::tool
