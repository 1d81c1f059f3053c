// The tool's commands and what they share: messages, exit statuses and
// option parsing (command_messages.cc).
#ifndef TORVANE_TOOLS_TORVANE_COMMANDS_H_
#define TORVANE_TOOLS_TORVANE_COMMANDS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "handed_out_tables.h"
#include "host.h"
#include "row_writers.h"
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
  // A file whose header is only behind its records (IsRepairable) passes as
  // well: the recorder's judgement, whose next append brings it up to date.
  bool repairable_passes = false;
};
// Diagnoses the database files of `request`, read-only, writes one row per
// file and answers the exit status of `check`: kExitOk when every file is
// consistent (or empty, or repairable when the request lets it pass),
// kExitFailed otherwise or when there is none. `record --check` runs it for
// the file it writes.
int CheckDatabases(const std::string& command, const CheckRequest& request);

// "torvane 0.1.0", from the public header's version.
std::string VersionText();

// Writes "torvane COMMAND: MESSAGE" as one line on standard error.
void ReportError(const std::string& command, const std::string& message);
// ReportError with a pointer to the command's help; answers kExitUsage.
int UsageError(const std::string& command, const std::string& message);

// Parses the command's options, handling --help (prints `usage`) and
// --version. Answers -1 to go on, else the exit status to end with.
int ParseOptions(const std::string& command, const std::vector<std::string>& args,
                 OptionSet options, const char* usage, CommandLine* line);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_COMMANDS_H_
