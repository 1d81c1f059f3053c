#include "host/terminal_line.h"

#include <atomic>
#include <initializer_list>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace torvane::tool {

namespace {

// Read by the stop handler; lock-free so that reading it there is safe.
std::atomic<bool> g_line_open{false};

#ifdef _WIN32

BOOL WINAPI EndLineOnStop(DWORD /*event*/) {
  if (g_line_open.load()) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\r\n", 2, &written, nullptr);
  }
  return FALSE;  // the next handler, in the end the system's, ends the process
}

void HandleStops() {
  static bool installed = false;
  if (!installed) installed = SetConsoleCtrlHandler(EndLineOnStop, TRUE) != 0;
}

#else  // POSIX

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

#endif

}  // namespace

void SetLineOpenOnStandardError(bool open) {
  if (open) HandleStops();
  g_line_open.store(open);
}

}  // namespace torvane::tool
