#include "serve/served_files.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

namespace torvane::tool {

#ifdef _WIN32
using HostStat = struct _stat64;
int StatPath(const char* path, HostStat* status) { return _stat64(path, status); }
int StatOpen(std::FILE* file, HostStat* status) { return _fstat64(_fileno(file), status); }
int64_t ChangedNs(const HostStat& status) { return int64_t{status.st_mtime} * 1000000000; }
int SeekTo(std::FILE* file, uint64_t offset) {
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET);
}
#else
using HostStat = struct stat;
int StatPath(const char* path, HostStat* status) { return ::stat(path, status); }
int StatOpen(std::FILE* file, HostStat* status) { return ::fstat(fileno(file), status); }
int64_t ChangedNs(const HostStat& status) {
  return int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec;
}
int SeekTo(std::FILE* file, uint64_t offset) {
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET);
}
#endif

FileStamp StampOf(const std::string& host_path) {
  FileStamp stamp;
  HostStat status;
  if (host_path.empty() || StatPath(host_path.c_str(), &status) != 0) return stamp;
  stamp.exists = true;
  stamp.size = static_cast<uint64_t>(status.st_size);
  stamp.changed_ns = ChangedNs(status);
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
  HostStat status;
  if (StatOpen(file_, &status) != 0 || (status.st_mode & S_IFMT) != S_IFREG) {
    *reason = "it is not a regular file";
    return false;
  }
  size_ = static_cast<uint64_t>(status.st_size);
  return true;
}

size_t ReadFile::ReadAt(uint64_t offset, char* buffer, size_t length) {
  if (file_ == nullptr || SeekTo(file_, offset) != 0) return 0;
  return std::fread(buffer, 1, length, file_);
}

}  // namespace torvane::tool
