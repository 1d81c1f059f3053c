/*
 * Keeps database files, clip names and named mutexes in the process, so that library code can run
 * against them through the platform interfaces. The owner of a MemoryPlatform registers files and
 * clips first; opening a path then gives a Handle that refers to the registered file. File calls
 * other than Close first check that the calling thread owns the mutex named by the file's lock
 * name, which ties the file half to the mutex half: both look the mutex up in the same table.
 * Writes through a handle are logged before they reach the MemoryFile, whose sparse extents supply
 * the contents.
 */
#include "fuzz/memory_platform.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "fuzz/fuzz_support.h"

namespace torvane::fuzz {

using platform::Status;

// The first offset that the format's 32-bit offsets cannot name.
constexpr uint64_t kFormatLimit = uint64_t{1} << 32;

// Folds byte by byte and independently of the locale: "d:\Rec\cam1.db" becomes "D:\REC\CAM1.DB",
// while bytes outside a to z, such as accented letters or slashes, stay as they are. Every lookup
// in databases_ and clips_ must go through this, since their keys are stored folded.
std::string FoldedPath(const std::string& path) {
  std::string folded = path;
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

// --- MemoryFile ---------------------------------------------------------

void MemoryFile::SetLength(uint64_t length) {
  // Growing stores no bytes, as the gap reads as zero. Shrinking has to drop the stored bytes too,
  // or a later growth would bring them back.
  length_ = length;
  auto extent = extents_.lower_bound(length);
  extents_.erase(extent, extents_.end());
  if (extents_.empty()) return;
  auto last = std::prev(extents_.end());
  // Only the last extent left can reach over the new length, because extents are disjoint. With
  // length 10, an extent of 10 bytes at offset 4 is cut to 6.
  if (last->first + last->second.size() > length) last->second.resize(length - last->first);
}

void MemoryFile::Write(uint64_t offset, const uint8_t* bytes, size_t size) {
  Write(offset, std::vector<uint8_t>(bytes, bytes + size));
}

void MemoryFile::Write(uint64_t offset, std::vector<uint8_t> bytes) {
  const size_t size = bytes.size();
  // An empty write changes nothing, not even the length when its offset lies past the end.
  if (size == 0) return;
  const uint64_t end = offset + size;
  length_ = std::max(length_, end);
  // The extents that overlap or touch [offset, end) become one.
  auto first = extents_.lower_bound(offset);
  // lower_bound skips an extent that starts before the offset, so the one before is looked at as
  // well. One step back is enough: extents neither overlap nor touch, so an earlier one cannot
  // reach the offset.
  if (first != extents_.begin()) {
    auto before = std::prev(first);
    if (before->first + before->second.size() >= offset) first = before;
  }
  auto last = first;
  uint64_t begin = offset;
  uint64_t stop = end;
  // Collects the extents to merge and the range they cover. With extents [0, 4) and [6, 10), a
  // write of 2 bytes at 4 touches both, giving begin 0, stop 10 and a single extent of 10 bytes.
  while (last != extents_.end() && last->first <= end) {
    begin = std::min(begin, last->first);
    stop = std::max<uint64_t>(stop, last->first + last->second.size());
    ++last;
  }
  if (first == last) {
    extents_.emplace(offset, std::move(bytes));
    return;
  }
  std::vector<uint8_t> merged(static_cast<size_t>(stop - begin));
  for (auto it = first; it != last; ++it) {
    std::copy(it->second.begin(), it->second.end(), merged.begin() + (it->first - begin));
  }
  // The new bytes go in after the old ones, so that they win where the two overlap.
  std::copy(bytes.begin(), bytes.end(), merged.begin() + (offset - begin));
  extents_.erase(first, last);
  extents_.emplace(begin, std::move(merged));
}

// Fills the whole buffer whatever the result. With a length of 12 and 4 bytes stored at offset 4,
// reading 12 bytes at 2 gives 2 zeros, the 4 bytes and 6 zeros, and answers 10.
size_t MemoryFile::Read(uint64_t offset, uint8_t* bytes, size_t size) const {
  const size_t inside =
      offset >= length_ ? 0 : static_cast<size_t>(std::min<uint64_t>(size, length_ - offset));
  const uint64_t end = offset + inside;
  // Zeros where no extent lies, the extents' bytes where they do.
  uint64_t done = offset;
  auto it = extents_.upper_bound(offset);
  // The extent before may start ahead of the offset and still cover it.
  if (it != extents_.begin()) --it;
  for (; it != extents_.end() && it->first < end; ++it) {
    const uint64_t from = std::max(done, it->first);
    const uint64_t to = std::min<uint64_t>(end, it->first + it->second.size());
    // Skips an extent that ends at or before the offset, which the step back can select.
    if (from >= to) continue;
    std::memset(bytes + (done - offset), 0, static_cast<size_t>(from - done));
    std::memcpy(bytes + (from - offset), it->second.data() + (from - it->first),
                static_cast<size_t>(to - from));
    done = to;
  }
  std::memset(bytes + (done - offset), 0, static_cast<size_t>(offset + size - done));
  return inside;
}

// The limit bounds the allocation, so a file that is huge but sparse can be compared without
// building it in full.
std::vector<uint8_t> MemoryFile::Contents(uint64_t limit) const {
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min(limit, length_)));
  Read(0, bytes.data(), bytes.size());
  return bytes;
}

