// The host files the server reads besides the databases: the clip files
// the tables name, read by byte ranges, and the databases' sizes and times
// of change, which tell the loader which cameras to load again.
#ifndef TORVANE_TOOLS_TORVANE_SERVE_SERVED_FILES_H_
#define TORVANE_TOOLS_TORVANE_SERVE_SERVED_FILES_H_

#include <cstdint>
#include <cstdio>
#include <string>

namespace torvane::tool {

struct FileStamp {
  bool exists = false;
  uint64_t size = 0;
  int64_t changed_ns = 0;  // time of last change, ns since 1970

  bool operator==(const FileStamp& other) const {
    return exists == other.exists && size == other.size && changed_ns == other.changed_ns;
  }
};
FileStamp StampOf(const std::string& host_path);

// A regular file open for reading.
class ReadFile {
 public:
  ReadFile() = default;
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  ~ReadFile();

  // False with the system's reason for a file that cannot be opened or is
  // not a regular file.
  bool Open(const std::string& host_path, std::string* reason);
  uint64_t size() const { return size_; }
  // Reads up to `length` bytes at `offset`; the count read, 0 at the end or
  // on a failure.
  size_t ReadAt(uint64_t offset, char* buffer, size_t length);

 private:
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_SERVE_SERVED_FILES_H_
