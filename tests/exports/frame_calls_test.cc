/*
 * Checks the calls that make, empty and free a bundle of six parallel arrays, and the call that
 * sets the database mode. The bundle tests need no library state, since they pass plain pointers,
 * while the mode test runs on the fixture's loaded library and reads the result back from its
 * state.
 */
#include "exports/frame_calls.h"

#include <gtest/gtest.h>

#include "slots/record_array.h"
#include "support/library_fixture.h"

namespace torvane::testing {
namespace {

TEST(FrameCallsTest, BundleStartsEmptyAndRemoveDBArrayEmptiesIt) {
  DBArray* bundle = exports::CreateDBArray();
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->names.GetSize(), 0);
  EXPECT_EQ(bundle->kinds.GetSize(), 0);
  EXPECT_EQ(bundle->starts.GetSize(), 0);
  EXPECT_EQ(bundle->ends.GetSize(), 0);
  EXPECT_EQ(bundle->offsets.GetSize(), 0);
  EXPECT_EQ(bundle->paths.GetSize(), 0);

  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(bundle->names.Add("20150302143005250"), 0);
    EXPECT_GE(bundle->kinds.Add(1), 0);
    EXPECT_GE(bundle->starts.Add("a"), 0);
    EXPECT_GE(bundle->ends.Add("b"), 0);
    EXPECT_GE(bundle->offsets.Add(32), 0);
    EXPECT_GE(bundle->paths.Add("D:\\Rec\\x.avi"), 0);
  }
  // Only the arrays' contents go: the bundle stays allocated, so it can be filled again below and
  // still needs DestroyDBArray.
  EXPECT_TRUE(exports::RemoveDBArray(&bundle->names, &bundle->kinds, &bundle->starts, &bundle->ends,
                                     &bundle->offsets, &bundle->paths));
  EXPECT_EQ(bundle->names.GetSize(), 0);
  EXPECT_EQ(bundle->kinds.GetSize(), 0);
  EXPECT_EQ(bundle->starts.GetSize(), 0);
  EXPECT_EQ(bundle->ends.GetSize(), 0);
  EXPECT_EQ(bundle->offsets.GetSize(), 0);
  EXPECT_EQ(bundle->paths.GetSize(), 0);
  // Storage is released, not only the count.
  EXPECT_EQ(bundle->names.capacity, 0);
  EXPECT_EQ(bundle->offsets.data, nullptr);

  // A filled bundle is freed with everything in it.
  EXPECT_GE(bundle->paths.Add("D:\\Rec\\y.avi"), 0);
  exports::DestroyDBArray(bundle);
}

TEST(FrameCallsTest, DestroyDBArrayFreesOnlyLiveBundlesOfCreateDBArray) {
  EXPECT_TRUE(exports::DestroyDBArray(nullptr)) << "null does nothing";
  DBArray* bundle = exports::CreateDBArray();
  ASSERT_NE(bundle, nullptr);
  EXPECT_TRUE(exports::DestroyDBArray(bundle));
  // The pointer dangles by now, so the answer must come from the address alone, without reading
  // through it.
  EXPECT_FALSE(exports::DestroyDBArray(bundle)) << "destroyed already";
  DBArray own;
  // This bundle lives on the stack, so freeing it would corrupt the heap.
  EXPECT_FALSE(exports::DestroyDBArray(&own)) << "the caller's own";
}

TEST(FrameCallsTest, RemoveDBArrayPassesOverNullArrays) {
  CStringArray names;
  EXPECT_GE(names.Add("x"), 0);
  EXPECT_TRUE(exports::RemoveDBArray(&names, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(names.GetSize(), 0);
  EXPECT_TRUE(exports::RemoveDBArray(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(FrameCallsTest, SetDBArrayAnswersFalse) { EXPECT_FALSE(exports::SetDBArray()); }

using SeLogModeTest = LibraryTest;

TEST_F(SeLogModeTest, KeepsTheLowSixteenBits) {
  EXPECT_EQ(state().database_mode(), 1);  // at load
  // The mode is the argument modulo 0x10000: 0x0001FFFF gives 0xFFFF and 0xFFFF0000 gives 0. The
  // first case expects the value already set at load, so only the later ones show that a call
  // stores anything.
  const struct {
    uint32_t argument;
    uint16_t mode;
  } cases[] = {{0x00010001u, 1}, {2, 2}, {0xFFFF0000u, 0}, {0x0001FFFFu, 0xFFFF}, {7, 7}};
  for (const auto& c : cases) {
    exports::SeLogMode(state(), c.argument);
    EXPECT_EQ(state().database_mode(), c.mode) << std::hex << c.argument;
  }
}

}  // namespace
}  // namespace torvane::testing
