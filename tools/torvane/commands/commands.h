// The tool's commands and what they share: messages, exit statuses and
// option parsing (command_messages.cc).
#ifndef TORVANE_TOOLS_TORVANE_COMMANDS_COMMANDS_H_
#define TORVANE_TOOLS_TORVANE_COMMANDS_COMMANDS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "commands/option_declarations.h"
#include "host/host.h"
#include "library/handed_out_tables.h"
#include "output/messages.h"
#include "output/row_writers.h"
#include "torvane/torvane.h"

namespace torvane::tool {

// Each runs one command on the words after its name and answers the exit
// status.
int RunCheckCommand(const std::vector<std::string>& args);
int RunExecCommand(const std::vector<std::string>& args);
int RunListCommand(const std::vector<std::string>& args);
int RunRecordCommand(const std::vector<std::string>& args);
int RunServeCommand(const std::vector<std::string>& args);
int RunTimelineCommand(const std::vector<std::string>& args);
int RunWatchCommand(const std::vector<std::string>& args);

// What `check` diagnoses, and how it reports.
struct CheckRequest {
  std::string folder;  // Windows form, ending in a backslash
  std::string origin;  // how the folder was found: "--db-dir", "DOM in ..."
  uint16_t mode = 1;   // the database mode that names the files
  int camera = 0;      // 1-64; 0 = every camera with a database
  bool audio = false;  // the audio databases instead of video
  int sub_index = -1;  // of audio: the file of that sub-index only; -1 = every one
  bool quiet = false;
  Format format = Format::kTable;
};
// Diagnoses the database files of `request`, read-only, writes one row per
// file and answers the exit status of `check`: kExitOk when every file is
// consistent (or empty), kExitFailed otherwise or when there is none. `record --check` runs it for
// the file it writes.
int CheckDatabases(const std::string& command, const CheckRequest& request);

// "torvane 0.1.0", from the public header's version.
std::string VersionText();

// ReportError with a pointer to the command's help; answers kExitUsage.
int UsageError(const std::string& command, const std::string& message);

// Parses the options of `command` (its declaration), handling --help (prints
// the usage made from it) and --version. Answers -1 to go on, else the exit
// status to end with.
int ParseOptions(const CommandDecl& command, const std::vector<std::string>& args,
                 CommandLine* line);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_COMMANDS_COMMANDS_H_
