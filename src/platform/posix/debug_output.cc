// Debugger output, which Linux has no counterpart of.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/internal.h"

namespace torvane::platform::posix {

namespace {

void WriteAll(int fd, const char* text, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, text, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // debugger output never reports failure
    text += written;
    size -= static_cast<size_t>(written);
  }
}

}  // namespace

void DebugOutput(const char* text) {
  if (text == nullptr) return;
  // Looked up at every call, so that a change of the variable takes effect.
  const char* target = std::getenv("TORVANE_DEBUG_OUTPUT");
  if (target == nullptr || target[0] == '\0') return;
  size_t size = std::strlen(text);
  if (std::strcmp(target, "-") == 0) {
    WriteAll(STDERR_FILENO, text, size);
    return;
  }
  // Neither a FIFO (whose open would wait for a reader) nor a link at that
  // name is followed: the open does not block or follow a link, and anything
  // but a regular file is left alone.
  ScopedFd fd;
  struct stat info;
  if (OpenRegularFile(target, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0644, &fd, &info) != 0) {
    return;
  }
  WriteAll(fd.get(), text, size);
}

}  // namespace torvane::platform::posix
