// A platform that fails on demand: it forwards every call to a target
// platform, except that the Nth call of a chosen file operation, named-mutex
// creation or lock wait answers a chosen failure. Files and mutexes that the
// target hands out are wrapped, so faults reach them too, and the wrapper
// keeps counts that tests check afterwards (open files, lock levels held).
//
// Typical walk over every failure point of one operation:
//   for (int n = 1;; ++n) {
//     FaultyPlatform faulty(Platform::Default());
//     faulty.FailFileOp(FileOp::kRead, n, Status::kIoError);
//     ... run the code under test against `faulty` ...
//     if (faulty.faults_fired() == 0) break;  // the code made fewer than n reads
//     ... check the documented failure, faulty.open_files() == 0,
//         faulty.held_levels() == 0 ...
//   }
#ifndef TORVANE_TESTS_SUPPORT_FAULTY_PLATFORM_H_
#define TORVANE_TESTS_SUPPORT_FAULTY_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace torvane::testing {

// The file operations a fault can be put on.
enum class FileOp {
  kFileSize,  // Platform::FileSize
  kOpen,      // Platform::OpenFile and Platform::HoldFile
  kLength,    // File::Length
  kSeek,      // File::Seek
  kRead,      // File::Read
  kReadAt,    // File::ReadAt
  kWrite,     // File::Write
  kClose,     // File::Close
};

class FaultyPlatform : public platform::PlatformWrapper {
 public:
  explicit FaultyPlatform(platform::Platform& target);
  ~FaultyPlatform() override;
  FaultyPlatform(const FaultyPlatform&) = delete;
  FaultyPlatform& operator=(const FaultyPlatform&) = delete;

  // The nth call of `op` from now on (1 = the next one), counted over every
  // file of this platform, answers `status` and does nothing else: a failed
  // Read or ReadAt reports 0 bytes, a failed Length or FileSize reports 0, a failed
  // OpenFile hands out no file. A failed Close still closes the target's file
  // (the handle is gone, as after a close that reported an error). Any number
  // of faults may be armed at once; each fires once.
  void FailFileOp(FileOp op, int nth, platform::Status status);

  // From now on no positioned read (File::ReadAt) of any file of this
  // platform delivers a byte at or past `offset`: one that reaches there
  // delivers the bytes before it and answers `status`, kIoError for a disk
  // or share that fails there, kOk for a file that ends there although its
  // length says more.
  void CutReadsAt(uint32_t offset, platform::Status status);

  // The nth named-mutex wait from now on (1 = the next one), over every
  // mutex of this platform, answers `result`:
  // - kTimedOut, kFailed: the target is not asked and nothing is owned;
  // - kAbandoned: the target is waited on with the caller's time-out, and
  //   when it grants ownership the answer is kAbandoned (so the caller owns
  //   the mutex, as after a real abandoned wait); otherwise its answer;
  // - kSignalled: the wait is forwarded unchanged.
  void FailWait(int nth, platform::WaitResult result);

  // The nth CreateNamedMutex call from now on answers `status` and no mutex.
  void FailCreateMutex(int nth, platform::Status status);

  // From now on every read/write open answers kWriteRefused, as for files
  // that the process may read but not write; read-only opens go on as
  // before. An open fault armed for the call fires first.
  void RefuseWriteAccess();

  // Disarms every fault that has not fired yet, and lifts a cut of the reads.
  void ClearFaults();

  // Calls of `op` made so far (failed ones included).
  int calls(FileOp op) const;
  // Named-mutex waits made so far (failed ones included).
  int waits() const;
  // Faults that have fired so far.
  int faults_fired() const;
  // Files opened through this platform and not yet closed or destroyed.
  int open_files() const;
  // Levels of mutex ownership granted by waits through this platform minus
  // successful releases, over every thread: 0 when no lock is left held.
  int held_levels() const;
  // The names given to CreateNamedMutex so far, in order.
  std::vector<std::string> mutex_names() const;
  // The modes given to OpenFile so far, in order; kRead for HoldFile.
  std::vector<platform::OpenMode> open_modes() const;

  platform::Status CreateNamedMutex(const std::string& name,
                                    std::unique_ptr<platform::NamedMutex>* mutex) override;
  platform::Status FileSize(const std::string& path, uint32_t* size) override;
  platform::Status OpenFile(const std::string& path, platform::OpenMode mode,
                            std::unique_ptr<platform::File>* file) override;
  platform::Status HoldFile(const std::string& path,
                            std::unique_ptr<platform::File>* file) override;

  // Shared with the wrapped files and mutexes, which may outlive the
  // platform object.
  struct State;

 private:
  // OpenFile and HoldFile: counts the open, answers its fault or refusal,
  // and wraps the file that `open` gets from the target.
  platform::Status Open(
      platform::OpenMode mode,
      const std::function<platform::Status(std::unique_ptr<platform::File>*)>& open,
      std::unique_ptr<platform::File>* file);

  std::shared_ptr<State> state_;
};

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_FAULTY_PLATFORM_H_
