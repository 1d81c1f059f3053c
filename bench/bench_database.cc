/*
 * Sets up a temporary folder as drive D:, writes generated databases and empty clip files into it,
 * and removes them again. Created paths are noted in written_ for the destructor and in a fixed
 * global array for the signal handler, and both are worked through backwards so that contents go
 * before their folders. Clip files are not noted singly: their folder is marked flat and emptied
 * as a whole. WriteDatabase has to come before MakeClipFiles, because it makes the clip folder.
 */
#include "bench_database.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "clips/stamp.h"
#include "dbfile/db_format.h"

namespace torvane::bench {
namespace {

constexpr char kDriveVariable[] = "TORVANE_DRIVE_D";

// What a signal handler deletes: the folder and every path written into it,
// copied where the handler can read them without allocating.
constexpr int kMaxSignalPaths = 32;
constexpr size_t kMaxSignalPathLength = 512;
char g_signal_paths[kMaxSignalPaths][kMaxSignalPathLength];
bool g_signal_path_flat[kMaxSignalPaths];
volatile sig_atomic_t g_signal_path_count = 0;

// A path that is too long or comes after the array is full is left out here; the destructor still
// knows it through written_.
void KeepForSignals(const std::string& path, bool flat) {
  const int index = g_signal_path_count;
  if (index >= kMaxSignalPaths || path.size() >= kMaxSignalPathLength) return;
  std::memcpy(g_signal_paths[index], path.c_str(), path.size() + 1);
  g_signal_path_flat[index] = flat;
  // Raised only after the slot is filled, so that a handler running in between does not take up a
  // half-copied path.
  g_signal_path_count = index + 1;
}

// Removes every file of a folder that holds no folders, with calls that a
// signal handler may make.
void EmptyFlatFolder(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The entries are read in place through a dirent64 pointer, so the buffer needs that type's
  // alignment.
  alignas(8) char buffer[32768];
  // Entries removed while the folder is read may hide others: read it again
  // until a pass removes nothing.
  for (bool removed = true; removed;) {
    removed = false;
    if (::lseek(fd, 0, SEEK_SET) != 0) break;
    for (;;) {
      const ssize_t got = ::getdents64(fd, buffer, sizeof(buffer));
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
        // Entries vary in length. Stepping on before the name is tested lets `continue` skip "."
        // and ".." without reading them again.
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // Only a successful removal asks for another pass, so a file that cannot be deleted does
        // not keep the loop going.
        if (::unlinkat(fd, name, 0) == 0) removed = true;
      }
    }
  }
  ::close(fd);
}

// unlink fails on a folder, and rmdir then takes it if it is empty.
void RemovePath(const char* path, bool flat) {
  if (flat) EmptyFlatFolder(path);
  if (::unlink(path) != 0) ::rmdir(path);
}

// Raising the signal again under its default action lets the process end by that signal, so its
// parent sees the true cause.
void RemoveAndExit(int signal_number) {
  // Newest first: files before the folders that hold them.
  for (int i = g_signal_path_count - 1; i >= 0; --i) {
    RemovePath(g_signal_paths[i], g_signal_path_flat[i]);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// write may take fewer bytes than it was given, so this goes on with the rest until none is left.
bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

BenchFolder::BenchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/torvane-bench-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real name. On failure host_ stays
  // empty, which makes ok() false and leaves the destructor nothing to do.
  if (::mkdtemp(pattern.data()) == nullptr) return;
  host_ = pattern;
  ::setenv(kDriveVariable, host_.c_str(), 1);
  KeepForSignals(host_, /*flat=*/false);
}

void BenchFolder::RemoveOnSignals() {
  ::signal(SIGINT, &RemoveAndExit);
  ::signal(SIGTERM, &RemoveAndExit);
}

BenchFolder::~BenchFolder() {
  if (host_.empty()) return;
  for (auto it = written_.rbegin(); it != written_.rend(); ++it) {
    RemovePath(it->path.c_str(), it->flat);
  }
  ::rmdir(host_.c_str());
  // The paths are gone; a later folder starts its list afresh.
  g_signal_path_count = 0;
  ::unsetenv(kDriveVariable);
}

std::string BenchFolder::HostPath(const std::string& windows_path) const {
  // "D:\a\b" -> <folder>/a/b
  std::string host = host_;
  // Starting at 2 drops the drive letter and colon; the backslash after them becomes the slash
  // that follows host_.
  for (size_t i = 2; i < windows_path.size(); ++i) {
    host += windows_path[i] == '\\' ? '/' : windows_path[i];
  }
  return host;
}

// Writing the same database twice must not list it twice.
void BenchFolder::Remember(const std::string& host_path, bool flat) {
  for (const Written& known : written_) {
    if (known.path == host_path) return;
  }
  written_.push_back({host_path, flat});
  KeepForSignals(host_path, flat);
}

// The search starts at 3 to pass over the backslash of "D:\". Only folders created here are
// remembered, parents first, so one that already existed is not deleted.
bool BenchFolder::MakeFolders(const std::string& windows_folder) {
  // "D:\a\b" makes <folder>/a, then <folder>/a/b, which holds the clips.
  for (size_t cut = windows_folder.find('\\', 3); cut != std::string::npos;
       cut = windows_folder.find('\\', cut + 1)) {
    const std::string host_folder = HostPath(windows_folder.substr(0, cut));
    if (::mkdir(host_folder.c_str(), 0755) == 0) Remember(host_folder);
  }
  const std::string host_folder = HostPath(windows_folder);
  if (::mkdir(host_folder.c_str(), 0755) == 0) {
    Remember(host_folder, /*flat=*/true);
    return true;
  }
  // A second database may share the clip folder of the first.
  return errno == EEXIST;
}

std::string ClipPath(const std::string& clip_directory, int32_t index) {
  return clip_directory + "\\Event" + RecordStamp(index) + ".avi";
}

bool BenchFolder::MakeClipFiles(const std::string& clip_directory, int32_t first, int32_t count) {
  for (int32_t i = first; i < first + count; ++i) {
    const std::string clip = HostPath(ClipPath(clip_directory, i));
    const int fd = ::open(clip.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
  }
  return true;
}

BenchDatabase BenchFolder::WriteDatabase(int32_t camera, int32_t records) {
  DatabaseContent content;
  content.records = records;
  BenchDatabase database = WriteDatabase(camera, content);
  // A refresh then keeps every entry after one existence test.
  if (database.path.empty() || !MakeClipFiles(kClipDirectory, 0, 1)) return BenchDatabase();
  return database;
}

// The path is set last, so every early return hands back the empty path that means failure. Camera
// 60 gives "D:\Cam61.db".
BenchDatabase BenchFolder::WriteDatabase(int32_t camera, const DatabaseContent& content) {
  BenchDatabase database;
  if (!ok() || content.records < 0 || content.first < 0) return database;
  if (!MakeFolders(content.clip_directory)) return database;
  const std::string path =
      std::string(kDatabaseDirectory) + "Cam" + std::to_string(camera + 1) + ".db";
  const std::string host_path = HostPath(path);
  const int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return database;
  // Remembered before anything is written, so that a half-written file is deleted too.
  Remember(host_path);

  bool ok = EncodeDatabase(
      content, [fd](const uint8_t* bytes, size_t size) { return WriteAll(fd, bytes, size); });
  // On disk before the measurements start: no write-back competes with them.
  if (ok) ok = ::fdatasync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (!ok) return database;

  database.camera = camera;
  database.records = content.records;
  database.length =
      dbfile::kHeaderSize + static_cast<uint32_t>(content.records) * dbfile::kRecordSize;
  database.path = path;
  return database;
}

}  // namespace torvane::bench
