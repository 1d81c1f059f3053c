// The server is built on POSIX systems only (CMakeLists.txt): the Windows
// build's tool has no serve.
#include "serve/served_files.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

namespace torvane::tool {

// An empty path or a failed stat gives the default stamp, with exists false and zeros, so two such
// stamps compare equal.
FileStamp StampOf(const std::string& host_path) {
  FileStamp stamp;
  struct stat status;
  if (host_path.empty() || ::stat(host_path.c_str(), &status) != 0) return stamp;
  stamp.exists = true;
  stamp.size = static_cast<uint64_t>(status.st_size);
  // The seconds are widened to 64 bits before the multiplication, and the nanoseconds keep two
  // changes within one second apart.
  stamp.changed_ns = int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec;
  return stamp;
}

ReadFile::~ReadFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool ReadFile::Open(const std::string& host_path, std::string* reason) {
  file_ = host_path.empty() ? nullptr : std::fopen(host_path.c_str(), "rb");
  if (file_ == nullptr) {
    *reason = host_path.empty() ? "it has no path on this host" : std::strerror(errno);
    return false;
  }
  struct stat status;
  // Asking the open handle, not the path, ties the check and the size to the file that will be
  // read. On Linux fopen can open a directory for reading.
  if (::fstat(fileno(file_), &status) != 0 || (status.st_mode & S_IFMT) != S_IFREG) {
    *reason = "it is not a regular file";
    return false;
  }
  size_ = static_cast<uint64_t>(status.st_size);
  return true;
}

// Each call seeks first, so ranges may be read in any order.
size_t ReadFile::ReadAt(uint64_t offset, char* buffer, size_t length) {
  if (file_ == nullptr || ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
  return std::fread(buffer, 1, length, file_);
}

}  // namespace torvane::tool