// --- Named mutexes --------------------------------------------------------

// Owned per thread and recursive, as the platform's named mutexes are.
struct MemoryPlatform::MutexState {
  std::mutex guard;
  std::condition_variable released;
  std::thread::id owner;
  int levels = 0;
  bool abandoned = false;

  platform::WaitResult Wait(uint32_t timeout_ms) {
    std::unique_lock<std::mutex> lock(guard);
    const std::thread::id me = std::this_thread::get_id();
    // Must come before the wait: an owner that waited for levels to reach 0 would be waiting for
    // itself.
    if (levels > 0 && owner == me) {
      ++levels;
      return platform::WaitResult::kSignalled;
    }
    const auto free = [this] { return levels == 0; };
    if (timeout_ms == platform::kInfiniteWait) {
      released.wait(lock, free);
    } else if (!released.wait_for(lock, std::chrono::milliseconds(timeout_ms), free)) {
      return platform::WaitResult::kTimedOut;
    }
    owner = me;
    levels = 1;
    if (!abandoned) return platform::WaitResult::kSignalled;
    // The abandoned state is reported once, to the waiter that takes the mutex next; that waiter
    // owns it as after a normal wait.
    abandoned = false;
    return platform::WaitResult::kAbandoned;
  }

  // Gives up one level, or all levels at once when abandoning, and wakes waiters only when the
  // mutex becomes free. After two waits by one thread, the first plain release leaves it owned. A
  // thread that is not the owner gets false and changes nothing.
  bool Release(bool abandon) {
    std::lock_guard<std::mutex> lock(guard);
    if (levels == 0 || owner != std::this_thread::get_id()) return false;
    levels = abandon ? 0 : levels - 1;
    if (levels == 0) {
      owner = std::thread::id();
      abandoned = abandon;
      released.notify_all();
    }
    return true;
  }

  int LevelsOf(std::thread::id thread) {
    std::lock_guard<std::mutex> lock(guard);
    return levels > 0 && owner == thread ? levels : 0;
  }
};

// One handle type serves both the library's view of a mutex and a test's contender. Handles hold
// no ownership of their own: it belongs to the thread in the shared state, and destroying a handle
// releases nothing.
class MemoryPlatform::MutexHandle final : public platform::NamedMutex, public Contender {
 public:
  explicit MutexHandle(std::shared_ptr<MutexState> state) : state_(std::move(state)) {}
  platform::WaitResult Wait(uint32_t timeout_ms) override { return state_->Wait(timeout_ms); }
  bool Release() override { return state_->Release(false); }
  // An abandoned mutex counts as taken, since the wait made this thread its owner.
  bool Take() override {
    const platform::WaitResult result = state_->Wait(platform::kInfiniteWait);
    return result == platform::WaitResult::kSignalled || result == platform::WaitResult::kAbandoned;
  }
  void Give() override { state_->Release(false); }
  void Abandon() override { state_->Release(true); }

