// A platform held in memory for the database fuzz target: files are byte
// extents with a length of their own (a file of 6 GiB holds only the bytes
// written into it, the rest reads as zero), clip files are names with the
// AVI streams they answer, named mutexes are in-process, and no call goes to
// the system. It checks what the library must never do: touch a database
// file without holding its database lock, or write to a file that the
// format's 32-bit offsets cannot describe.
#ifndef TORVANE_FUZZ_MEMORY_PLATFORM_H_
#define TORVANE_FUZZ_MEMORY_PLATFORM_H_

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "support/profile_platform.h"

namespace torvane::fuzz {

// A file: extents of bytes at their offsets, zero everywhere else.
class MemoryFile {
 public:
  uint64_t length() const { return length_; }
  // Sets the length; bytes past it are dropped.
  void SetLength(uint64_t length);
  // Writes `size` bytes at `offset`, growing the file when they end past it.
  void Write(uint64_t offset, const uint8_t* bytes, size_t size);
  // Write of a whole vector, which is taken over rather than copied where
  // the file holds nothing yet.
  void Write(uint64_t offset, std::vector<uint8_t> bytes);
  // Reads `size` bytes at `offset`, zero past the end of the file; answers
  // how many lie inside it.
  size_t Read(uint64_t offset, uint8_t* bytes, size_t size) const;
  // Every byte below `limit` (or the length), for comparing two states.
  std::vector<uint8_t> Contents(uint64_t limit) const;

 private:
  uint64_t length_ = 0;
  std::map<uint64_t, std::vector<uint8_t>> extents_;  // by offset, disjoint
};

// One write the library made to a database file.
struct WriteRecord {
  std::string path;
  uint64_t offset = 0;
  size_t size = 0;
  uint64_t length_before = 0;
};

// What a clip file's AVI streams answer: type fourcc and length.
struct StreamAnswer {
  uint32_t type = 0;
  int32_t length = 0;
};

class MemoryPlatform final : public testing::ProfilePlatform {
 public:
  // `dom` is what the "DOM" setting reads as (any other profile value is
  // missing), `executable` the program's path. The date conversions go to `dates`, which computes
  // them.
  MemoryPlatform(platform::Platform& dates, std::string dom, std::string executable);
  ~MemoryPlatform() override;

  // A database file, guarded by the database lock `lock_name`.
  MemoryFile& AddDatabase(const std::string& path, const std::string& lock_name);
  MemoryFile* FindDatabase(const std::string& path);
  // A clip file whose AVI streams answer `streams`; with `avi` false it is
  // no AVI file, and the AVI library refuses it.
  void AddClip(const std::string& path);
  void SetClipStreams(std::vector<StreamAnswer> streams, bool avi);

  const std::vector<WriteRecord>& writes() const { return writes_; }
  // Levels of every named mutex that the calling thread owns.
  int LevelsHeldByThisThread();
  // Whether the calling thread owns the mutex of that name.
  bool HeldByThisThread(const std::string& name);
  // The named mutex that another thread takes, as a recorder would; its
  // holder can end while holding it (Abandon).
  class Contender {
   public:
    virtual ~Contender() = default;
    virtual bool Take() = 0;
    virtual void Give() = 0;
    // Gives the mutex up as a holder that ended without releasing it: the
    // next waiter is told it was abandoned.
    virtual void Abandon() = 0;
  };
  std::unique_ptr<Contender> ContendFor(const std::string& name);

  platform::Status CreateNamedMutex(const std::string& name,
                                    std::unique_ptr<platform::NamedMutex>* mutex) override;
  std::string ExecutablePath() override { return executable_; }
  bool FindFirstExists(const std::string& path) override;
  // The platform's own test, one path after another, over the files here.
  size_t CountLeadingMissing(const std::vector<std::string>& paths) override {
    return Platform::CountLeadingMissing(paths);
  }
  platform::Status FileSize(const std::string& path, uint32_t* size) override;
  platform::Status OpenFile(const std::string& path, platform::OpenMode mode,
                            std::unique_ptr<platform::File>* file) override;
  // A read handle on an existing database, as OpenFile gives one.
  platform::Status HoldFile(const std::string& path,
                            std::unique_ptr<platform::File>* file) override;
  platform::Status OpenAviFile(const std::string& path,
                               std::unique_ptr<platform::AviFile>* file) override;
  void DebugOutput(const char*) override {}

  struct MutexState;

 private:
  class Handle;
  class MutexHandle;
  class ClipFile;
  struct Database {
    MemoryFile file;
    std::string lock_name;
  };

  std::shared_ptr<MutexState> Mutex(const std::string& name);
  void RecordWrite(const std::string& path, uint64_t offset, size_t size, uint64_t before);

  std::string executable_;
  std::map<std::string, Database> databases_;  // by folded path
  std::unordered_set<std::string> clips_;      // folded paths
  std::vector<StreamAnswer> streams_;
  bool clips_are_avi_ = true;
  std::vector<WriteRecord> writes_;
  std::mutex mutexes_guard_;
  std::map<std::string, std::shared_ptr<MutexState>> mutexes_;
};

// A path as Windows compares names: ASCII letters folded to upper case.
std::string FoldedPath(const std::string& path);

}  // namespace torvane::fuzz

#endif  // TORVANE_FUZZ_MEMORY_PLATFORM_H_
