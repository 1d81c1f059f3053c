/*
 * Checks what start-up and exit of the library do: the debug texts written, the program location
 * detected, the slot maps emptied and the slots destroyed. The plain tests build a LibraryState
 * over a TestPlatform and call InitInstance and ExitInstance themselves. The fixture tests begin
 * with a library already started, fill slots through LoadDB and then look at the registry or at
 * the platform's count of open files.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/library_state.h"
#include "exports/camera_calls.h"
#include "support/db_builder.h"
#include "support/faulty_platform.h"
#include "support/library_fixture.h"
#include "support/test_platform.h"

namespace torvane::testing {
namespace {

// Compared as whole lists, so an extra text, a missing one or a changed order fails.
const std::vector<std::string> kStartTexts = {"Torvane InitInstance in\n",
                                              "Torvane InitInstance out\n"};
// The platform's list is not cleared between start and exit, so the exit's texts follow the
// start's.
const std::vector<std::string> kAllTexts = {
    "Torvane InitInstance in\n", "Torvane InitInstance out\n", "Torvane ExitInstance in\n",
    "Torvane ExitInstance out\n"};

// Asks for each camera and sub-index twice, since the last argument picks one of the two maps. One
// leftover entry makes the answer false.
bool EveryMapEntryIsEmpty(const slots::SlotRegistry& registry) {
  for (int32_t camera = 0; camera < slots::kCameraCount; ++camera) {
    for (int32_t sub = 0; sub < slots::kSubIndexCount; ++sub) {
      if (registry.SlotIndex(camera, sub, 1) != slots::kNoSlot) return false;
      if (registry.SlotIndex(camera, sub, 0) != slots::kNoSlot) return false;
    }
  }
  return true;
}

DbBuilder OneClip() {
  RecordFields fields;
  fields.stamp = "20150302143005250";
  fields.directory = "D:\\Rec";
  return DbBuilder().AppendRecord(fields);
}

TEST(ApplicationTest, StartAndExitWriteTheirTextsInOrder) {
  TestPlatform platform(platform::Platform::Default());
  app::LibraryState state(platform);
  EXPECT_TRUE(platform.debug_texts().empty());  // construction writes nothing
  EXPECT_TRUE(state.application().InitInstance());
  EXPECT_EQ(platform.debug_texts(), kStartTexts);
  EXPECT_TRUE(state.application().ExitInstance());
  EXPECT_EQ(platform.debug_texts(), kAllTexts);
}

TEST(ApplicationTest, StartDetectsAProgramRunFromAShare) {
  TestPlatform platform(platform::Platform::Default());
  // Set before InitInstance, which works out the location. The server name is the part between the
  // leading pair of backslashes and the next one, here REC1, and the program directory keeps its
  // closing backslash.
  platform.set_executable_path("\\\\REC1\\Recorder\\Player.exe");
  app::LibraryState state(platform);
  ASSERT_TRUE(state.application().InitInstance());
  EXPECT_TRUE(state.locations().remote());
  EXPECT_EQ(state.locations().server_name(), "REC1");
  EXPECT_EQ(state.locations().GetProgramDirectory(), "\\\\REC1\\Recorder\\");
}

TEST(ApplicationTest, ExitWithoutCallsDestroysNothing) {
  TestPlatform platform(platform::Platform::Default());
  app::LibraryState state(platform);
  ASSERT_TRUE(state.application().InitInstance());
  EXPECT_TRUE(state.application().ExitInstance());
  EXPECT_EQ(platform.debug_texts(), kAllTexts);
  EXPECT_EQ(state.slots().slot_count(), 0);
}

using ApplicationStateTest = LibraryTest;

TEST_F(ApplicationStateTest, EveryMapEntryIsEmptyAfterStart) {
  EXPECT_TRUE(EveryMapEntryIsEmpty(state().slots()));
  // A start-up after slots were made resets both maps again.
  Write("Cam1.db", OneClip());
  // The load must leave an entry behind, or the reset checked below would prove nothing.
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  ASSERT_FALSE(EveryMapEntryIsEmpty(state().slots()));
  ASSERT_TRUE(state().application().InitInstance());
  EXPECT_TRUE(EveryMapEntryIsEmpty(state().slots()));
}

// Four slots come from three files: sub-indexes 0 and 7 of camera 0 are separate slots that both
// read Cam1.db.
TEST_F(ApplicationStateTest, ExitDestroysEverySlotOnce) {
  Write("Cam1.db", OneClip());
  Write("Cam2.db", OneClip());
  Write("Aud1.db", OneClip());
  // The library is started again on this wrapper, because only files opened through it are
  // counted.
  FaultyPlatform faulty(test_platform());
  StartLibrary(faulty);
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  ASSERT_TRUE(exports::LoadDB(state(), 0, 7, kVideo));
  ASSERT_TRUE(exports::LoadDB(state(), 1, 0, kVideo));
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kAudio));
  ASSERT_EQ(state().slots().slot_count(), 4);
  // Each file left open for reading: only its DBFile's destruction closes it.
  for (int32_t camera : {0, 1}) ASSERT_TRUE(exports::ReLoadDB(state(), camera, 0));
  ASSERT_TRUE(exports::ReLoadDB(state(), 0, 7));
  // Three and not four: the audio slot was loaded but not marked for a reload, so it holds no file
  // open.
  EXPECT_EQ(faulty.open_files(), 3);

  EXPECT_TRUE(state().application().ExitInstance());
  EXPECT_EQ(faulty.open_files(), 0);
  EXPECT_EQ(faulty.held_levels(), 0);
  EXPECT_EQ(state().slots().slot_count(), 0);
  // The state's own destruction after the exit finds nothing left to free.
  StopLibrary();
  EXPECT_EQ(faulty.open_files(), 0);
}

}  // namespace
}  // namespace torvane::testing
