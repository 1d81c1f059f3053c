// A move-only owner of one file descriptor, closed on destruction.
#ifndef TORVANE_PLATFORM_POSIX_SCOPED_FD_H_
#define TORVANE_PLATFORM_POSIX_SCOPED_FD_H_

#include <unistd.h>

#include <cerrno>

namespace torvane::platform {

class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(ScopedFd&& other) noexcept : fd_(other.Release()) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() { Reset(); }

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }

  // Gives up ownership; the caller closes the answer.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Closes the descriptor held (its error dropped: callers that care call
  // Close) and takes `fd`.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

  // Closes the descriptor; answers the errno of a failed close, else 0. On
  // Linux the descriptor is gone even when close fails, so it is never retried.
  int Close() {
    if (fd_ < 0) return 0;
    int result = ::close(Release());
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_ = -1;
};

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_SCOPED_FD_H_
