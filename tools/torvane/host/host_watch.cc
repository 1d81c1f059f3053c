// The host services of following a database that read the same on every
// system; the notification and the stop signals are per system
// (host/posix, host/win32).
#include "host/host_watch.h"

#include "host/host_watch_internal.h"

namespace torvane::tool {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

volatile std::sig_atomic_t g_stop_requested = 0;

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The library finds the files as Windows does, whatever their case.
bool WrittenFiles::Names(const std::string& name) const {
  return unnamed || names.count(AsciiLower(name)) != 0;
}

void WrittenFiles::Add(const WrittenFiles& other) {
  names.insert(other.names.begin(), other.names.end());
  unnamed = unnamed || other.unnamed;
}

void WrittenFiles::Forget(const std::string& name) { names.erase(AsciiLower(name)); }

bool ChangeWaiter::stopped() const { return g_stop_requested != 0; }

ChangeWaiter::Wake ChangeWaiter::Wait(WrittenFiles* seen) {
  auto deadline = steady_clock::now() + interval_;
  for (;;) {
    if (stopped()) return Wake::kStopped;
    auto now = steady_clock::now();
    if (now >= deadline) return Wake::kLook;
    Wake wake = Wake::kLook;
    bool woken = false;
    bool ready = WaitForEvent(
        std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1), &wake, &woken);
    if (woken) return wake;
    if (ready) {
      WrittenFiles taken;
      events_.Take(&taken);
      if (!taken.unnamed && taken.names.empty()) continue;  // events of other files
      seen->Add(taken);
      return Wake::kLook;
    }
  }
}

}  // namespace torvane::tool
