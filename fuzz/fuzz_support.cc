/*
 * Keeps one scratch folder per process and moves whole files to and from disk through POSIX
 * descriptors. The first ScratchFolder call makes the folder and registers its removal at exit;
 * later calls return the same string. A refused mkdir, open, read or write ends in CheckFailed,
 * which prints and aborts, while removal ignores errors.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace torvane::fuzz {

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;  // go on: remove as much as can be removed
}

void RemoveScratchFolder() {
  // FTW_DEPTH visits a folder after its contents, so remove finds it empty; FTW_PHYS keeps the
  // walk from following links out of the tree.
  const std::string& folder = ScratchFolder();
  ::nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void MakeFolders(const std::string& host_path) {
  // The search starts at 1 to skip a leading '/'. For "/tmp/a/f" it makes "/tmp" and "/tmp/a"; the
  // last component is left to the caller.
  for (size_t slash = host_path.find('/', 1); slash != std::string::npos;
       slash = host_path.find('/', slash + 1)) {
    std::string folder = host_path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      CheckFailed(__FILE__, __LINE__, ("mkdir " + folder).c_str());
    }
  }
}

}  // namespace

void CheckFailed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::fflush(stderr);
  // abort runs no atexit handlers, so the scratch folder stays on disk.
  std::abort();
}

const std::string& ScratchFolder() {
  // Never freed, so the string is still valid when the exit handler reads it.
  static const std::string* folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = base != nullptr && base[0] != '\0' ? base : "/tmp";
    if (pattern.back() != '/') pattern += '/';
    pattern += "torvane-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) CheckFailed(__FILE__, __LINE__, "mkdtemp");
    auto* made = new std::string(name.data());
    *made += '/';
    return made;
  }();
  static const bool registered = std::atexit(RemoveScratchFolder) == 0;
  static_cast<void>(registered);
  return *folder;
}

void WriteHostFile(const std::string& host_path, const uint8_t* data, size_t size) {
  MakeFolders(host_path);
  int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) CheckFailed(__FILE__, __LINE__, ("open " + host_path).c_str());
  size_t done = 0;
  // write may take fewer bytes than asked. With size 0 the loop is skipped, so data may be null.
  while (done < size) {
    ssize_t wrote = ::write(fd, data + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) CheckFailed(__FILE__, __LINE__, ("write " + host_path).c_str());
    done += static_cast<size_t>(wrote);
  }
  ::close(fd);
}

void WriteHostFile(const std::string& host_path, const std::vector<uint8_t>& bytes) {
  WriteHostFile(host_path, bytes.data(), bytes.size());
}

std::vector<uint8_t> ReadHostFile(const std::string& host_path) {
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) CheckFailed(__FILE__, __LINE__, ("open " + host_path).c_str());
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) CheckFailed(__FILE__, __LINE__, ("read " + host_path).c_str());
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ::close(fd);
  return bytes;
}

}  // namespace torvane::fuzz
