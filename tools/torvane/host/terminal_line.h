// A line drawn in place on standard error (a progress line) is ended when a
// stop signal ends the process while it is open, so that what the shell
// writes next starts on a line of its own.
#ifndef TORVANE_TOOLS_TORVANE_HOST_TERMINAL_LINE_H_
#define TORVANE_TOOLS_TORVANE_HOST_TERMINAL_LINE_H_

namespace torvane::tool {

// Says whether a line drawn in place on standard error is open (drawn and
// not yet erased). While one is, a stop that ends the process (SIGINT or
// SIGTERM left to their default action; Ctrl+C, Ctrl+Break or the console
// closing on Windows) first writes a newline to standard error; the process
// then ends as the stop asks, with the same status as without a line. A
// stop that the process handles itself (watch's) is left to it.
void SetLineOpenOnStandardError(bool open);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_HOST_TERMINAL_LINE_H_
