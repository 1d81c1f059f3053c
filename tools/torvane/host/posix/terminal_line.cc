// A line drawn in place ended on a stop, on POSIX systems: a handler of
// SIGINT and SIGTERM that writes the newline and then lets the signal end
// the process.
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "host/terminal_line_internal.h"

namespace torvane::tool {

namespace {

void EndLineOnStop(int signal_number) {
  if (g_line_open.load()) {
    ssize_t ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;  // nothing more can be done for the line
  }
  // The default action, delivered once this handler returns and the signal
  // is unblocked: the process ends as killed by the signal.
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  ::raise(signal_number);
}

}  // namespace

void HandleStops() {
  for (int signal_number : {SIGINT, SIGTERM}) {
    struct sigaction current = {};
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO) != 0) {
      continue;  // ignored, handled by the process, or ours already
    }
    struct sigaction action = {};
    action.sa_handler = EndLineOnStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace torvane::tool
