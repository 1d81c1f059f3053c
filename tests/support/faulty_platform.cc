/*
 * Each intercepted call first goes through Take, which counts it and looks for a fault armed for
 * that number; only without one does the call reach the target. Counters, armed faults and records
 * sit in one State that the platform shares with the files and mutexes it wraps, so one count runs
 * over all of them. Faults are stored by absolute call number, worked out from the counter when
 * they are armed, so arming must come before the call it is meant for. State's lock is never held
 * while the target runs, so a wait that blocks in one thread does not hold up another thread's
 * calls.
 */
#include "support/faulty_platform.h"

#include <mutex>
#include <utility>

namespace torvane::testing {

using platform::Status;
using platform::WaitResult;

namespace {

// Sizes the counter array indexed by FileOp, so kClose must stay the last enumerator: one added
// after it would index past the end.
constexpr int kFileOpCount = static_cast<int>(FileOp::kClose) + 1;

// What a fault is put on: a file operation, a wait or a mutex creation.
enum class Target { kFile, kWait, kCreateMutex };

struct Fault {
  Target target;
  FileOp op;          // for kFile
  int at;             // the call number (counted from construction) that fails
  Status status;      // for kFile and kCreateMutex
  WaitResult result;  // for kWait
};

}  // namespace

// `mu` guards the other fields. Take, TakeFile, CutFor and Add lock it themselves and it is not
// recursive, so none of them may be called with it held.
struct FaultyPlatform::State {
  mutable std::mutex mu;
  int file_calls[kFileOpCount] = {};
  int wait_calls = 0;
  int create_calls = 0;
  int fired = 0;
  int open_files = 0;
  int held_levels = 0;
  bool refuse_write_access = false;
  bool cut_reads = false;
  // Means something only while cut_reads is set; the flag is separate because 0 is a valid cut,
  // one that leaves no byte readable.
  uint32_t cut_offset = 0;
  Status cut_status = Status::kOk;
  std::vector<std::string> names;
  std::vector<platform::OpenMode> modes;
  std::vector<Fault> faults;

  // Counts one call and answers the fault armed for it, if any (removing it).
  bool Take(Target target, FileOp op, Fault* fault) {
    // Counting, matching and removing happen under one lock, so two threads never get the same
    // call number or the same fault.
    std::lock_guard<std::mutex> lock(mu);
    int count = 0;
    switch (target) {
      case Target::kFile:
        count = ++file_calls[static_cast<int>(op)];
        break;
      case Target::kWait:
        count = ++wait_calls;
        break;
      case Target::kCreateMutex:
        count = ++create_calls;
        break;
    }
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      // `op` is compared for file faults only; waits and mutex creations pass kOpen as a filler.
      if (it->target == target && it->at == count && (target != Target::kFile || it->op == op)) {
        *fault = *it;
        // Erasing invalidates the iterator, hence the copy before it and the return straight
        // after.
        faults.erase(it);
        ++fired;
        return true;
      }
    }
    return false;
  }

  bool TakeFile(FileOp op, Status* status) {
    Fault fault{};
    if (!Take(Target::kFile, op, &fault)) return false;
    *status = fault.status;
    return true;
  }

  // True when a read of `size` bytes from `offset` reaches the cut: `*size_before`
  // is what lies before it, `*status` the cut's answer.
  bool CutFor(uint32_t offset, uint32_t size, uint32_t* size_before, Status* status) {
    std::lock_guard<std::mutex> lock(mu);
    // The sum is taken in 64 bits, since offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in
    // 32. With a cut at 100, a read of 20 bytes from 80 ends exactly there and passes whole; from
    // 90 it keeps 10 bytes, from 120 none.
    if (!cut_reads || uint64_t{offset} + size <= cut_offset) return false;
    *size_before = offset < cut_offset ? cut_offset - offset : 0;
    *status = cut_status;
    return true;
  }

  void Add(int* counter, int delta) {
    std::lock_guard<std::mutex> lock(mu);
    *counter += delta;
  }
};

namespace {

using State = FaultyPlatform::State;

class FaultyFile final : public platform::File {
 public:
  FaultyFile(std::shared_ptr<State> state, std::unique_ptr<platform::File> target)
      : state_(std::move(state)), target_(std::move(target)) {
    state_->Add(&state_->open_files, 1);
  }
  // A file dropped without Close leaves the open count too, but no kClose call is counted and no
  // kClose fault fires.
  ~FaultyFile() override { MarkClosed(); }