 private:
  std::shared_ptr<MutexState> state_;
};

// Finds or makes the state for a name, compared exactly and not folded. The caller gets a shared
// pointer, so it can block on the state without holding mutexes_guard_.
std::shared_ptr<MemoryPlatform::MutexState> MemoryPlatform::Mutex(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutexes_guard_);
  std::shared_ptr<MutexState>& state = mutexes_[name];
  if (state == nullptr) state = std::make_shared<MutexState>();
  return state;
}

int MemoryPlatform::LevelsHeldByThisThread() {
  // Takes mutexes_guard_ first and each state's guard inside it. Nothing here takes them the other
  // way round, and that order must stay to rule out a deadlock.
  std::lock_guard<std::mutex> lock(mutexes_guard_);
  int levels = 0;
  for (auto& entry : mutexes_) levels += entry.second->LevelsOf(std::this_thread::get_id());
  return levels;
}

// Asking about an unknown name adds a free mutex to the table and answers false.
bool MemoryPlatform::HeldByThisThread(const std::string& name) {
  return Mutex(name)->LevelsOf(std::this_thread::get_id()) > 0;
}

std::unique_ptr<MemoryPlatform::Contender> MemoryPlatform::ContendFor(const std::string& name) {
  return std::make_unique<MutexHandle>(Mutex(name));
}

Status MemoryPlatform::CreateNamedMutex(const std::string& name,
                                        std::unique_ptr<platform::NamedMutex>* mutex) {
  *mutex = std::make_unique<MutexHandle>(Mutex(name));
  return Status::kOk;
}

// --- Files ----------------------------------------------------------------

// An open database file. Every call but Close must come from a thread that
// holds the file's database lock.
class MemoryPlatform::Handle final : public platform::File {
 public:
  Handle(MemoryPlatform& platform, std::string path, Database& database, platform::OpenMode mode)
      : platform_(platform), path_(std::move(path)), database_(database), mode_(mode) {}

  Status Length(uint64_t* length) override {
    CheckLocked();
    *length = database_.file.length();
    return Status::kOk;
  }
  Status Seek(uint32_t offset) override {
    CheckLocked();
    position_ = offset;
    return Status::kOk;
  }
  // Advances by the bytes inside the file, not by the size asked for, so a read at the end leaves
  // the position alone. The rest of the buffer is zeroed.
  Status Read(void* buffer, uint32_t size, uint32_t* got) override {
    CheckLocked();
    *got =
        static_cast<uint32_t>(database_.file.Read(position_, static_cast<uint8_t*>(buffer), size));
    position_ += *got;
    return Status::kOk;
  }
  Status ReadAt(uint32_t offset, void* buffer, uint32_t size, uint32_t* got) override {
    CheckLocked();
    *got = static_cast<uint32_t>(database_.file.Read(offset, static_cast<uint8_t*>(buffer), size));
    return Status::kOk;
  }
  Status Write(const void* data, uint32_t size) override {
    CheckLocked();
    if (mode_ != platform::OpenMode::kReadWrite) return Status::kAccessDenied;
    // Must run before the write, which may grow the file: the record carries the length as it was
    // before.
    platform_.RecordWrite(path_, position_, size, database_.file.length());
    database_.file.Write(position_, static_cast<const uint8_t*>(data), size);
    position_ += size;
    return Status::kOk;
  }
  Status Close() override { return Status::kOk; }

 private:
  void CheckLocked() { TORVANE_FUZZ_CHECK(platform_.HeldByThisThread(database_.lock_name)); }

  MemoryPlatform& platform_;
  std::string path_;
  // Points into a node of the platform's std::map, which stays put when other databases are added.
  // A handle must not outlive the platform.
  Database& database_;
  platform::OpenMode mode_;
  uint64_t position_ = 0;
};

// The limit applies to the length before the write: 4294967295 passes the check, 4294967296 fails
// it.
void MemoryPlatform::RecordWrite(const std::string& path, uint64_t offset, size_t size,
                                 uint64_t before) {
  // Nothing may be written to a file whose length the format cannot hold.
  TORVANE_FUZZ_CHECK(before < kFormatLimit);
  writes_.push_back(WriteRecord{path, offset, size, before});
}

