// The library's options (declared in shared_options.h: --db-dir, --drive,
// --map and --read-only), read into the settings the library is handed
// (library/library_settings.h).
#ifndef TORVANE_TOOLS_TORVANE_COMMANDS_LIBRARY_OPTIONS_H_
#define TORVANE_TOOLS_TORVANE_COMMANDS_LIBRARY_OPTIONS_H_

#include <string>

#include "commands/command_line.h"
#include "library/library_settings.h"

namespace torvane::tool {

// Reads the settings from `line`. False with a message for a folder that
// does not exist, a drive that is not a letter, a map without its '=', or
// a path the library cannot take.
bool ReadLibrarySettings(const CommandLine& line, LibrarySettings* settings, std::string* error);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_COMMANDS_LIBRARY_OPTIONS_H_
