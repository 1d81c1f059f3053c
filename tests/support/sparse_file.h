// Database files of 4 GiB and more for tests: only the bytes that matter are
// written, and the file system keeps the rest as a hole that reads as zeros
// and takes no space.
#ifndef TORVANE_TESTS_SUPPORT_SPARSE_FILE_H_
#define TORVANE_TESTS_SUPPORT_SPARSE_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace torvane::testing {

// Bytes at a file offset.
struct FilePiece {
  uint64_t offset;
  std::vector<uint8_t> bytes;
};

// Writes the file at `host_path` (replacing it) with `length` bytes: the
// pieces at their offsets, zeros everywhere else. Pieces must lie inside
// the length. REQUIRES success.
void WriteSparseFile(const std::string& host_path, uint64_t length,
                     const std::vector<FilePiece>& pieces);

// The file's length and the `size` bytes at `offset` (fewer at its end).
uint64_t FileLength(const std::string& host_path);
std::vector<uint8_t> ReadFileAt(const std::string& host_path, uint64_t offset, size_t size);

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_SPARSE_FILE_H_