  Status Length(uint64_t* length) override {
    Status status = Status::kOk;
    if (state_->TakeFile(FileOp::kLength, &status)) {
      *length = 0;
      return status;
    }
    return target_->Length(length);
  }
  Status Seek(uint32_t offset) override {
    Status status = Status::kOk;
    if (state_->TakeFile(FileOp::kSeek, &status)) return status;
    return target_->Seek(offset);
  }
  Status Read(void* buffer, uint32_t size, uint32_t* got) override {
    Status status = Status::kOk;
    if (state_->TakeFile(FileOp::kRead, &status)) {
      *got = 0;
      return status;
    }
    return target_->Read(buffer, size, got);
  }
  Status ReadAt(uint32_t offset, void* buffer, uint32_t size, uint32_t* got) override {
    Status status = Status::kOk;
    if (state_->TakeFile(FileOp::kReadAt, &status)) {
      *got = 0;
      return status;
    }
    uint32_t cut = 0;
    // An armed fault has already won by here. With a cut at 100 and status kOk, a read of 20 bytes
    // from 90 asks the target for 10 and looks like a file that ends early.
    if (!state_->CutFor(offset, size, &cut, &status)) {
      return target_->ReadAt(offset, buffer, size, got);
    }
    // The bytes before the cut arrive; what the target answers for them
    // counts first.
    const Status before = target_->ReadAt(offset, buffer, cut, got);
    return before != Status::kOk ? before : status;
  }
  Status Write(const void* data, uint32_t size) override {
    Status status = Status::kOk;
    if (state_->TakeFile(FileOp::kWrite, &status)) return status;
    return target_->Write(data, size);
  }
  Status Close() override {
    Status status = Status::kOk;
    // The fault is taken first but answered last, so the target's file is closed and the open
    // count lowered whatever the answer.
    const bool fail = state_->TakeFile(FileOp::kClose, &status);
    Status closed = target_->Close();
    MarkClosed();
    return fail ? status : closed;
  }

 private:
  // Reached from both Close and the destructor; `closed_` lets the file be subtracted only once.
  void MarkClosed() {
    if (closed_) return;
    closed_ = true;
    state_->Add(&state_->open_files, -1);
  }

  std::shared_ptr<State> state_;
  std::unique_ptr<platform::File> target_;
  bool closed_ = false;
};

// Destroying this object does not lower held_levels, so a mutex dropped while owned still shows up
// as a level held.
class FaultyMutex final : public platform::NamedMutex {
 public:
  FaultyMutex(std::shared_ptr<State> state, std::unique_ptr<platform::NamedMutex> target)
      : state_(std::move(state)), target_(std::move(target)) {}

  WaitResult Wait(uint32_t timeout_ms) override {
    Fault fault{};
    const bool fail = state_->Take(Target::kWait, FileOp::kOpen, &fault);
    if (fail && (fault.result == WaitResult::kTimedOut || fault.result == WaitResult::kFailed)) {
      return fault.result;
    }
    WaitResult result = target_->Wait(timeout_ms);
    // An abandoned wait grants ownership as well, so it must count as a level that a Release takes
    // back.
    const bool owned = result == WaitResult::kSignalled || result == WaitResult::kAbandoned;
    if (owned) state_->Add(&state_->held_levels, 1);
    // Without ownership the target's own answer stands; reporting kAbandoned then would make the
    // caller release a mutex it does not own. A kSignalled fault changes nothing here, yet counts
    // as fired.
    if (fail && owned && fault.result == WaitResult::kAbandoned) return WaitResult::kAbandoned;
    return result;
  }
  bool Release() override {
    const bool released = target_->Release();
    if (released) state_->Add(&state_->held_levels, -1);
    return released;
  }

 private:
  std::shared_ptr<State> state_;
  std::unique_ptr<platform::NamedMutex> target_;
};

}  // namespace

FaultyPlatform::FaultyPlatform(platform::Platform& target)
    : PlatformWrapper(target), state_(std::make_shared<State>()) {}

FaultyPlatform::~FaultyPlatform() = default;

// `nth` must be at least 1, because the stored number is matched exactly: after 3 reads, nth 2 is
// stored as 5 and fires on the fifth read, while nth 0 would name a call already past.
void FaultyPlatform::FailFileOp(FileOp op, int nth, Status status) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->faults.push_back(Fault{Target::kFile, op, state_->file_calls[static_cast<int>(op)] + nth,
                                 status, WaitResult::kFailed});
}

