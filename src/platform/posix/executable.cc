// The path of the running program.
#include <unistd.h>

#include <vector>

#include "platform/posix/internal.h"
#include "platform/windows_path.h"

namespace torvane::platform::posix {

namespace {

// Bounds the buffer growth; no real path is this long.
constexpr size_t kMaxPathLength = 1u << 16;

}  // namespace

std::string ExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::string();
    // readlink cuts a long target silently: a full buffer may be cut.
    if (static_cast<size_t>(length) < buffer.size()) {
      return ToWindowsPath(std::string(buffer.data(), static_cast<size_t>(length)));
    }
    if (buffer.size() >= kMaxPathLength) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace torvane::platform::posix