MemoryPlatform::MemoryPlatform(platform::Platform& dates, std::string dom, std::string executable)
    : ProfilePlatform(dates, Others::kDefault), executable_(std::move(executable)) {
  set_dom(dom);
}

MemoryPlatform::~MemoryPlatform() = default;

// Adding a path again, in whatever letter case, keeps the file's bytes and replaces its lock name.
// Changes made through the returned reference bypass both the lock check and the write log.
MemoryFile& MemoryPlatform::AddDatabase(const std::string& path, const std::string& lock_name) {
  Database& database = databases_[FoldedPath(path)];
  database.lock_name = lock_name;
  return database.file;
}

MemoryFile* MemoryPlatform::FindDatabase(const std::string& path) {
  auto found = databases_.find(FoldedPath(path));
  return found == databases_.end() ? nullptr : &found->second.file;
}

void MemoryPlatform::AddClip(const std::string& path) { clips_.insert(FoldedPath(path)); }

void MemoryPlatform::SetClipStreams(std::vector<StreamAnswer> streams, bool avi) {
  streams_ = std::move(streams);
  clips_are_avi_ = avi;
}

bool MemoryPlatform::FindFirstExists(const std::string& path) {
  const std::string folded = FoldedPath(path);
  return databases_.count(folded) != 0 || clips_.count(folded) != 0;
}

// A file of 6 GiB, 6442450944 bytes, reports 2147483648. Unlike the calls on an open handle, this
// needs no lock.
Status MemoryPlatform::FileSize(const std::string& path, uint32_t* size) {
  *size = 0;
  const MemoryFile* file = FindDatabase(path);
  if (file == nullptr) return Status::kNotFound;
  *size = static_cast<uint32_t>(file->length());  // the low 32 bits, as Windows reports them
  return Status::kOk;
}

// Never creates a file: an unregistered path leaves the pointer null and answers kNotFound. Access
// mode is not checked here but at each write.
Status MemoryPlatform::OpenFile(const std::string& path, platform::OpenMode mode,
                                std::unique_ptr<platform::File>* file) {
  file->reset();
  auto found = databases_.find(FoldedPath(path));
  if (found == databases_.end()) return Status::kNotFound;
  *file = std::make_unique<Handle>(*this, path, found->second, mode);
  return Status::kOk;
}

Status MemoryPlatform::HoldFile(const std::string& path, std::unique_ptr<platform::File>* file) {
  return OpenFile(path, platform::OpenMode::kRead, file);
}

// --- Clip files -------------------------------------------------------------

class MemoryPlatform::ClipFile final : public platform::AviFile {
 public:
  explicit ClipFile(const std::vector<StreamAnswer>& streams) : streams_(streams) {}

  Status OpenStream(int index, std::unique_ptr<platform::AviStream>* stream) override {
    stream->reset();
    if (index < 0 || static_cast<size_t>(index) >= streams_.size()) return Status::kNotFound;
    *stream = std::make_unique<Stream>(streams_[static_cast<size_t>(index)]);
    return Status::kOk;
  }

 private:
  class Stream final : public platform::AviStream {
   public:
    explicit Stream(StreamAnswer answer) : answer_(answer) {}
    uint32_t Type() override { return answer_.type; }
    int32_t Length() override { return answer_.length; }

   private:
    StreamAnswer answer_;
  };

  // A copy, so a later SetClipStreams does not alter clip files already open.
  std::vector<StreamAnswer> streams_;
};

Status MemoryPlatform::OpenAviFile(const std::string& path,
                                   std::unique_ptr<platform::AviFile>* file) {
  file->reset();
  // The path is tested first, so a missing clip is kNotFound even when clips are set to be no AVI
  // files. The streams and that setting are shared by all clips.
  if (clips_.count(FoldedPath(path)) == 0) return Status::kNotFound;
  if (!clips_are_avi_) return Status::kInvalid;
  *file = std::make_unique<ClipFile>(streams_);
  return Status::kOk;
}

}  // namespace torvane::fuzz
