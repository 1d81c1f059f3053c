// The path of the running program, in Windows form.
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/code_page.h"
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
      // In the records' code page, as every Windows-form path is; a path
      // with a name the code page cannot write cannot be told.
      std::string path;
      if (!Utf8ToAnsi(std::string_view(buffer.data(), static_cast<size_t>(length)), &path)) {
        return std::string();
      }
      return ToWindowsPath(std::move(path));
    }
    if (buffer.size() >= kMaxPathLength) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace torvane::platform::posix
