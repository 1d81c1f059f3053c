// What every part of the tool says on its way out: the exit statuses and
// the one form of a message on standard error.
#ifndef TORVANE_TOOLS_TORVANE_OUTPUT_MESSAGES_H_
#define TORVANE_TOOLS_TORVANE_OUTPUT_MESSAGES_H_

#include <string>

namespace torvane::tool {

// Exit statuses of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the work could not be done, or the answer is incomplete
inline constexpr int kExitUsage = 2;   // a wrong argument, a missing folder, a line exec cannot run

// Writes "torvane COMMAND: MESSAGE" ("torvane: MESSAGE" without a command)
// as one line on standard error.
void ReportError(const std::string& command, const std::string& message);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_OUTPUT_MESSAGES_H_
