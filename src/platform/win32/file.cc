// Files: CreateFileA with every sharing allowed, SetFilePointer, ReadFile
// (also at an offset), WriteFile, GetFileSizeEx; the size of a path through
// GetFileAttributesExA.
#include <new>
#include <utility>

#include "platform/win32/internal.h"

namespace torvane::platform::win32 {
namespace {

class Win32File final : public File {
 public:
  explicit Win32File(ScopedHandle handle) : handle_(std::move(handle)) {}

  Status Length(uint64_t* length) override {
    *length = 0;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_.get(), &size)) return StatusFromLastError();
    *length = static_cast<uint64_t>(size.QuadPart);
    return Status::kOk;
  }

  Status Seek(uint32_t offset) override {
    // With a high half the low half is unsigned, so every 32-bit offset works.
    LONG high = 0;
    ::SetLastError(NO_ERROR);
    DWORD low = ::SetFilePointer(handle_.get(), static_cast<LONG>(offset), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) {
      return StatusFromLastError();
    }
    return Status::kOk;
  }

  Status Read(void* buffer, uint32_t size, uint32_t* got) override {
    *got = 0;
    DWORD read = 0;
    if (!::ReadFile(handle_.get(), buffer, size, &read, nullptr)) return StatusFromLastError();
    *got = read;
    return Status::kOk;
  }

  Status ReadAt(uint32_t offset, void* buffer, uint32_t size, uint32_t* got) override {
    *got = 0;
    // On a handle opened for synchronous access the offset of an OVERLAPPED
    // read is where it reads, and the call returns once it has read.
    OVERLAPPED at = {};
    at.Offset = offset;
    DWORD read = 0;
    if (!::ReadFile(handle_.get(), buffer, size, &read, &at)) {
      // A read from the end of the file on, or past it, reports the end as
      // an error of its own.
      if (::GetLastError() == ERROR_HANDLE_EOF) return Status::kOk;
      *got = read;
      return StatusFromLastError();
    }
    *got = read;
    return Status::kOk;
  }

  Status Write(const void* data, uint32_t size) override {
    DWORD written = 0;
    if (!::WriteFile(handle_.get(), data, size, &written, nullptr)) return StatusFromLastError();
    return written == size ? Status::kOk : Status::kIoError;
  }

  Status Close() override { return handle_.Close() ? Status::kOk : StatusFromLastError(); }

 private:
  ScopedHandle handle_;
};

}  // namespace

Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  file->reset();
  DWORD access = mode == OpenMode::kReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  ScopedHandle handle(::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.is_valid()) {
    const DWORD error = ::GetLastError();
    // A folder opened as a file is refused as access denied too, and stays
    // that; a file refuses write access by its read-only attribute, its
    // rights or its volume.
    if (mode == OpenMode::kReadWrite &&
        (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)) {
      const DWORD attributes = ::GetFileAttributesA(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Status::kWriteRefused;
      }
    }
    return StatusFromError(error);
  }
  file->reset(new (std::nothrow) Win32File(std::move(handle)));
  return *file ? Status::kOk : Status::kIoError;
}

Status FileSize(const std::string& path, uint32_t* size) {
  *size = 0;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    return StatusFromLastError();
  }
  *size = data.nFileSizeLow;
  return Status::kOk;
}

}  // namespace torvane::platform::win32
