// The tool's commands and what they share: messages, exit statuses and the
// library's database folder.
#ifndef TORVANE_TOOLS_TORVANE_COMMANDS_H_
#define TORVANE_TOOLS_TORVANE_COMMANDS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "host.h"
#include "torvane/torvane.h"

namespace torvane::tool {

// Each runs one command on the words after its name and answers the exit
// status.
int RunExecCommand(const std::vector<std::string>& args);
int RunListCommand(const std::vector<std::string>& args);
int RunRecordCommand(const std::vector<std::string>& args);
int RunTimelineCommand(const std::vector<std::string>& args);
int RunWatchCommand(const std::vector<std::string>& args);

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

// Applies --db-dir DIR (with --set-dom) for the library: DIR must be an
// existing folder. Answers kExitOk, or reports and answers kExitUsage.
int ApplyDatabaseDirectory(const std::string& command, const CommandLine& line,
                           DatabaseDirectoryOverride* directory_override);

// The six tables GetDBArray hands out for one slot.
struct SlotTables {
  CStringArray* names = nullptr;
  CByteArray* kinds = nullptr;
  CStringArray* starts = nullptr;
  CStringArray* ends = nullptr;
  CDWordArray* offsets = nullptr;
  CStringArray* paths = nullptr;

  // True when every table is set.
  bool complete() const;
};

// GetDBArray of (camera index, sub-index) into `tables`; true when it
// answers true.
bool GetSlotTables(int32_t camera, int32_t sub_index, SlotTables* tables);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_COMMANDS_H_
