// A library state for tests of the core, built directly over a test
// platform whose "DOM" setting names a fresh temporary folder, with helpers
// to write database files there and to read a slot's tables.
#ifndef TORVANE_TESTS_SUPPORT_LIBRARY_FIXTURE_H_
#define TORVANE_TESTS_SUPPORT_LIBRARY_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/library_state.h"
#include "slots/slot_registry.h"
#include "support/db_builder.h"
#include "support/started_library.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace torvane::testing {

// The two loads of a slot's tables: LoadDB and LoadDBNoReLoad.
enum class Load { kFull, kRefresh };

// "Full" or "Refresh": the load's part of a test name.
std::string LoadName(Load load);
// The test name of a test over the loads alone, for INSTANTIATE_TEST_SUITE_P.
std::string LoadParamName(const ::testing::TestParamInfo<Load>& info);

class LibraryTest : public ::testing::Test {
 protected:
  static constexpr int32_t kVideo = 1;
  static constexpr int32_t kAudio = 0;

  LibraryTest();
  ~LibraryTest() override;

  // Replaces the library state by a fresh one over `platform` (which must
  // outlive it), started as the load hook starts it.
  void StartLibrary(platform::Platform& platform);
  // Destroys the library state (before the platform it uses goes).
  void StopLibrary();
  app::LibraryState& state() { return *state_; }
  TestPlatform& test_platform() { return platform_; }
  const TempDir& dir() const { return dir_; }

  // Writes `name` (a database or clip file) into the folder.
  void Write(const std::string& name, const DbBuilder& builder) const;
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

  // The slot of (camera, sub-index, kind), or kNoSlot.
  int32_t Slot(int32_t camera, int32_t sub_index, int32_t kind);
  // REQUIRES: the slot exists.
  slots::SlotTables Tables(int32_t camera, int32_t sub_index, int32_t kind);
  TableContents Contents(int32_t camera, int32_t sub_index, int32_t kind);
  // True when the six tables of the slot have one length.
  ::testing::AssertionResult EqualLengths(int32_t camera, int32_t sub_index, int32_t kind);
  // Runs `load` on the slot of camera 0, sub-index 0 and `kind`; its answer.
  bool RunLoad(Load load, int32_t kind);

 private:
  TempDir dir_;
  TestPlatform platform_;
  std::unique_ptr<StartedLibrary> state_;
};

// True when another thread takes the database lock of that name with
// Lock(0): no thread of this process and no other process holds it.
bool LockIsFree(platform::Platform& platform, const std::string& name);

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_LIBRARY_FIXTURE_H_
