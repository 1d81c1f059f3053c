// The options that name the databases a reading command is about: --mode,
// --camera and --sub.
#ifndef TORVANE_TOOLS_TORVANE_COMMANDS_DATABASE_OPTIONS_H_
#define TORVANE_TOOLS_TORVANE_COMMANDS_DATABASE_OPTIONS_H_

#include <cstdint>
#include <string>

#include "commands/command_line.h"
#include "library/database_files.h"

namespace torvane::tool {

struct DatabaseOptions {
  uint16_t mode = kRecorderMode;
  bool mode_given = false;
  int camera = 0;  // 1-64; 0 when --camera is not given
  int sub_index = 0;
};

// Reads --mode, --camera and --sub of a command that takes no positional
// arguments. Answers -1 when they are sound, else the exit status after a
// usage error.
int ParseDatabaseOptions(const std::string& command, const CommandLine& line,
                         DatabaseOptions* options);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_COMMANDS_DATABASE_OPTIONS_H_
