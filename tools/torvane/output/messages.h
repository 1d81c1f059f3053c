// What every part of the tool says on its way out: the exit statuses and
// the one form of a message on standard error.
#ifndef TORVANE_TOOLS_TORVANE_OUTPUT_MESSAGES_H_
#define TORVANE_TOOLS_TORVANE_OUTPUT_MESSAGES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace torvane::tool {

// Exit statuses of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the work could not be done, or the answer is incomplete
inline constexpr int kExitUsage = 2;   // a wrong argument, a missing folder, a line exec cannot run

// Writes "torvane COMMAND: MESSAGE" ("torvane: MESSAGE" without a command)
// as one line on standard error, its control bytes shown as Printable
// shows them.
void ReportError(const std::string& command, const std::string& message);

// `text` as a terminal may be shown it: each control byte (below 0x20, and
// 0x7F) written as "\xHH", so that a name read from a database can neither
// drive the terminal nor break the line.
std::string Printable(std::string_view text);
// The length of Printable(text).
size_t PrintableLength(std::string_view text);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_OUTPUT_MESSAGES_H_
