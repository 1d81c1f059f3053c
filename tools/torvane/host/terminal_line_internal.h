// Shared by terminal_line.cc and its halves per system (host/posix,
// host/win32): whether a line is open, and the stop handler that ends it.
#ifndef TORVANE_TOOLS_TORVANE_HOST_TERMINAL_LINE_INTERNAL_H_
#define TORVANE_TOOLS_TORVANE_HOST_TERMINAL_LINE_INTERNAL_H_

#include <atomic>

namespace torvane::tool {

// Whether a line drawn in place on standard error is open. Read by the stop
// handler; lock-free so that reading it there is safe.
extern std::atomic<bool> g_line_open;

// Installs the system's handler that ends an open line on a stop, where the
// stop is left to its default action; once is enough.
void HandleStops();

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_HOST_TERMINAL_LINE_INTERNAL_H_
