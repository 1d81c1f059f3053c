/*
 * Creates large, mostly empty files and reads back their length or a part of them, with 64-bit
 * offsets throughout so that positions past 4 GiB work. WriteSparseFile sets the full length first
 * and then writes only the given pieces, so the gaps between them are never written. Failures are
 * reported through the test framework, and the two reading functions then return 0 or an empty
 * vector.
 */
#include "support/sparse_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace torvane::testing {

namespace {

#ifdef _WIN32
// Under Wine a Windows file is a host file: setting its end makes a hole
// there as ftruncate does.
class Handle {
 public:
  Handle(const std::string& path, DWORD access, DWORD disposition)
      : handle_(CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  // Copying is forbidden because two owners would close the same handle twice.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool MoveTo(uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) != 0;
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};
#endif

}  // namespace

void WriteSparseFile(const std::string& host_path, uint64_t length,
                     const std::vector<FilePiece>& pieces) {
#ifdef _WIN32
  Handle file(host_path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_TRUE(file.valid()) << "cannot create " << host_path << ": " << GetLastError();
  // SetEndOfFile cuts or extends the file at the current position, so the pointer has to move to
  // the length first.
  ASSERT_TRUE(file.MoveTo(length) && SetEndOfFile(file.get()))
      << "cannot set the length of " << host_path << ": " << GetLastError();
  for (const FilePiece& piece : pieces) {
    ASSERT_LE(piece.offset + piece.bytes.size(), length);
    DWORD written = 0;
    ASSERT_TRUE(file.MoveTo(piece.offset) &&
                WriteFile(file.get(), piece.bytes.data(), static_cast<DWORD>(piece.bytes.size()),
                          &written, nullptr) &&
                written == piece.bytes.size())
        << "cannot write " << host_path << " at " << piece.offset << ": " << GetLastError();
  }
#else
  const int fd = open(host_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << "cannot create " << host_path;
  bool done = ftruncate(fd, static_cast<off_t>(length)) == 0;
  for (const FilePiece& piece : pieces) {
    // EXPECT rather than ASSERT, because an early return here would skip the close below.
    EXPECT_LE(piece.offset + piece.bytes.size(), length);
    done = done &&
           pwrite(fd, piece.bytes.data(), piece.bytes.size(), static_cast<off_t>(piece.offset)) ==
               static_cast<ssize_t>(piece.bytes.size());
  }
  // close stands first in the expression so that it runs even when an earlier step failed; the
  // other way round, a false value would skip it and leak the descriptor.
  done = close(fd) == 0 && done;
  ASSERT_TRUE(done) << "cannot write " << host_path;
#endif
}

uint64_t FileLength(const std::string& host_path) {
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(host_path.c_str(), GetFileExInfoStandard, &data)) {
    ADD_FAILURE() << "cannot measure " << host_path;
    return 0;
  }
  // The high half is widened before the shift, which would otherwise exceed its 32 bits: high 1
  // and low 5 give 4294967301.
  return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
#else
  struct stat info;
  if (stat(host_path.c_str(), &info) != 0) {
    ADD_FAILURE() << "cannot measure " << host_path;
    return 0;
  }
  return static_cast<uint64_t>(info.st_size);
#endif
}

std::vector<uint8_t> ReadFileAt(const std::string& host_path, uint64_t offset, size_t size) {
  std::vector<uint8_t> bytes(size);
#ifdef _WIN32
  Handle file(host_path, GENERIC_READ, OPEN_EXISTING);
  DWORD got = 0;
  if (!file.valid() || !file.MoveTo(offset) ||
      !ReadFile(file.get(), bytes.data(), static_cast<DWORD>(size), &got, nullptr)) {
    ADD_FAILURE() << "cannot read " << host_path << " at " << offset;
    got = 0;
  }
  // Cuts the buffer to what was read: 10 bytes asked for at offset 95 of a 100-byte file leave 5.
  bytes.resize(got);
#else
  const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  ssize_t got = fd < 0 ? -1 : pread(fd, bytes.data(), size, static_cast<off_t>(offset));
  if (fd >= 0) close(fd);
  // A failed open was turned into -1 as well, so one check covers both failures. An offset at or
  // past the end gives 0, which is an empty result and no failure.
  if (got < 0) {
    ADD_FAILURE() << "cannot read " << host_path << " at " << offset;
    got = 0;
  }
  bytes.resize(static_cast<size_t>(got));
#endif
  return bytes;
}

}  // namespace torvane::testing
