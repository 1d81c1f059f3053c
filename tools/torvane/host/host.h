// The host services the tool needs beyond the library and its platform
// interface: files and folders by host path, standard streams, the clock,
// the words of system errors and the AVI file library. With host_watch.h
// (following files, stop signals, terminals) and terminal_line.h (a line
// drawn in place ended on a stop), the only files of the tool that know the
// operating system.
#ifndef TORVANE_TOOLS_TORVANE_HOST_HOST_H_
#define TORVANE_TOOLS_TORVANE_HOST_HOST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace torvane::tool {

// The host's path separator.
extern const char kPathSeparator;

bool IsDirectory(const std::string& path);
bool PathExists(const std::string& path);
// What stands at `path` when it is there but is no regular file: "a
// folder", "a socket", "a FIFO", "a device"; "" for a regular file or
// nothing at all.
std::string NotAFileKind(const std::string& path);
// The absolute form of an existing path, or "" when it cannot be told.
std::string AbsolutePath(const std::string& path);
// `path` as an absolute path, whether or not it exists: itself when it is
// one, else joined to the working folder, with nothing resolved; "" when
// the working folder cannot be told.
std::string FromWorkingFolder(const std::string& path);
// `folder` joined with `name` by the host's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// Creates one folder; true when it exists afterwards.
bool MakeDirectory(const std::string& path);
// Writes a whole file, replacing one of that name. A write that fails (a
// full disk) leaves no file of that name behind.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Creates an empty file unless one of that name exists; never truncates.
bool CreateFileIfMissing(const std::string& path);
// Removes a file; true when none of that name is left.
bool RemoveFile(const std::string& path);
// Cuts an existing file back to its first `length` bytes.
bool CutFile(const std::string& path, uint64_t length);

// Binary standard streams, so that both builds write the same bytes.
void PrepareStandardStreams();

struct LocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
LocalTime CurrentLocalTime();

// The C library's words for the last failed call of the tool's own ("No
// such file or directory", "Permission denied"), the calls above included.
std::string LastErrorReason();
// The words of LastErrorReason for a call of the library's platform layer
// that failed with `status`: the status's own for a status that tells the
// reason, and for kIoError the error that the failed system call left (the
// errno on POSIX, the nearest errno of the Windows error code on Windows),
// such as "No space left on device".
std::string PlatformErrorReason(platform::Status status);

// Initialises the AVI file library for the scope (AVIFileInit, AVIFileExit
// on Windows), as every calling program of the library must before clips
// are probed; nothing elsewhere.
class AviLibraryScope {
 public:
  AviLibraryScope();
  ~AviLibraryScope();
  AviLibraryScope(const AviLibraryScope&) = delete;
  AviLibraryScope& operator=(const AviLibraryScope&) = delete;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_HOST_HOST_H_
