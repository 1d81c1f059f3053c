#include "bench_database.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dbfile/db_format.h"

namespace torvane::bench {
namespace {

constexpr char kDriveVariable[] = "TORVANE_DRIVE_D";
// Records encoded per write.
constexpr int32_t kRecordsPerWrite = 4096;

// The civil date of a day count from 1 January 1970 (proleptic Gregorian).
void CivilFromDays(int64_t days, int* year, int* month, int* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  *month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  *year = static_cast<int>(year_of_era + era * 400 + (*month <= 2 ? 1 : 0));
}

// What a signal handler deletes: the folder and every path written into it,
// copied where the handler can read them without allocating.
constexpr int kMaxSignalPaths = 32;
constexpr size_t kMaxSignalPathLength = 512;
char g_signal_paths[kMaxSignalPaths][kMaxSignalPathLength];
volatile sig_atomic_t g_signal_path_count = 0;

void KeepForSignals(const std::string& path) {
  const int index = g_signal_path_count;
  if (index >= kMaxSignalPaths || path.size() >= kMaxSignalPathLength) return;
  std::memcpy(g_signal_paths[index], path.c_str(), path.size() + 1);
  g_signal_path_count = index + 1;
}

void RemoveAndExit(int signal_number) {
  // Newest first: files before the folders that hold them.
  for (int i = g_signal_path_count - 1; i >= 0; --i) {
    if (::unlink(g_signal_paths[i]) != 0) ::rmdir(g_signal_paths[i]);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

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

std::string RecordStamp(int32_t index) {
  // 2 January 2024 is day 19724 from 1970.
  constexpr int64_t kFirstDay = 19724;
  const int64_t seconds = index;
  int year = 0, month = 0, day = 0;
  CivilFromDays(kFirstDay + seconds / 86400, &year, &month, &day);
  const int64_t in_day = seconds % 86400;
  const int millisecond = (index % 10) * 100 + 25;
  char text[32];
  std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d%03d", year, month, day,
                static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                static_cast<int>(in_day % 60), millisecond);
  return text;
}

BenchFolder::BenchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/torvane-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return;
  host_ = pattern;
  ::setenv(kDriveVariable, host_.c_str(), 1);
  KeepForSignals(host_);
}

void BenchFolder::RemoveOnSignals() {
  ::signal(SIGINT, &RemoveAndExit);
  ::signal(SIGTERM, &RemoveAndExit);
}

BenchFolder::~BenchFolder() {
  if (host_.empty()) return;
  for (auto it = written_.rbegin(); it != written_.rend(); ++it) {
    if (::unlink(it->c_str()) != 0) ::rmdir(it->c_str());
  }
  ::rmdir(host_.c_str());
  g_signal_path_count = 0;
  ::unsetenv(kDriveVariable);
}

std::string BenchFolder::HostPath(const std::string& windows_path) const {
  // "D:\a\b" -> <folder>/a/b
  std::string host = host_;
  for (size_t i = 2; i < windows_path.size(); ++i) {
    host += windows_path[i] == '\\' ? '/' : windows_path[i];
  }
  return host;
}

void BenchFolder::Remember(const std::string& host_path) {
  for (const std::string& known : written_) {
    if (known == host_path) return;
  }
  written_.push_back(host_path);
  KeepForSignals(host_path);
}

BenchDatabase BenchFolder::WriteDatabase(int32_t camera, int32_t records) {
  BenchDatabase database;
  if (!ok() || records < 0) return database;
  const std::string path =
      std::string(kDatabaseDirectory) + "Cam" + std::to_string(camera + 1) + ".db";
  const std::string host_path = HostPath(path);

  // The clip folder, and the first sub-index 0 clip: a refresh then keeps
  // every entry after one existence test.
  std::string folder;
  for (const char* c = kClipDirectory + 2; *c != '\0'; ++c) {
    if (*c == '\\' && !folder.empty()) {
      const std::string host_folder = HostPath("D:" + folder);
      if (::mkdir(host_folder.c_str(), 0755) == 0) Remember(host_folder);
    }
    folder += *c;
  }
  const std::string host_clip_folder = HostPath(kClipDirectory);
  if (::mkdir(host_clip_folder.c_str(), 0755) == 0) Remember(host_clip_folder);
  const std::string first_clip =
      HostPath(std::string(kClipDirectory) + "\\Event" + RecordStamp(0) + ".avi");
  const int clip_fd = ::open(first_clip.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (clip_fd < 0) return database;
  ::close(clip_fd);
  Remember(first_clip);

  const int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return database;
  Remember(host_path);

  dbfile::DBHeader header;
  header.record_count = records;
  header.live_count = records;
  header.written = 1;
  if (records > 0) {
    const std::string last = RecordStamp(records - 1);
    std::memcpy(header.latest_stamp, last.data(), last.size());
  }
  uint8_t header_bytes[dbfile::kHeaderSize];
  dbfile::EncodeHeader(header, header_bytes);
  bool ok = WriteAll(fd, header_bytes, sizeof(header_bytes));

  std::unique_ptr<dbfile::RecordBytes[]> chunk(new dbfile::RecordBytes[kRecordsPerWrite]);
  dbfile::DBRecord record;
  record.status = 1;
  record.directory = kClipDirectory;
  record.file_type = 0;
  for (int32_t first = 0; ok && first < records; first += kRecordsPerWrite) {
    const int32_t count = std::min(kRecordsPerWrite, records - first);
    for (int32_t i = 0; i < count; ++i) {
      record.stamp = RecordStamp(first + i);
      record.sub_index = static_cast<uint8_t>((first + i) % 2);
      record.file_size = 1000000u + static_cast<uint32_t>(first + i);
      dbfile::EncodeRecord(record, chunk[i]);
    }
    ok = WriteAll(fd, reinterpret_cast<const uint8_t*>(chunk.get()),
                  static_cast<size_t>(count) * dbfile::kRecordSize);
  }
  // On disk before the measurements start: no write-back competes with them.
  if (ok) ok = ::fdatasync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (!ok) return database;

  database.camera = camera;
  database.records = records;
  database.length = dbfile::kHeaderSize + static_cast<uint32_t>(records) * dbfile::kRecordSize;
  database.path = path;
  return database;
}

}  // namespace torvane::bench
