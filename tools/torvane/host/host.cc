// The tool's host services that read the same on every system.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "host/system_error.h"

namespace torvane::tool {

// Joins paths, words errors, and writes or removes whole files on top of the C library.
// WriteWholeFile and RemoveFile return only true or false; the reason stays in errno, which
// LastErrorReason reads. Callers should therefore ask for it before another call overwrites it.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  char last = folder.back();
  if (last == '/' || last == kPathSeparator) return folder + name;
  return folder + kPathSeparator + name;
}

std::string LastErrorReason() { return std::strerror(errno); }

std::string PlatformErrorReason(platform::Status status) {
  switch (status) {
    case platform::Status::kOk:
      return "no error";
    case platform::Status::kNotFound:
      return "No such file or directory";
    case platform::Status::kAccessDenied:
    case platform::Status::kWriteRefused:
      return "Permission denied";
    case platform::Status::kSharingViolation:
      return "used by another program that shares it with nobody";
    case platform::Status::kInvalid:
      return "Invalid argument";
    case platform::Status::kIoError:
      break;
  }
  const std::string reason = SystemErrorReason();
  return reason.empty() ? "Input/output error" : reason;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty vector may have a null data pointer, so fwrite is skipped; opening with "wb" has
  // already made the empty file.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the disk only here, so a full disk can first show as a failed close.
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    // The reason is the write's, not the clean-up's.
    const int error = errno;
    RemoveFile(path);
    errno = error;
  }
  return ok;
}

bool RemoveFile(const std::string& path) {
  // A missing file makes remove fail yet counts as success.
  return std::remove(path.c_str()) == 0 || !PathExists(path);
}

}  // namespace torvane::tool
