// Shared by the files of the POSIX backend: the descriptor owner, the
// translation of errno values, the helpers that several subjects need, and
// each subject's entry points, which platform.cc gathers into the backend's
// Platform. The entry points have the names of the Win32 backend's.
#ifndef TORVANE_PLATFORM_POSIX_INTERNAL_H_
#define TORVANE_PLATFORM_POSIX_INTERNAL_H_

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace torvane::platform::posix {

// A move-only owner of one file descriptor, closed on destruction.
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

// The status that a failed call with errno `error` stands for, and that of
// errno itself. A failure that left no errno (0) is an I/O error.
Status StatusFromError(int error);
Status StatusFromLastError();

// A path separator of Windows form: the backslash, or the slash, which
// Windows takes as one too.
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// ASCII case, as Windows ignores it in the names of files, of profile
// sections and of keys.
inline char ToLowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char ToUpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

// Whether anything is at `host_path`, a dangling symbolic link included.
inline bool NameExists(const std::string& host_path) {
  struct stat info;
  return ::lstat(host_path.c_str(), &info) == 0;
}

// Answer of OpenRegularFile for anything but a regular file.
constexpr int kNotRegularFile = -1;

// Opens the host file `host_path` with `flags` (and `create_mode` for
// O_CREAT), adding O_CLOEXEC and O_NOCTTY, and checks that it is a regular
// file. The open does not block, so that a FIFO cannot stall it; the file is
// in blocking mode again when this succeeds. Answers 0 with *fd open and
// *info its status; else the errno of the open, fstat or fcntl that failed,
// or kNotRegularFile (*info then tells what the file is), with *fd closed.
int OpenRegularFile(const std::string& host_path, int flags, mode_t create_mode, ScopedFd* fd,
                    struct stat* info);

// Each subject's calls, with the contracts of the Platform members of the
// same names; paths are of Windows form.
// The mutex of that exact, case-sensitive name. As on Windows, "Local\" +
// name is the bare name, any other backslash in the name gives kNotFound, a
// name of 260 characters or more gives kInvalid, and "" makes a new unnamed
// mutex every time. A lock place or an object that another user has taken
// gives kAccessDenied, a damaged object kInvalid, at once and without
// waiting for anything.
Status CreateNamedMutex(const std::string& name, std::unique_ptr<NamedMutex>* mutex);
// Why the calling thread's latest CreateNamedMutex or named Wait could not
// use the mutex's lock place or object; each problem is written to the
// debugger output too.
std::string NamedMutexProblem();
// The private-profile read into a buffer, with the results of
// GetPrivateProfileStringA: at most size - 1 characters and a NUL into
// `buffer` (nothing when size is 0); answers the number of characters
// copied. A bare file name (no folder, no drive) is looked up, ignoring
// case, in the folder that TORVANE_WINDIR names, else in /etc, never in the
// current folder; any other name is a Windows-form path. A null file name is
// "win.ini". The default (trailing blanks removed; null is "") is copied
// when the file, the section or the key is missing. Section and key must not
// be null: the enumeration forms are not offered, and a null one gives the
// default.
uint32_t ReadProfileString(const char* section, const char* key, const char* default_value,
                           char* buffer, uint32_t size, const char* file_name);
// The path in Windows form ("/usr/bin/x" is "\usr\bin\x").
std::string ExecutablePath();
// A name that exists as spelt costs one lstat.
bool FindFirstExists(const std::string& path);
// Each folder that the paths name one after the other is looked at once, at
// the first of them.
size_t CountLeadingMissing(const std::vector<std::string>& paths);
// 0 for a folder, as Windows reports it.
Status FileSize(const std::string& path, uint32_t* size);
// Anything else that is not a regular file gives kAccessDenied as a folder
// does; a read/write open that the file's mode, its attributes or a
// read-only file system refuses gives kWriteRefused.
Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file);
// Answers what a read-only open answers, and on success hands out a file
// that keeps no descriptor.
Status HoldFile(const std::string& path, std::unique_ptr<File>* file);
// A reader of the RIFF headers that answers what the Windows AVI file
// library answers for stream order, type and length.
Status OpenAviFile(const std::string& path, std::unique_ptr<AviFile>* file);
// Days since 30 December 1899 as a double, the time of day as the fraction
// (counted forward from the start of the day for negative values), with the
// ranges and rounding of the Windows conversions.
bool SystemTimeToVariantTime(const SystemTime& time, double* variant_time);
bool VariantTimeToSystemTime(double variant_time, SystemTime* time);
// Writes `text` as it stands, without adding a line end, to where the
// environment variable TORVANE_DEBUG_OUTPUT points: appended to the regular
// file it names (made when missing), or standard error for "-". Silent when
// the variable is unset or empty, when it names anything but a regular file
// (a FIFO, a device, a folder, a symbolic link), and when the write fails.
void DebugOutput(const char* text);

// host_places.cc: the calls of Platform of the same names (HostPathOf:
// HostPath).
std::string HostPathOf(const std::string& path);
std::string ProfilePlace(const char* file_name, bool* found);
std::string LockSharingProblem(const std::string& path);
Status MapDrive(char letter, const std::string& host_folder);
Status MapPathPrefixes(const std::vector<std::pair<std::string, std::string>>& maps);

}  // namespace torvane::platform::posix

#endif  // TORVANE_PLATFORM_POSIX_INTERNAL_H_
