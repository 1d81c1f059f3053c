#include "platform/posix/folder_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/posix/internal.h"

namespace torvane::platform {

namespace {

// FNV-1a over the folded name.
uint64_t HashIgnoringCase(std::string_view name) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (char c : name) {
    // Folds with the same function as EqualsIgnoringCase, so names that compare equal start at the
    // same slot. The cast stops bytes above 0x7F from being sign-extended into the upper bits.
    hash ^= static_cast<uint8_t>(posix::ToLowerAscii(c));
    hash *= 0x100000001b3u;
  }
  return hash;
}

int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// What must be unchanged for a folder's index to hold.
struct FolderStamp {
  // Device and inode catch a path that now names another folder, even one with equal size and
  // times.
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;

  explicit FolderStamp(const struct stat& status)
      : device(status.st_dev),
        inode(status.st_ino),
        size(status.st_size),
        modified_ns(Nanoseconds(status.st_mtim)),
        changed_ns(Nanoseconds(status.st_ctim)) {}

  bool operator==(const FolderStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified_ns == other.modified_ns && changed_ns == other.changed_ns;
  }
};

// The indexes kept between calls, most recently used last.
class KeptIndexes {
 public:
  static KeptIndexes& Shared() {
    // Never destroyed: look-ups may run while the library's static objects
    // are torn down.
    static KeptIndexes* kept = new KeptIndexes;
    return *kept;
  }

  std::shared_ptr<const FolderIndex> Find(const std::string& folder, const FolderStamp& stamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->folder != folder) continue;
      if (!(it->stamp == stamp)) {
        Erase(it);
        return nullptr;
      }
      // Moves the hit to the back and keeps the order of the rest, so the front stays the least
      // recently used.
      std::rotate(it, it + 1, kept_.end());
      return kept_.back().index;
    }
    return nullptr;
  }

  void Keep(const std::string& folder, const FolderStamp& stamp,
            std::shared_ptr<const FolderIndex> index) {
    const size_t bytes = index->memory_bytes();
    // An index over the whole bound is turned away before anything is evicted for it.
    if (bytes > kMaxKeptBytes) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->folder == folder) {
        Erase(it);
        break;
      }
    }
    // Evicts from the front until the new index fits both bounds. Since bytes alone is within the
    // bound, this ends at the latest when the store is empty.
    while (!kept_.empty() && (kept_.size() >= kMaxKeptFolders || bytes_ + bytes > kMaxKeptBytes)) {
      Erase(kept_.begin());
    }
    kept_.push_back({folder, stamp, std::move(index), bytes});
    bytes_ += bytes;
  }

 private:
  struct Kept {
    std::string folder;
    FolderStamp stamp;
    std::shared_ptr<const FolderIndex> index;
    size_t bytes;
  };

  // The caller holds mutex_. The size is subtracted first because erasing invalidates the
  // iterator.
  void Erase(std::vector<Kept>::iterator it) {
    bytes_ -= it->bytes;
    kept_.erase(it);
  }

  std::mutex mutex_;
  std::vector<Kept> kept_;
  size_t bytes_ = 0;
};

// How old the times of the open folder `fd` must be before no later change
// can leave them as they are: longer than a tick of its file system.
int64_t SettledNanoseconds(int fd) {
  struct statfs file_system;
  if (::fstatfs(fd, &file_system) == 0) {
    switch (file_system.f_type) {
      case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
      case XFS_SUPER_MAGIC:
      case BTRFS_SUPER_MAGIC:
      case F2FS_SUPER_MAGIC:
      case TMPFS_MAGIC:
        return kFineSettledNanoseconds;
      default:
        break;
    }
  }
  return kSettledSeconds * 1000000000;
}

// True when no change after `now` can leave the folder's times as `status`
// has them, `settled_ns` after its last change.
bool IsSettled(const struct stat& status, const struct timespec& now, int64_t settled_ns) {
  const int64_t last_change = std::max(Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim));
  return Nanoseconds(now) - last_change > settled_ns;
}

}  // namespace

