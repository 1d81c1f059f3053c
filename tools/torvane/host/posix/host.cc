// The tool's host services on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/host.h"
#include "host/system_error.h"

namespace torvane::tool {

// Answers questions about paths, folders and the clock through direct system calls. Path look-ups
// use stat, so a symbolic link is judged by its target. Failures come back as false, an empty
// string or zeroed fields, and a failed call's reason is left in errno for SystemErrorReason.
std::string SystemErrorReason() { return errno == 0 ? std::string() : std::strerror(errno); }

const char kPathSeparator = '/';

bool IsDirectory(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

std::string NotAFileKind(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return std::string();
  if (S_ISDIR(status.st_mode)) return "a folder";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  if (S_ISFIFO(status.st_mode)) return "a FIFO";
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "a device";
  return "a special file";
}

std::string AbsolutePath(const std::string& path) {
  // With a null buffer realpath allocates the result, which is copied and then freed here.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  std::string result(resolved);
  std::free(resolved);
  return result;
}

std::string FromWorkingFolder(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* folder = ::getcwd(nullptr, 0);
  if (folder == nullptr) return std::string();
  // Nothing is normalised: in "/home/u", "a/../b" gives "/home/u/a/../b", and an empty path gives
  // "/home/u/".
  std::string result = JoinPath(folder, path);
  std::free(folder);
  return result;
}

bool MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  // The stat inside IsDirectory may overwrite errno, so mkdir's own reason is kept and put back.
  const int error = errno;
  if (IsDirectory(path)) return true;
  errno = error;
  return false;
}

bool CreateFileIfMissing(const std::string& path) {
  // Without O_EXCL an existing file opens too, but one that refuses writing makes this fail.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

bool CutFile(const std::string& path, uint64_t length) {
  // A length past the end would grow the file with zero bytes.
  return ::truncate(path.c_str(), static_cast<off_t>(length)) == 0;
}

void PrepareStandardStreams() {}

LocalTime CurrentLocalTime() {
  std::time_t now = std::time(nullptr);
  struct tm fields;
  LocalTime result;
  if (::localtime_r(&now, &fields) == nullptr) return result;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  result.year = fields.tm_year + 1900;
  result.month = fields.tm_mon + 1;
  result.day = fields.tm_mday;
  result.hour = fields.tm_hour;
  result.minute = fields.tm_min;
  result.second = fields.tm_sec;
  return result;
}

AviLibraryScope::AviLibraryScope() {}
AviLibraryScope::~AviLibraryScope() {}

}  // namespace torvane::tool
