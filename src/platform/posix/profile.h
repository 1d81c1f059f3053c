// Private-profile reads with the results of GetPrivateProfileStringA.
#ifndef TORVANE_PLATFORM_POSIX_PROFILE_H_
#define TORVANE_PLATFORM_POSIX_PROFILE_H_

#include <cstdint>
#include <string>

namespace torvane::platform {

// Files larger than this are not read: the value is the default.
constexpr uint64_t kMaxProfileFileSize = 16u << 20;

// Reads `key` of `section` from an initialisation file into `buffer`:
// at most size - 1 characters and a NUL (nothing when size is 0); answers
// the number of characters copied. A bare file name (no folder, no drive)
// is looked up, ignoring case, in the folder that TORVANE_WINDIR names, else
// in /etc, never in the current folder; any other name is a Windows-form
// path. A null file name is "win.ini". The default (trailing blanks
// removed; null is "") is copied when the file, the section or the key is
// missing. Section and key must not be null: the enumeration forms are not
// offered, and a null one gives the default.
uint32_t ReadPosixProfileString(const char* section, const char* key, const char* default_value,
                                char* buffer, uint32_t size, const char* file_name);

// The host path of the profile file `file_name` as the reads find it: a bare
// name in the Windows directory, matched without regard to case (false, with
// *host_path the path looked for, when there is no such file); any other
// name as a Windows-form path (false when it has no host form).
bool LocatePosixProfile(const char* file_name, std::string* host_path);

// The value of `key` in `section` of the file text `content`, parsed as
// Windows parses initialisation files; false when section or key is
// missing or the key has no "=". Exposed for tests and fuzzing.
bool FindProfileValue(const std::string& content, const std::string& section,
                      const std::string& key, std::string* value);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_PROFILE_H_
