// The host services the tool needs beyond the library: files and folders by
// host path, standard streams, the clock, the environment of the library's
// profile look-up and the AVI file library. The only file of the tool that
// knows the operating system.
#ifndef TORVANE_TOOLS_TORVANE_HOST_H_
#define TORVANE_TOOLS_TORVANE_HOST_H_

#include <cstdint>
#include <string>
#include <vector>

namespace torvane::tool {

// The host's path separator.
extern const char kPathSeparator;

bool IsDirectory(const std::string& path);
bool PathExists(const std::string& path);
// The absolute form of an existing path, or "" when it cannot be told.
std::string AbsolutePath(const std::string& path);
// `folder` joined with `name` by the host's separator.
std::string JoinPath(const std::string& folder, const std::string& name);
// A host path as the library's core names paths: every '/' becomes '\'
// (the POSIX backend maps it back; Windows accepts it as it is).
std::string WindowsForm(const std::string& host_path);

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

// Makes the library read "DOM" as a chosen database folder for the rest of
// the run, and undoes it on destruction. The library reads the profile when
// it creates a slot, so Apply must run before the first export call.
class DatabaseDirectoryOverride {
 public:
  DatabaseDirectoryOverride() = default;
  DatabaseDirectoryOverride(const DatabaseDirectoryOverride&) = delete;
  DatabaseDirectoryOverride& operator=(const DatabaseDirectoryOverride&) = delete;
  ~DatabaseDirectoryOverride();

  // POSIX: writes a private VokMulti.INI with DOM = `folder` into a new
  // temporary folder and points TORVANE_WINDIR at it. Windows has no
  // per-process Windows directory: with `change_system_profile` the DOM key
  // of the Windows directory's VokMulti.INI is set for the run and restored
  // afterwards; without it Apply refuses. False with a message on failure.
  bool Apply(const std::string& folder, bool change_system_profile, std::string* error);

 private:
  bool applied_ = false;
  std::string temp_folder_;   // POSIX: the private Windows directory
  std::string profile_path_;  // the profile written
  bool had_file_ = false;     // Windows: the profile existed before
  bool had_value_ = false;    // Windows: DOM was set before
  std::string old_value_;     // Windows: its value
};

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

#endif  // TORVANE_TOOLS_TORVANE_HOST_H_
