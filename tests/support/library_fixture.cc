/*
 * Starts a library state over a test platform rooted in a temporary folder, and gives tests short
 * ways to write files, run a load and compare a slot's tables. Tests write their files first, then
 * call RunLoad, then read the tables through the slot number that the registry gives for camera,
 * sub-index and kind.
 */
#include "support/library_fixture.h"

#include <thread>

#include "dbfile/db_lock.h"
#include "exports/camera_calls.h"

namespace torvane::testing {

std::string LoadName(Load load) { return load == Load::kFull ? "Full" : "Refresh"; }

std::string LoadParamName(const ::testing::TestParamInfo<Load>& info) {
  return LoadName(info.param);
}

LibraryTest::LibraryTest() : platform_(platform::Platform::Default()) {
  // Set before the start, so the library sees the temporary folder from its first look at the
  // setting.
  platform_.set_dom(dir_.win());
  StartLibrary(platform_);
}

// A platform that is a member of a derived test is already gone when this runs, so such a test
// must call StopLibrary itself first.
LibraryTest::~LibraryTest() { state_.reset(); }

void LibraryTest::StartLibrary(platform::Platform& platform) {
  // Assigning alone would build the new state while the old one still lived; the reset keeps the
  // two from overlapping.
  state_.reset();
  state_ = std::make_unique<StartedLibrary>(platform);
  EXPECT_TRUE(state_->started());
}

void LibraryTest::Write(const std::string& name, const DbBuilder& builder) const {
  dir_.WriteFile(name, builder.Bytes());
}

void LibraryTest::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  dir_.WriteFile(name, bytes);
}

void LibraryTest::StopLibrary() { state_.reset(); }

bool LibraryTest::RunLoad(Load load, int32_t kind) {
  return load == Load::kFull ? exports::LoadDB(*state_, 0, 0, kind)
                             : exports::LoadDBNoReLoad(*state_, 0, 0, kind);
}

int32_t LibraryTest::Slot(int32_t camera, int32_t sub_index, int32_t kind) {
  return state_->slots().SlotIndex(camera, sub_index, kind);
}

slots::SlotTables LibraryTest::Tables(int32_t camera, int32_t sub_index, int32_t kind) {
  const int32_t slot = Slot(camera, sub_index, kind);
  EXPECT_GE(slot, 0);
  return state_->slots().tables(slot);
}

TableContents LibraryTest::Contents(int32_t camera, int32_t sub_index, int32_t kind) {
  const slots::SlotTables t = Tables(camera, sub_index, kind);
  return ContentsOf(*t.names, *t.kinds, *t.starts, *t.ends, *t.offsets, *t.paths);
}

::testing::AssertionResult LibraryTest::EqualLengths(int32_t camera, int32_t sub_index,
                                                     int32_t kind) {
  const slots::SlotTables t = Tables(camera, sub_index, kind);
  const std::vector<int32_t> lengths =
      LengthsOf(*t.names, *t.kinds, *t.starts, *t.ends, *t.offsets, *t.paths);
  for (int32_t length : lengths) {
    // Comparing each length with the first is enough to show that all agree. On a mismatch the
    // whole list is reported, as in "table lengths 3 3 3 3 2 3", so the odd table can be told by
    // its position.
    if (length != lengths[0]) {
      ::testing::AssertionResult failure = ::testing::AssertionFailure();
      failure << "table lengths";
      for (int32_t l : lengths) failure << " " << l;
      return failure;
    }
  }
  return ::testing::AssertionSuccess();
}

bool LockIsFree(platform::Platform& platform, const std::string& name) {
  bool free = false;
  // Tried from a second thread because ownership belongs to a thread: the caller could be granted
  // a lock it already holds. The join comes before `free` is read, so it needs no lock of its own.
  std::thread other([&] {
    std::unique_ptr<dbfile::DBLock> lock = dbfile::DBLock::Create(platform, name);
    // A lock that cannot be created counts as not free, so a false answer does not prove that
    // somebody holds it.
    if (lock == nullptr) return;
    if (lock->Lock(0)) {
      free = true;
      lock->Unlock();
    }
  });
  other.join();
  return free;
}

}  // namespace torvane::testing
