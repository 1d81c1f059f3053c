#include "library/database_changes.h"

#include <utility>

#include "dbfile/db_lock.h"
#include "host/host.h"
#include "platform/platform.h"

namespace torvane::tool {

namespace {

constexpr int64_t kSecondNs = 1000000000;
// A file system that keeps whole seconds may round to two (FAT).
constexpr int64_t kCoarseTickNs = 2 * kSecondNs;
// Events taken while files were looked at again name more files to look
// at; after this many rounds the rest waits for the next look.
constexpr int kMostRounds = 4;

}  // namespace

// The database locks of the files, each made when first needed and kept.
class DatabaseChanges::Locks {
 public:
  explicit Locks(size_t count) : locks_(count), refused_(count, false) {}

  // True when the lock of `file` is now held; false when it has none or
  // cannot be had, and the file is then looked at without it.
  bool Take(size_t index, const std::string& name) {
    if (name.empty() || refused_[index]) return false;
    if (locks_[index] == nullptr) {
      locks_[index] = dbfile::DBLock::Create(platform::Platform::Default(), name);
      if (locks_[index] == nullptr) {
        refused_[index] = true;
        return false;
      }
    }
    return locks_[index]->Lock(platform::kInfiniteWait);
  }
  void Release(size_t index) { locks_[index]->Unlock(); }

 private:
  std::vector<std::unique_ptr<dbfile::DBLock>> locks_;
  std::vector<bool> refused_;
};

DatabaseChanges::DatabaseChanges(std::string host_folder, std::string windows_folder,
                                 std::vector<File> files)
    : host_folder_(std::move(host_folder)),
      windows_folder_(std::move(windows_folder)),
      files_(std::move(files)),
      state_(files_.size()),
      locks_(std::make_unique<Locks>(files_.size())) {}

DatabaseChanges::~DatabaseChanges() = default;

std::string DatabaseChanges::PathOf(size_t index) const {
  const std::string& name = files_[index].name;
  if (host_folder_.empty()) return name;
  std::string path = JoinPath(host_folder_, name);
  if (MarkOfFile(path).exists || windows_folder_.empty()) return path;
  // The library matches the name whatever its case.
  std::string spelt = platform::Platform::Default().HostPath(windows_folder_ + name);
  return spelt.empty() ? path : spelt;
}

bool DatabaseChanges::Unsettled(const State& state) const {
  if (!state.mark.exists) return false;
  int64_t written = state.mark.written_ns;
  if (written % kSecondNs == 0) return state.looked_ns - written < kCoarseTickNs;
  // A later write in the same tick of the clock would carry the same time.
  // (A kernel that stamps a write after a look finer never gives it the
  // coarse clock's time.)
  return written == state.looked_ns;
}

void DatabaseChanges::LookAgainLocked(size_t index, FolderEvents* events, WrittenFiles* late) {
  State& state = state_[index];
  bool locked = locks_->Take(index, files_[index].lock_name);
  // The events until now are of writes that this look sees.
  if (events != nullptr) events->Take(late);
  late->Forget(files_[index].name);
  state.mark = MarkOfFile(PathOf(index));
  state.looked_ns = FileClockNow();
  if (locked) locks_->Release(index);
}

std::vector<size_t> DatabaseChanges::Look(const WrittenFiles& seen_now, FolderEvents* events) {
  WrittenFiles seen = std::move(pending_);
  pending_ = WrittenFiles();
  seen.Add(seen_now);
  std::vector<size_t> changed;
  std::vector<bool> chosen(files_.size(), false);
  for (int round = 0; round < kMostRounds; ++round) {
    WrittenFiles late;
    for (size_t i = 0; i < files_.size(); ++i) {
      if (chosen[i]) continue;
      State& state = state_[i];
      if (host_folder_.empty()) {
        state.mark.exists = true;
        chosen[i] = true;
        continue;
      }
      const std::string& name = files_[i].name;
      bool named = seen.Names(name) || late.Names(name);
      if (named && !seen.unnamed && !late.unnamed) state.named_by_events = true;
      FileMark now = MarkOfFile(PathOf(i));
      bool differs = !state.looked || now != state.mark;
      if (!now.exists) {
        // Gone, or still missing: nothing to lock.
        state.mark = now;
        state.looked = true;
        chosen[i] = differs;
        continue;
      }
      // A named write after the previous look under the lock is a change
      // the mark may not show.
      if (differs || named || (!state.named_by_events && Unsettled(state))) {
        LookAgainLocked(i, events, &late);
        state.looked = true;
        chosen[i] = true;
      }
    }
    seen = std::move(late);
    bool more = false;
    for (size_t i = 0; i < files_.size(); ++i)
      more = more || (!chosen[i] && seen.Names(files_[i].name));
    if (!more) break;
  }
  pending_ = std::move(seen);
  for (size_t i = 0; i < files_.size(); ++i) {
    if (chosen[i]) changed.push_back(i);
  }
  return changed;
}

}  // namespace torvane::tool
