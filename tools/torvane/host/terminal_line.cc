// A line drawn in place ended on a stop, the part that reads the same on
// every system; the stop handler is per system (host/posix, host/win32).
#include "host/terminal_line.h"

#include "host/terminal_line_internal.h"

namespace torvane::tool {

std::atomic<bool> g_line_open{false};

void SetLineOpenOnStandardError(bool open) {
  if (open) HandleStops();
  g_line_open.store(open);
}

}  // namespace torvane::tool
