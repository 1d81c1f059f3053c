/*
 * Makes a folder with a new name on construction, keeps its host path with a trailing separator,
 * and deletes the whole tree on destruction. Names meant for the host go through HostName and are
 * appended to that path, while win() converts the stored path for code that takes Windows-form
 * names. If the folder cannot be made the program aborts; later trouble in reading, writing or
 * making folders becomes a test failure, and trouble in removing is not reported.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/windows_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace torvane::testing {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// A constructor has no result to report failure with, and a test cannot go on without its folder,
// so the process ends here.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "TempDir: %s\n", what.c_str());
  std::abort();
}

// `name` with backslashes, as the tests give it, in the host's form.
std::string HostName(const std::string& name) {
  std::string result = name;
  for (char& c : result) {
    if (c == '\\' || c == '/') c = kSeparator;
  }
  return result;
}

bool IsFolder(const std::string& path) {
#ifdef _WIN32
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
  struct stat info;
  // lstat looks at a link itself, so a symbolic link to a folder does not count as one. RemoveTree
  // therefore unlinks the link and leaves the target's contents alone.
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

bool PathExists(const std::string& path) {
#ifdef _WIN32
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
#endif
}

bool MakeOneFolder(const std::string& path) {
#ifdef _WIN32
  // A folder that exists already is a success, which lets MakeDir walk through parents made
  // earlier.
  return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
#else
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
#endif
}

// Removes a file, or a folder with everything in it.
void RemoveTree(const std::string& path) {
  if (!IsFolder(path)) {
#ifdef _WIN32
    // DeleteFileA refuses a file with the read-only attribute, such as MakeReadOnly leaves, so the
    // attribute is cleared first.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
#else
    unlink(path.c_str());
#endif
    return;
  }
#ifdef _WIN32
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string child = entry.cFileName;
      if (child != "." && child != "..") RemoveTree(path + "\\" + child);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
#else
  if (DIR* directory = opendir(path.c_str())) {
    while (const struct dirent* entry = readdir(directory)) {
      std::string child = entry->d_name;
      // Following "." would recurse without end, and ".." would lead out of the tree being
      // removed.
      if (child != "." && child != "..") RemoveTree(path + "/" + child);
    }
    closedir(directory);
  }
  // rmdir takes only an empty folder, so it comes after the children; if one of them stays, so
  // does the folder.
  rmdir(path.c_str());
#endif
}

}  // namespace

TempDir::TempDir() {
#ifdef _WIN32
  char base[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof(base), base);
  if (length == 0 || length > MAX_PATH) Fail("no temporary folder");
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string candidate = std::string(base) + "torvane-" + std::to_string(GetCurrentProcessId()) +
                            "-" + std::to_string(++counter) + "-" + std::to_string(GetTickCount());
    // Creation fails for a name already taken, so success itself claims the name. Only that
    // failure is worth another attempt, which the counter gives a new name; any other error ends
    // the loop.
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      host_ = candidate + "\\";
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  Fail("cannot make a folder in " + std::string(base));
#else
  const char* base = std::getenv("TMPDIR");
  std::string pattern = base != nullptr && base[0] != '\0' ? base : "/tmp";
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  pattern += "/torvane-XXXXXX";
  // mkdtemp replaces the X characters in place, so from here on the pattern holds the folder's
  // real name.
  if (mkdtemp(&pattern[0]) == nullptr) Fail("cannot make a folder like " + pattern);
  // Absolute, so that its Windows form names the same folder from anywhere.
  char absolute[PATH_MAX];
  // Needs an existing path, hence after mkdtemp. It also resolves symbolic links, so host() can
  // differ from the text of TMPDIR.
  if (realpath(pattern.c_str(), absolute) == nullptr) Fail("cannot resolve " + pattern);
  host_ = std::string(absolute) + "/";
#endif
}

TempDir::~TempDir() { RemoveTree(host_.substr(0, host_.size() - 1)); }

std::string TempDir::win() const { return platform::ToWindowsPath(host_); }

std::string TempDir::HostPath(const std::string& name) const { return host_ + HostName(name); }

std::string TempDir::WinPath(const std::string& name) const { return win() + name; }

void TempDir::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
  size_t cut = name.find_last_of("\\/");
  // For "a\b.txt" this makes "a"; a name without a separator needs no sub-folder.
  if (cut != std::string::npos) MakeDir(name.substr(0, cut));
  std::string path = HostPath(name);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << "cannot write " << path;
  // An empty vector may have a null data pointer, so fwrite is skipped; the open above has already
  // created the empty file.
  size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Buffered bytes may reach the file only at the close, so its result counts as part of the
  // write.
  bool closed = std::fclose(file) == 0;
  ASSERT_TRUE(written == bytes.size() && closed) << "cannot write " << path;
}

void TempDir::WriteFile(const std::string& name, const std::string& text) const {
  WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> TempDir::ReadFile(const std::string& name) const {
  std::vector<uint8_t> bytes;
  std::string path = HostPath(name);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot read " << path;
    return bytes;
  }
  uint8_t chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  return bytes;
}

void TempDir::MakeDir(const std::string& name) const {
  std::string host_name = HostName(name);
  // Makes each parent before its child: "a\b" gives "a" at the first separator, then the search
  // finds no more, substr takes the whole name for "a\b", and the loop ends.
  for (size_t end = 0; end != std::string::npos;) {
    end = host_name.find(kSeparator, end + 1);
    std::string path = host_ + host_name.substr(0, end);
    if (!MakeOneFolder(path)) {
      ADD_FAILURE() << "cannot make folder " << path;
      return;
    }
  }
}

// An empty name stands for the folder itself, which then goes with all its contents.
void TempDir::Remove(const std::string& name) const {
  std::string path = HostPath(name);
  while (path.size() > host_.size() && path.back() == kSeparator) path.pop_back();
  RemoveTree(path);
}

bool TempDir::Exists(const std::string& name) const { return PathExists(HostPath(name)); }

}  // namespace torvane::testing
