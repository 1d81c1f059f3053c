#include "host.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <vfw.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "config/configuration.h"

namespace torvane::tool {

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  char last = folder.back();
  if (last == '/' || last == kPathSeparator) return folder + name;
  return folder + kPathSeparator + name;
}

std::string WindowsForm(const std::string& host_path) {
  std::string result = host_path;
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0) ok = false;
  if (!ok) RemoveFile(path);
  return ok;
}

bool RemoveFile(const std::string& path) {
  return std::remove(path.c_str()) == 0 || !PathExists(path);
}

#ifdef _WIN32

const char kPathSeparator = '\\';

bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string AbsolutePath(const std::string& path) {
  char buffer[MAX_PATH * 4];
  DWORD length = GetFullPathNameA(path.c_str(), sizeof(buffer), buffer, nullptr);
  if (length == 0 || length >= sizeof(buffer)) return std::string();
  std::string result(buffer, length);
  // "C:\x\" and "C:\x" name one folder; keep the form without the separator
  // unless it is a drive's root.
  while (result.size() > 3 && (result.back() == '\\' || result.back() == '/')) result.pop_back();
  return result;
}

bool MakeDirectory(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  return IsDirectory(path);
}

bool CreateFileIfMissing(const std::string& path) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

bool CutFile(const std::string& path, uint64_t length) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(length);
  const bool ok = SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
  CloseHandle(handle);
  return ok;
}

void PrepareStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

LocalTime CurrentLocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  LocalTime result;
  result.year = now.wYear;
  result.month = now.wMonth;
  result.day = now.wDay;
  result.hour = now.wHour;
  result.minute = now.wMinute;
  result.second = now.wSecond;
  return result;
}

namespace {

std::string WindowsDirectoryProfile() {
  char buffer[MAX_PATH];
  UINT length = GetWindowsDirectoryA(buffer, sizeof(buffer));
  if (length == 0 || length >= sizeof(buffer)) return std::string();
  return JoinPath(std::string(buffer, length), config::kConfigurationFile);
}

}  // namespace

bool DatabaseDirectoryOverride::Apply(const std::string& folder, bool change_system_profile,
                                      std::string* error) {
  if (!change_system_profile) {
    *error =
        "on Windows --db-dir needs --set-dom: the library reads DOM from the Windows "
        "directory's VokMulti.INI, which --set-dom changes for the run";
    return false;
  }
  profile_path_ = WindowsDirectoryProfile();
  if (profile_path_.empty()) {
    *error = "cannot tell the Windows directory";
    return false;
  }
  had_file_ = PathExists(profile_path_);
  // A default that no real value has tells a missing key from an empty one.
  static const char kMissing[] = "\x01missing\x01";
  char old_value[config::kValueBufferSize];
  GetPrivateProfileStringA(config::kGeneralSection, config::kDatabaseDirectoryKey, kMissing,
                           old_value, sizeof(old_value), config::kConfigurationFile);
  had_value_ = std::string(old_value) != kMissing;
  old_value_ = had_value_ ? old_value : "";
  if (!WritePrivateProfileStringA(config::kGeneralSection, config::kDatabaseDirectoryKey,
                                  folder.c_str(), config::kConfigurationFile)) {
    *error = "cannot write DOM into " + profile_path_;
    return false;
  }
  applied_ = true;
  return true;
}

DatabaseDirectoryOverride::~DatabaseDirectoryOverride() {
  if (!applied_) return;
  if (!had_file_) {
    DeleteFileA(profile_path_.c_str());
  } else if (had_value_) {
    WritePrivateProfileStringA(config::kGeneralSection, config::kDatabaseDirectoryKey,
                               old_value_.c_str(), config::kConfigurationFile);
  } else {
    WritePrivateProfileStringA(config::kGeneralSection, config::kDatabaseDirectoryKey, nullptr,
                               config::kConfigurationFile);
  }
}

AviLibraryScope::AviLibraryScope() { AVIFileInit(); }
AviLibraryScope::~AviLibraryScope() { AVIFileExit(); }

#else  // POSIX

const char kPathSeparator = '/';

namespace {

// The profile text that makes "DOM" name `folder`.
std::string ProfileText(const std::string& folder) {
  return std::string("[") + config::kGeneralSection + "]\r\n" + config::kDatabaseDirectoryKey +
         "=" + folder + "\r\n";
}

}  // namespace

bool IsDirectory(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

std::string AbsolutePath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  std::string result(resolved);
  std::free(resolved);
  return result;
}

bool MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  return IsDirectory(path);
}

bool CreateFileIfMissing(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

bool CutFile(const std::string& path, uint64_t length) {
  return ::truncate(path.c_str(), static_cast<off_t>(length)) == 0;
}

void PrepareStandardStreams() {}

LocalTime CurrentLocalTime() {
  std::time_t now = std::time(nullptr);
  struct tm fields;
  LocalTime result;
  if (::localtime_r(&now, &fields) == nullptr) return result;
  result.year = fields.tm_year + 1900;
  result.month = fields.tm_mon + 1;
  result.day = fields.tm_mday;
  result.hour = fields.tm_hour;
  result.minute = fields.tm_min;
  result.second = fields.tm_sec;
  return result;
}

bool DatabaseDirectoryOverride::Apply(const std::string& folder, bool /*change_system_profile*/,
                                      std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = JoinPath(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "torvane-XXXXXX");
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    *error = "cannot make a temporary folder for the private VokMulti.INI";
    return false;
  }
  temp_folder_ = buffer.data();
  profile_path_ = JoinPath(temp_folder_, config::kConfigurationFile);
  std::string text = ProfileText(folder);
  applied_ = true;
  if (!WriteWholeFile(profile_path_, std::vector<uint8_t>(text.begin(), text.end()))) {
    *error = "cannot write " + profile_path_;
    return false;
  }
  if (::setenv("TORVANE_WINDIR", temp_folder_.c_str(), 1) != 0) {
    *error = "cannot set TORVANE_WINDIR";
    return false;
  }
  return true;
}

DatabaseDirectoryOverride::~DatabaseDirectoryOverride() {
  if (!applied_) return;
  ::unlink(profile_path_.c_str());
  ::rmdir(temp_folder_.c_str());
}

AviLibraryScope::AviLibraryScope() {}
AviLibraryScope::~AviLibraryScope() {}

#endif

}  // namespace torvane::tool
