#include "platform/posix/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/errors.h"
#include "platform/posix/scoped_fd.h"

namespace torvane::platform {

namespace {

static_assert(sizeof(off_t) >= 8, "offsets up to 4 GiB need a 64-bit off_t");

// Share modes are not emulated: every opener shares read and write access
// with every other, which is what the library asks for its own opens, and
// Linux has no share modes to refuse another program's.
class PosixFile final : public File {
 public:
  PosixFile(ScopedFd fd, OpenMode mode) : fd_(std::move(fd)), mode_(mode) {}

  Status Length(uint64_t* length) override {
    *length = 0;
    if (!fd_.valid()) return Status::kIoError;
    struct stat info;
    if (::fstat(fd_.get(), &info) != 0) return StatusFromErrno(errno);
    *length = static_cast<uint64_t>(info.st_size);
    return Status::kOk;
  }

  Status Seek(uint32_t offset) override {
    if (!fd_.valid()) return Status::kIoError;
    if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return StatusFromErrno(errno);
    return Status::kOk;
  }

  Status Read(void* buffer, uint32_t size, uint32_t* got) override {
    *got = 0;
    if (!fd_.valid()) return Status::kIoError;
    char* out = static_cast<char*>(buffer);
    // Like a read of a disk file on Windows, it delivers all that was asked
    // for unless the end of the file comes first.
    while (*got < size) {
      ssize_t result = ::read(fd_.get(), out + *got, size - *got);
      if (result < 0 && errno == EINTR) continue;
      if (result < 0) return StatusFromErrno(errno);
      if (result == 0) break;
      *got += static_cast<uint32_t>(result);
    }
    return Status::kOk;
  }

  Status Write(const void* data, uint32_t size) override {
    if (!fd_.valid()) return Status::kIoError;
    if (mode_ != OpenMode::kReadWrite) return Status::kAccessDenied;
    const char* in = static_cast<const char*>(data);
    uint32_t done = 0;
    while (done < size) {
      ssize_t result = ::write(fd_.get(), in + done, size - done);
      if (result < 0 && errno == EINTR) continue;
      if (result < 0) return StatusFromErrno(errno);
      if (result == 0) return Status::kIoError;
      done += static_cast<uint32_t>(result);
    }
    return Status::kOk;
  }

  Status Close() override {
    if (!fd_.valid()) return Status::kIoError;
    int error = fd_.Close();
    // EINTR leaves the descriptor closed on Linux, with nothing lost.
    if (error == 0 || error == EINTR) return Status::kOk;
    return StatusFromErrno(error);
  }

 private:
  ScopedFd fd_;
  OpenMode mode_;
};

}  // namespace

Status OpenPosixFile(const std::string& host_path, OpenMode mode, std::unique_ptr<File>* file) {
  file->reset();
  int flags = (mode == OpenMode::kReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY;
  // Non-blocking, so that a FIFO cannot stall the open; it is refused below.
  ScopedFd fd(::open(host_path.c_str(), flags | O_NONBLOCK));
  if (!fd.valid()) return StatusFromErrno(errno);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return StatusFromErrno(errno);
  if (!S_ISREG(info.st_mode)) return Status::kAccessDenied;
  int status_flags = ::fcntl(fd.get(), F_GETFL);
  if (status_flags < 0 || ::fcntl(fd.get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
    return StatusFromErrno(errno);
  }
  *file = std::make_unique<PosixFile>(std::move(fd), mode);
  return Status::kOk;
}

Status PosixFileSize(const std::string& host_path, uint32_t* size) {
  *size = 0;
  struct stat info;
  if (::stat(host_path.c_str(), &info) != 0) return StatusFromErrno(errno);
  if (!S_ISDIR(info.st_mode)) *size = static_cast<uint32_t>(static_cast<uint64_t>(info.st_size));
  return Status::kOk;
}

}  // namespace torvane::platform