std::unique_ptr<FolderIndex> FolderIndex::Read(int fd) {
  DIR* directory = ::fdopendir(fd);
  if (directory == nullptr) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<FolderIndex> index(new FolderIndex);
  bool complete = true;
  for (;;) {
    // Set before each call: only readdir's own errno tells its end from a
    // failure, and growing the index may leave one of its own.
    errno = 0;
    const struct dirent* item = ::readdir(directory);
    if (item == nullptr) {
      complete = errno == 0;
      break;
    }
    const std::string_view name(item->d_name);
    if (name == "." || name == "..") continue;
    if (index->text_.size() + name.size() > 0xFFFFFFFFu) break;
    const Entry entry{static_cast<uint32_t>(index->text_.size()),
                      static_cast<uint32_t>(name.size()), kNone};
    if (!index->entries_.Append(&entry, 1) || !index->text_.Append(name.data(), name.size())) {
      ::closedir(directory);
      return nullptr;
    }
  }
  ::closedir(directory);
  if (!complete) return nullptr;
  index->text_.ShrinkToFit();
  index->entries_.ShrinkToFit();
  index->BuildTable();
  return index;
}

std::string_view FolderIndex::Name(uint32_t entry) const {
  return std::string_view(text_.data() + entries_[entry].offset, entries_[entry].size);
}

void FolderIndex::BuildTable() {
  // A power of two, so that the mask can replace a remainder, and at least twice the entries: 5
  // names get 16 slots. Some slot is therefore always empty, which ends every probe, even in an
  // empty folder.
  size_t slots = 8;
  while (slots < 2 * entries_.size()) slots *= 2;
  table_.assign(slots, 0);
  const size_t mask = slots - 1;
  for (uint32_t entry = 0; entry < entries_.size(); ++entry) {
    const std::string_view name = Name(entry);
    for (size_t slot = HashIgnoringCase(name) & mask;; slot = (slot + 1) & mask) {
      if (table_[slot] == 0) {
        table_[slot] = entry + 1;
        break;
      }
      const uint32_t first = table_[slot] - 1;
      if (posix::EqualsIgnoringCase(Name(first), name)) {
        // Links the entry in right behind the first of its chain, so the table slot need not
        // change. Entries 0, 1 and 2 of one folded name end up chained 0, 2, 1.
        entries_[entry].next = entries_[first].next;
        entries_[first].next = entry;
        break;
      }
    }
  }
}

bool FolderIndex::Find(std::string_view name, std::string_view* entry) const {
  const size_t mask = table_.size() - 1;
  for (size_t slot = HashIgnoringCase(name) & mask; table_[slot] != 0; slot = (slot + 1) & mask) {
    uint32_t candidate = table_[slot] - 1;
    // Another name that shares this run of slots; probing goes on to the next slot.
    if (!posix::EqualsIgnoringCase(Name(candidate), name)) continue;
    // Several names may differ only in case: the exact one, else the least,
    // so the answer does not depend on the folder's order.
    std::string_view least = Name(candidate);
    for (; candidate != kNone; candidate = entries_[candidate].next) {
      const std::string_view found = Name(candidate);
      if (found == name) {
        least = found;
        break;
      }
      // With "Readme" and "README" in the folder, "readme" gives "README", since 'E' sorts before
      // 'e'.
      least = std::min(least, found);
    }
    *entry = least;
    return true;
  }
  return false;
}

size_t FolderIndex::memory_bytes() const {
  return sizeof(*this) + text_.capacity() + entries_.capacity() * sizeof(Entry) +
         table_.capacity() * sizeof(uint32_t);
}

std::shared_ptr<const FolderIndex> CurrentFolderNames(const std::string& folder,
                                                      const struct stat& status) {
  KeptIndexes& kept = KeptIndexes::Shared();
  if (std::shared_ptr<const FolderIndex> index = kept.Find(folder, FolderStamp(status))) {
    return index;
  }
  const int fd =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  // The stamp of the folder that is read, which may have changed since the
  // caller's stat, and the time before the read.
  struct stat read_status;
  struct timespec now;
  if (::fstat(fd, &read_status) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0) {
    ::close(fd);
    return nullptr;
  }
  const int64_t settled_ns = SettledNanoseconds(fd);
  std::shared_ptr<const FolderIndex> index = FolderIndex::Read(fd);
  if (index != nullptr && IsSettled(read_status, now, settled_ns)) {
    kept.Keep(folder, FolderStamp(read_status), index);
  }
  return index;
}

}  // namespace torvane::platform
