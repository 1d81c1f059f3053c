// The POSIX backend: the project's own counterparts of the Windows services,
// reached with Windows-form paths that are converted here, at the edge.
#include "platform/platform.h"

#include "platform/posix/avi_file.h"
#include "platform/posix/debug_output.h"
#include "platform/posix/executable.h"
#include "platform/posix/file.h"
#include "platform/posix/find.h"
#include "platform/posix/named_mutex.h"
#include "platform/posix/ole_date.h"
#include "platform/posix/paths.h"
#include "platform/posix/profile.h"

namespace torvane::platform {

namespace {

class PosixPlatform final : public Platform {
 public:
  Status CreateNamedMutex(const std::string& name, std::unique_ptr<NamedMutex>* mutex) override {
    return CreatePosixNamedMutex(name, mutex);
  }

  std::string NamedMutexProblem() override { return PosixNamedMutexProblem(); }

  std::string ReadProfileString(const char* section, const char* key, const char* default_value,
                                uint32_t buffer_size, const char* file_name) override {
    // One character more than the reader may fill, so that the text always ends.
    std::vector<char> buffer(static_cast<size_t>(buffer_size) + 1, '\0');
    ReadPosixProfileString(section, key, default_value, buffer.data(), buffer_size, file_name);
    return std::string(buffer.data());
  }

  std::string ExecutablePath() override { return PosixExecutablePath(); }

  bool FindFirstExists(const std::string& path) override { return PosixFindFirstExists(path); }

  size_t CountLeadingMissing(const std::vector<std::string>& paths) override {
    return PosixCountLeadingMissing(paths);
  }

  Status FileSize(const std::string& path, uint32_t* size) override {
    *size = 0;
    std::string host_path;
    if (!ResolveHostPath(path, &host_path)) return Status::kNotFound;
    return PosixFileSize(host_path, size);
  }

  Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    file->reset();
    std::string host_path;
    if (!ResolveHostPath(path, &host_path)) return Status::kNotFound;
    return OpenPosixFile(host_path, mode, file);
  }

  Status HoldFile(const std::string& path, std::unique_ptr<File>* file) override {
    file->reset();
    std::string host_path;
    if (!ResolveHostPath(path, &host_path)) return Status::kNotFound;
    return HoldPosixFile(host_path, file);
  }

  Status OpenAviFile(const std::string& path, std::unique_ptr<AviFile>* file) override {
    file->reset();
    std::string host_path;
    if (!ResolveHostPath(path, &host_path)) return Status::kNotFound;
    return OpenPosixAviFile(host_path, file);
  }

  bool SystemTimeToVariantTime(const SystemTime& time, double* variant_time) override {
    return OleSystemTimeToVariantTime(time, variant_time);
  }

  bool VariantTimeToSystemTime(double variant_time, SystemTime* time) override {
    return OleVariantTimeToSystemTime(variant_time, time);
  }

  void DebugOutput(const char* text) override { PosixDebugOutput(text); }
};

}  // namespace

Platform& Platform::Default() {
  // Never destroyed: the library's static objects use it while they are
  // torn down at unload.
  static PosixPlatform* platform = new PosixPlatform;
  return *platform;
}

}  // namespace torvane::platform
