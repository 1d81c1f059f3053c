// Shared by the files of the Win32 backend only: the Windows headers, the
// handle owner, the translation of Windows errors, and each subject's entry
// points, which platform.cc gathers into the backend's Platform.
#ifndef TORVANE_PLATFORM_WIN32_INTERNAL_H_
#define TORVANE_PLATFORM_WIN32_INTERNAL_H_

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace torvane::platform::win32 {

// Owns a kernel handle and closes it with CloseHandle. Both NULL and
// INVALID_HANDLE_VALUE mean "no handle", since Windows calls fail with one or
// the other.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.Release();
    }
    return *this;
  }
  ~ScopedHandle() { Close(); }

  bool is_valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

  // Gives up the handle without closing it.
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }

  // Closes the handle; false when CloseHandle failed (GetLastError tells why).
  // Closing no handle succeeds.
  bool Close() {
    if (!is_valid()) {
      handle_ = nullptr;
      return true;
    }
    bool closed = ::CloseHandle(handle_) != FALSE;
    handle_ = nullptr;
    return closed;
  }

 private:
  HANDLE handle_ = nullptr;
};

// The platform status of a Windows error code, and of GetLastError().
Status StatusFromError(DWORD error);
Status StatusFromLastError();

// Each subject's calls, with the contracts of the Platform members of the
// same names.
Status CreateNamedMutex(const std::string& name, std::unique_ptr<NamedMutex>* mutex);
// GetPrivateProfileStringA itself: at most size - 1 characters and a NUL
// into `buffer` (nothing when size is 0); answers the number copied.
uint32_t ReadProfileString(const char* section, const char* key, const char* default_value,
                           char* buffer, uint32_t size, const char* file_name);
std::string ExecutablePath();
bool FindFirstExists(const std::string& path);
Status FileSize(const std::string& path, uint32_t* size);
Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file);
Status OpenAviFile(const std::string& path, std::unique_ptr<AviFile>* file);
bool SystemTimeToVariantTime(const SystemTime& time, double* variant_time);
bool VariantTimeToSystemTime(double variant_time, SystemTime* time);
void DebugOutput(const char* text);

// host_places.cc: the calls of Platform of the same names (HostPathOf:
// HostPath).
std::string HostPathOf(const std::string& path);
std::string ProfilePlace(const char* file_name, bool* found);
std::string LockSharingProblem(const std::string& path);
Status MapDrive(char letter, const std::string& host_folder);
Status MapPathPrefixes(const std::vector<std::pair<std::string, std::string>>& maps);

}  // namespace torvane::platform::win32

#endif  // TORVANE_PLATFORM_WIN32_INTERNAL_H_
