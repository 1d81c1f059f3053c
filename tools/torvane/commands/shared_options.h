// The options that several commands take, each declared once with its help,
// so that they read the same in every command.
#ifndef TORVANE_TOOLS_TORVANE_COMMANDS_SHARED_OPTIONS_H_
#define TORVANE_TOOLS_TORVANE_COMMANDS_SHARED_OPTIONS_H_

#include <string>
#include <vector>

#include "commands/option_declarations.h"

namespace torvane::tool {

// The library's settings: --db-dir, --read-only (with `read_only`), --drive
// and --map; read by ReadLibrarySettings (library_options.h).
std::vector<OptionDecl> LibraryOptions(bool read_only);

// The databases a command reads: --mode, -c/--camera, -s/--sub, --audio.
OptionDecl ModeOption();
OptionDecl CameraOption();
OptionDecl SubOption();
OptionDecl AudioOption();
// -r/--refresh: LoadDBNoReLoad rather than LoadDB.
OptionDecl RefreshOption();
// -f/--format with the formats `forms` ("table|csv|json") and their help.
OptionDecl FormatOption(const std::string& forms, const std::string& help);
// -q/--quiet.
OptionDecl QuietOption();

// The times (time_options.h): --at, --from and --to take a stamp or an ISO
// 8601 time; --max-clip a length; --time the form times are shown in.
OptionDecl AtOption();
std::vector<OptionDecl> IntervalOptions();
OptionDecl MaxClipOption();
OptionDecl TimeFormOption();

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_COMMANDS_SHARED_OPTIONS_H_
