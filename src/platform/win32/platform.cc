// The Win32 backend's Platform: each call goes to its subject's file.
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/internal.h"
#include "platform/windows_path.h"

namespace torvane::platform {
namespace {

class Win32Platform final : public Platform {
 public:
  Status CreateNamedMutex(const std::string& name, std::unique_ptr<NamedMutex>* mutex) override {
    return win32::CreateNamedMutex(name, mutex);
  }
  // The kernel's mutexes have no shared object that another user could take
  // or damage.
  std::string NamedMutexProblem() override { return std::string(); }
  std::string ReadProfileString(const char* section, const char* key, const char* default_value,
                                uint32_t buffer_size, const char* file_name) override {
    // One character more than the call may fill, so that the text always ends.
    std::vector<char> buffer(static_cast<size_t>(buffer_size) + 1, '\0');
    win32::ReadProfileString(section, key, default_value, buffer.data(), buffer_size, file_name);
    return std::string(buffer.data());
  }
  std::string ExecutablePath() override { return win32::ExecutablePath(); }
  bool FindFirstExists(const std::string& path) override { return win32::FindFirstExists(path); }
  Status FileSize(const std::string& path, uint32_t* size) override {
    return win32::FileSize(path, size);
  }
  Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    return win32::OpenFile(path, mode, file);
  }
  // The handle itself is what is held.
  Status HoldFile(const std::string& path, std::unique_ptr<File>* file) override {
    return win32::OpenFile(path, OpenMode::kRead, file);
  }
  Status OpenAviFile(const std::string& path, std::unique_ptr<AviFile>* file) override {
    return win32::OpenAviFile(path, file);
  }
  bool SystemTimeToVariantTime(const SystemTime& time, double* variant_time) override {
    return win32::SystemTimeToVariantTime(time, variant_time);
  }
  bool VariantTimeToSystemTime(double variant_time, SystemTime* time) override {
    return win32::VariantTimeToSystemTime(variant_time, time);
  }
  void DebugOutput(const char* text) override { win32::DebugOutput(text); }
  std::string HostPath(const std::string& path) override { return win32::HostPathOf(path); }
  std::string ProfilePlace(const char* file_name, bool* found) override {
    return win32::ProfilePlace(file_name, found);
  }
  std::string LockSharingProblem(const std::string& path) override {
    return win32::LockSharingProblem(path);
  }
  Status MapDrive(char letter, const std::string& host_folder) override {
    return win32::MapDrive(letter, host_folder);
  }
  Status MapPathPrefixes(const std::vector<std::pair<std::string, std::string>>& maps) override {
    return win32::MapPathPrefixes(maps);
  }
  std::string RecordPath(const std::string& host_path) override { return ToWindowsPath(host_path); }
  std::string CodePage() override { return std::string(); }
  Status UseCodePage(const std::string&) override { return Status::kInvalid; }
};

}  // namespace

Platform& Platform::Default() {
  // Never destroyed: the library's unload hook still uses the platform after
  // the run time has begun to destroy static objects.
  alignas(Win32Platform) static unsigned char storage[sizeof(Win32Platform)];
  static Platform* platform = new (storage) Win32Platform();
  return *platform;
}

}  // namespace torvane::platform