// A later cut replaces the earlier one. Unlike a fault it is not used up by a read and does not
// add to faults_fired().
void FaultyPlatform::CutReadsAt(uint32_t offset, Status status) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->cut_reads = true;
  state_->cut_offset = offset;
  state_->cut_status = status;
}

void FaultyPlatform::FailWait(int nth, WaitResult result) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->faults.push_back(
      Fault{Target::kWait, FileOp::kOpen, state_->wait_calls + nth, Status::kOk, result});
}

void FaultyPlatform::FailCreateMutex(int nth, Status status) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->faults.push_back(Fault{Target::kCreateMutex, FileOp::kOpen, state_->create_calls + nth,
                                 status, WaitResult::kFailed});
}

void FaultyPlatform::RefuseWriteAccess() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->refuse_write_access = true;
}

// Call counts, records and a refusal of write access all stay in force.
void FaultyPlatform::ClearFaults() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->faults.clear();
  state_->cut_reads = false;
}

int FaultyPlatform::calls(FileOp op) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->file_calls[static_cast<int>(op)];
}

int FaultyPlatform::waits() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->wait_calls;
}

int FaultyPlatform::faults_fired() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->fired;
}

int FaultyPlatform::open_files() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->open_files;
}

int FaultyPlatform::held_levels() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->held_levels;
}

std::vector<std::string> FaultyPlatform::mutex_names() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->names;
}

std::vector<platform::OpenMode> FaultyPlatform::open_modes() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->modes;
}

Status FaultyPlatform::CreateNamedMutex(const std::string& name,
                                        std::unique_ptr<platform::NamedMutex>* mutex) {
  {
    // Recorded before the fault is looked up, so failed creations are listed too. The block ends
    // the lock before Take locks again.
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->names.push_back(name);
  }
  Fault fault{};
  if (state_->Take(Target::kCreateMutex, FileOp::kOpen, &fault)) {
    mutex->reset();
    return fault.status;
  }
  std::unique_ptr<platform::NamedMutex> inner;
  Status status = target().CreateNamedMutex(name, &inner);
  // The null check keeps FaultyMutex from wrapping nothing; the caller then gets the target's
  // status with an empty pointer.
  if (status != Status::kOk || inner == nullptr) {
    mutex->reset();
    return status;
  }
  *mutex = std::make_unique<FaultyMutex>(state_, std::move(inner));
  return Status::kOk;
}

Status FaultyPlatform::FileSize(const std::string& path, uint32_t* size) {
  Status status = Status::kOk;
  if (state_->TakeFile(FileOp::kFileSize, &status)) {
    *size = 0;
    return status;
  }
  return target().FileSize(path, size);
}

Status FaultyPlatform::OpenFile(const std::string& path, platform::OpenMode mode,
                                std::unique_ptr<platform::File>* file) {
  return Open(
      mode,
      [&](std::unique_ptr<platform::File>* inner) { return target().OpenFile(path, mode, inner); },
      file);
}

Status FaultyPlatform::HoldFile(const std::string& path, std::unique_ptr<platform::File>* file) {
  return Open(
      platform::OpenMode::kRead,
      [&](std::unique_ptr<platform::File>* inner) { return target().HoldFile(path, inner); }, file);
}

Status FaultyPlatform::Open(
    platform::OpenMode mode,
    const std::function<platform::Status(std::unique_ptr<platform::File>*)>& open,
    std::unique_ptr<platform::File>* file) {
  bool refused = false;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->modes.push_back(mode);
    // Decided here under the lock but answered only after the fault check, so a refused open still
    // uses up a kOpen call number and its mode is recorded.
    refused = state_->refuse_write_access && mode == platform::OpenMode::kReadWrite;
  }
  Status status = Status::kOk;
  if (state_->TakeFile(FileOp::kOpen, &status)) {
    file->reset();
    return status;
  }
  if (refused) {
    file->reset();
    return Status::kWriteRefused;
  }
  std::unique_ptr<platform::File> inner;
  status = open(&inner);
  if (status != Status::kOk || inner == nullptr) {
    file->reset();
    return status;
  }
  *file = std::make_unique<FaultyFile>(state_, std::move(inner));
  return Status::kOk;
}

}  // namespace torvane::testing
