// The names of host folders, indexed for look-ups that ignore ASCII case as
// Windows look-ups do. Reading a folder costs a pass over all of its
// entries; an index answers each later look-up in constant time, for as
// long as the folder is unchanged.
//
// An index is kept from one call to the next, up to a bound on their number
// and size, and is used only after a stat of the folder has shown the same
// device, inode, size, modification time and change time (nanoseconds) as
// the folder had when it was read. Every change of a folder's entries
// changes its times, but a file system marks times in ticks, so a change
// within the tick of the last change before the read could leave them as
// they were: an index is therefore kept only when the folder's times were
// older than a tick when it was read. A tick is up to 2 s on FAT, and
// unknown on a network share or a FUSE file system: kSettledSeconds there.
// The local file systems that keep times in nanoseconds (ext2/3/4, XFS,
// Btrfs, F2FS, tmpfs) take them from the kernel's clock, which moves on at
// least every 10 ms: kFineSettledNanoseconds there, so that a folder read
// soon after a change (a refresh right after the recorder removed old
// clips) is read once, not once per call. The index of a folder changed
// more recently serves the call that read it and is dropped.
#ifndef TORVANE_PLATFORM_POSIX_FOLDER_INDEX_H_
#define TORVANE_PLATFORM_POSIX_FOLDER_INDEX_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/realloc_array.h"

namespace torvane::platform {

// How old a folder's times must be for its index to be kept: at most
// kSettledSeconds, and kFineSettledNanoseconds on the local file systems
// that keep nanoseconds (five ticks of a kernel clock of 100 Hz).
inline constexpr int64_t kSettledSeconds = 3;
inline constexpr int64_t kFineSettledNanoseconds = 50000000;
// At most this many indexes, of at most this many bytes together, are kept;
// the least recently used go first. A larger index is never kept.
inline constexpr size_t kMaxKeptFolders = 64;
inline constexpr size_t kMaxKeptBytes = size_t{32} << 20;

// The names of one folder ("." and ".." left out).
class FolderIndex {
 public:
  // The entries read from the open folder `fd` (taken over and closed);
  // null when it cannot be read to its end.
  static std::unique_ptr<FolderIndex> Read(int fd);

  // The entry that equals `name` ignoring ASCII case: `name` itself when the
  // folder holds it, else the least such entry in byte order. False when
  // there is none. The view lives as long as the index.
  bool Find(std::string_view name, std::string_view* entry) const;

  size_t size() const { return entries_.size(); }
  size_t memory_bytes() const;

 private:
  struct Entry {
    uint32_t offset;  // of the name in text_
    uint32_t size;
    uint32_t next;  // the next entry of the same name ignoring case, or kNone
  };
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  FolderIndex() = default;
  std::string_view Name(uint32_t entry) const;
  void BuildTable();

  posix::ReallocArray<char> text_;  // every name, one after the other
  posix::ReallocArray<Entry> entries_;
  std::vector<uint32_t> table_;  // open addressing by folded name: first entry + 1, 0 empty
};

// The names of the host folder `folder` (ending in '/', or empty for the
// current folder) as they are now, given `status`, a stat of that folder
// just taken. A kept index serves when the folder is unchanged; otherwise
// the folder is read again. Null when it cannot be read. Safe to call from
// several threads.
std::shared_ptr<const FolderIndex> CurrentFolderNames(const std::string& folder,
                                                      const struct stat& status);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_FOLDER_INDEX_H_
