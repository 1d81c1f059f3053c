// A line drawn in place ended on a stop, on Windows: a console handler that
// writes the newline and then leaves the stop to the handlers after it.
#include <windows.h>

#include "host/terminal_line_internal.h"

namespace torvane::tool {

namespace {

BOOL WINAPI EndLineOnStop(DWORD /*event*/) {
  if (g_line_open.load()) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\r\n", 2, &written, nullptr);
  }
  return FALSE;  // the next handler, in the end the system's, ends the process
}

}  // namespace

void HandleStops() {
  static bool installed = false;
  if (!installed) installed = SetConsoleCtrlHandler(EndLineOnStop, TRUE) != 0;
}

}  // namespace torvane::tool
