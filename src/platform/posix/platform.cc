// The POSIX backend's Platform: each call goes to its subject's file, which
// converts Windows-form paths to host paths at the edge.
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/code_page.h"
#include "platform/posix/internal.h"

namespace torvane::platform {
namespace {

// Implements the Platform interface by forwarding to free functions of the posix namespace, with
// arguments and results passed through unchanged. The one exception is ReadProfileString, which
// also turns the C-style buffer of its reader into a string. The class has no data members, so
// anything that must last from one call to the next is kept outside the object. Callers reach the
// single shared instance through Platform::Default().
class PosixPlatform final : public Platform {
 public:
  Status CreateNamedMutex(const std::string& name, std::unique_ptr<NamedMutex>* mutex) override {
    return posix::CreateNamedMutex(name, mutex);
  }
  std::string NamedMutexProblem() override { return posix::NamedMutexProblem(); }
  // buffer_size counts the closing NUL, as in the Windows call: with 8, a value of ten characters
  // comes back as its first 7, with no sign of the cut. With 0 the reader returns before it
  // writes, and the zero-filled buffer yields an empty string. The size is widened before 1 is
  // added, so that where size_t has 64 bits the largest uint32_t does not wrap to 0.
  std::string ReadProfileString(const char* section, const char* key, const char* default_value,
                                uint32_t buffer_size, const char* file_name) override {
    // One character more than the reader may fill, so that the text always ends.
    std::vector<char> buffer(static_cast<size_t>(buffer_size) + 1, '\0');
    // The returned count can be dropped because the reader ends its text with a NUL.
    posix::ReadProfileString(section, key, default_value, buffer.data(), buffer_size, file_name);
    return std::string(buffer.data());
  }
  std::string ExecutablePath() override { return posix::ExecutablePath(); }
  bool FindFirstExists(const std::string& path) override { return posix::FindFirstExists(path); }
  size_t CountLeadingMissing(const std::vector<std::string>& paths) override {
    return posix::CountLeadingMissing(paths);
  }
  Status FileSize(const std::string& path, uint32_t* size) override {
    return posix::FileSize(path, size);
  }
  Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    return posix::OpenFile(path, mode, file);
  }
  Status HoldFile(const std::string& path, std::unique_ptr<File>* file) override {
    return posix::HoldFile(path, file);
  }
  Status OpenAviFile(const std::string& path, std::unique_ptr<AviFile>* file) override {
    return posix::OpenAviFile(path, file);
  }
  bool SystemTimeToVariantTime(const SystemTime& time, double* variant_time) override {
    return posix::SystemTimeToVariantTime(time, variant_time);
  }
  bool VariantTimeToSystemTime(double variant_time, SystemTime* time) override {
    return posix::VariantTimeToSystemTime(variant_time, time);
  }
  void DebugOutput(const char* text) override { posix::DebugOutput(text); }
  std::string HostPath(const std::string& path) override { return posix::HostPathOf(path); }
  std::string ProfilePlace(const char* file_name, bool* found) override {
    return posix::ProfilePlace(file_name, found);
  }
  std::string LockSharingProblem(const std::string& path) override {
    return posix::LockSharingProblem(path);
  }
  Status MapDrive(char letter, const std::string& host_folder) override {
    return posix::MapDrive(letter, host_folder);
  }
  Status MapPathPrefixes(const std::vector<std::pair<std::string, std::string>>& maps) override {
    return posix::MapPathPrefixes(maps);
  }
  std::string RecordPath(const std::string& host_path) override {
    return posix::RecordPathOf(host_path);
  }
  std::string CodePage() override { return posix::CurrentCodePage(); }
  Status UseCodePage(const std::string& code_page) override {
    return posix::UseCodePage(code_page);
  }
};

}  // namespace

// The first call constructs the object, and the language makes concurrent first calls wait for it.
// Callers borrow the reference and must not delete it.
Platform& Platform::Default() {
  // Never destroyed: the library's static objects use it while they are
  // torn down at unload.
  static PosixPlatform* platform = new PosixPlatform;
  return *platform;
}

}  // namespace torvane::platform
