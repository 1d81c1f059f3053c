// Files opened through file descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/internal.h"
#include "platform/posix/paths.h"

namespace torvane::platform::posix {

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
    if (::fstat(fd_.get(), &info) != 0) return StatusFromLastError();
    *length = static_cast<uint64_t>(info.st_size);
    return Status::kOk;
  }

  Status Seek(uint32_t offset) override {
    if (!fd_.valid()) return Status::kIoError;
    if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return StatusFromLastError();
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
      if (result < 0) return StatusFromLastError();
      if (result == 0) break;
      *got += static_cast<uint32_t>(result);
    }
    return Status::kOk;
  }

  Status ReadAt(uint32_t offset, void* buffer, uint32_t size, uint32_t* got) override {
    *got = 0;
    if (!fd_.valid()) return Status::kIoError;
    char* out = static_cast<char*>(buffer);
    while (*got < size) {
      ssize_t result =
          ::pread(fd_.get(), out + *got, size - *got, static_cast<off_t>(offset) + *got);
      if (result < 0 && errno == EINTR) continue;
      if (result < 0) return StatusFromLastError();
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
      if (result < 0) return StatusFromLastError();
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
    return StatusFromError(error);
  }

 private:
  ScopedFd fd_;
  OpenMode mode_;
};

// A held file. POSIX gives an open file no effect on other openers, so
// holding one open changes nothing but the count of descriptors in use:
// nothing is kept open, and a client that holds thousands of databases
// keeps its descriptors for the files it reads.
class HeldFile final : public File {
 public:
  // Nothing is read or written through a held file.
  Status Length(uint64_t* length) override {
    *length = 0;
    return Status::kIoError;
  }
  Status Seek(uint32_t) override { return Status::kIoError; }
  Status Read(void*, uint32_t, uint32_t* got) override {
    *got = 0;
    return Status::kIoError;
  }
  Status ReadAt(uint32_t, void*, uint32_t, uint32_t* got) override {
    *got = 0;
    return Status::kIoError;
  }
  Status Write(const void*, uint32_t) override { return Status::kIoError; }
  Status Close() override {
    if (closed_) return Status::kIoError;
    closed_ = true;
    return Status::kOk;
  }

 private:
  bool closed_ = false;
};

Status OpenHostFile(const std::string& host_path, OpenMode mode, std::unique_ptr<File>* file) {
  ScopedFd fd;
  struct stat info;
  const int error =
      OpenRegularFile(host_path, mode == OpenMode::kReadWrite ? O_RDWR : O_RDONLY, 0, &fd, &info);
  if (error == kNotRegularFile) return Status::kAccessDenied;
  // A folder opened for writing fails with EISDIR, so these are a file's
  // refusals of write access.
  if (mode == OpenMode::kReadWrite && (error == EACCES || error == EPERM || error == EROFS)) {
    return Status::kWriteRefused;
  }
  if (error != 0) return StatusFromError(error);
  *file = std::make_unique<PosixFile>(std::move(fd), mode);
  return Status::kOk;
}

}  // namespace

int OpenRegularFile(const std::string& host_path, int flags, mode_t create_mode, ScopedFd* fd,
                    struct stat* info) {
  fd->Reset(::open(host_path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, create_mode));
  if (!fd->valid()) return errno;
  if (::fstat(fd->get(), info) != 0) {
    const int error = errno;
    fd->Reset();
    return error;
  }
  if (!S_ISREG(info->st_mode)) {
    fd->Reset();
    return kNotRegularFile;
  }
  const int status_flags = ::fcntl(fd->get(), F_GETFL);
  if (status_flags < 0 || ::fcntl(fd->get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    fd->Reset();
    return error;
  }
  return 0;
}

Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  file->reset();
  std::string host_path;
  if (!ResolveHostPath(path, &host_path)) return Status::kNotFound;
  return OpenHostFile(host_path, mode, file);
}

Status HoldFile(const std::string& path, std::unique_ptr<File>* file) {
  file->reset();
  std::unique_ptr<File> opened;
  const Status status = OpenFile(path, OpenMode::kRead, &opened);
  if (status != Status::kOk) return status;
  // Closed at once: a read-only descriptor has nothing to report at close.
  static_cast<void>(opened->Close());
  *file = std::make_unique<HeldFile>();
  return Status::kOk;
}

Status FileSize(const std::string& path, uint32_t* size) {
  *size = 0;
  std::string host_path;
  if (!ResolveHostPath(path, &host_path)) return Status::kNotFound;
  struct stat info;
  if (::stat(host_path.c_str(), &info) != 0) return StatusFromLastError();
  if (!S_ISDIR(info.st_mode)) *size = static_cast<uint32_t>(static_cast<uint64_t>(info.st_size));
  return Status::kOk;
}

}  // namespace torvane::platform::posix
