// A calling program's mistakes: each is refused or passed over, with its
// reason, and leaves the library working for the calls that follow. The
// sanitizer builds and the Windows build run these too, where a write
// through a wrong pointer or a second free would stop them. Cameras 10 to
// 14.
#include <torvane/torvane.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_fixture.h"
#include "support/db_builder.h"

namespace torvane::testing {
namespace {

constexpr char kA[] = "20150302143005250";
constexpr char kB[] = "20150302143010250";

// Loads camera 10 (Cam11.db, two clips) and answers its tables.
Tables LoadedCamera10() {
  Tables tables;
  if (LoadDB(10, 0, 1) != 1 || tables.Get(10, 0) != 1) ADD_FAILURE() << "camera 10 did not load";
  return tables;
}

TEST_F(ApiTest, NullOutPointersOfGetDBArrayArePassedOver) {
  dir_->WriteFile("Cam11.db",
                  DbBuilder().AppendRecord(Record(kA)).AppendRecord(Record(kB)).Bytes());
  const Tables loaded = LoadedCamera10();
  ASSERT_NE(loaded.names, nullptr);
  ASSERT_EQ(loaded.names->size, 2);
  // Each variable address in turn null, then all six.
  for (int null_one = 0; null_one <= 6; ++null_one) {
    SCOPED_TRACE("null out-pointer " + std::to_string(null_one));
    Tables got;
    CStringArray** names = null_one == 0 || null_one == 6 ? nullptr : &got.names;
    CByteArray** kinds = null_one == 1 || null_one == 6 ? nullptr : &got.kinds;
    CStringArray** starts = null_one == 2 || null_one == 6 ? nullptr : &got.starts;
    CStringArray** ends = null_one == 3 || null_one == 6 ? nullptr : &got.ends;
    CDWordArray** offsets = null_one == 4 || null_one == 6 ? nullptr : &got.offsets;
    CStringArray** paths = null_one == 5 || null_one == 6 ? nullptr : &got.paths;
    ASSERT_EQ(GetDBArray(names, kinds, starts, ends, offsets, paths, 10, 0), 1);
    EXPECT_EQ(got.names, names != nullptr ? loaded.names : nullptr);
    EXPECT_EQ(got.kinds, kinds != nullptr ? loaded.kinds : nullptr);
    EXPECT_EQ(got.starts, starts != nullptr ? loaded.starts : nullptr);
    EXPECT_EQ(got.ends, ends != nullptr ? loaded.ends : nullptr);
    EXPECT_EQ(got.offsets, offsets != nullptr ? loaded.offsets : nullptr);
    EXPECT_EQ(got.paths, paths != nullptr ? loaded.paths : nullptr);
  }
  EXPECT_EQ(loaded.names->size, 2) << "the tables are as they were";
}

TEST_F(ApiTest, DestroyDBArrayFreesOnlyTheBundlesOfCreateDBArray) {
  dir_->WriteFile("Cam12.db", DbBuilder().AppendRecord(Record(kA)).Bytes());
  Tables slot;
  ASSERT_EQ(LoadDB(11, 0, 1), 1);
  ASSERT_EQ(slot.Get(11, 0), 1);
  DBArray* destroyed = CreateDBArray();
  ASSERT_NE(destroyed, nullptr);
  destroyed->names.Add("freed");
  DestroyDBArray(destroyed);
  EXPECT_EQ(LastProblem(), "");
  // The client's own bundle, on its stack: its arrays are still the
  // library's to free, by the destructors of the C++ members.
  DBArray own;
  own.names.Add("the client's");

  struct Case {
    const char* what;
    DBArray* address;
  };
  const Case cases[] = {
      {"a second DestroyDBArray", destroyed},
      {"a table that GetDBArray handed out", reinterpret_cast<DBArray*>(slot.names)},
      {"a bundle the client made", &own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyDBArray(c.address);
    EXPECT_NE(LastProblem().find("not a bundle that CreateDBArray made"), std::string::npos)
        << LastProblem();
  }
  // Nothing was freed or emptied, and the library goes on.
  ASSERT_EQ(slot.names->size, 1);
  EXPECT_EQ(Text(slot.names, 0), kA);
  ASSERT_EQ(own.names.size, 1);
  EXPECT_STREQ(own.names.data[0], "the client's");
  ASSERT_EQ(LoadDBNoReLoad(11, 0, 1), 1);
  DBArray* bundle = CreateDBArray();
  ASSERT_NE(bundle, nullptr);
  DestroyDBArray(bundle);
  EXPECT_EQ(LastProblem(), "");
  DestroyDBArray(nullptr);
  EXPECT_EQ(LastProblem(), "");
}

TEST_F(ApiTest, ArgumentsOutOfRangeAreRefusedWithTheirReason) {
  dir_->WriteFile("Cam13.db", DbBuilder().AppendRecord(Record(kA)).Bytes());
  struct Case {
    int32_t camera;
    int32_t sub_index;
    int32_t kind;
    const char* reason;
  };
  const Case cases[] = {
      {64, 0, 1, "camera 64 is out of range"},      {-1, 0, 1, "camera -1 is out of range"},
      {0, 100, 1, "sub-index 100 is out of range"}, {0, -1, 0, "sub-index -1 is out of range"},
      {INT_MIN, 0, 1, "is out of range"},           {12, INT_MAX, 1, "is out of range"},
      {64, 100, 1, "camera 64 is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.camera) + " " + std::to_string(c.sub_index));
    EXPECT_EQ(LoadDB(c.camera, c.sub_index, c.kind), 0);
    EXPECT_NE(LastProblem().find(c.reason), std::string::npos) << LastProblem();
    EXPECT_EQ(LoadDBNoReLoad(c.camera, c.sub_index, c.kind), 0);
    EXPECT_NE(LastProblem().find(c.reason), std::string::npos) << LastProblem();
    Tables tables;
    EXPECT_EQ(tables.Get(c.camera, c.sub_index), 0);
    EXPECT_EQ(tables.names, nullptr);
    EXPECT_EQ(TorvaneGetAudioDBArray(&tables.names, &tables.kinds, &tables.starts, &tables.ends,
                                     &tables.offsets, &tables.paths, c.camera, c.sub_index),
              0);
    EXPECT_EQ(tables.paths, nullptr);
    // Nothing to mark: true, and the mistake is told all the same.
    EXPECT_EQ(ReLoadDB(c.camera, c.sub_index, 0), 1);
    EXPECT_NE(LastProblem().find(c.reason), std::string::npos) << LastProblem();
  }
  // The same camera in range loads.
  EXPECT_EQ(LoadDB(12, 0, 1), 1);
  EXPECT_EQ(LastProblem(), "");
}

TEST(ApiArrayTest, PlacesOutsideAnArrayAndNullArraysAreRefused) {
  DBArray* bundle = CreateDBArray();
  ASSERT_NE(bundle, nullptr);
  ASSERT_EQ(bundle->names.Add("one"), 0);
  ASSERT_EQ(bundle->kinds.Add(1), 0);
  ASSERT_EQ(bundle->offsets.Add(32), 0);
  struct Case {
    const char* what;
    int32_t answer;
  };
  const Case cases[] = {
      {"SetAt past the end", TorvaneStringArraySetAt(&bundle->names, 1, "x")},
      {"SetAt before the start", TorvaneStringArraySetAt(&bundle->names, -1, "x")},
      {"RemoveAt past the end", TorvaneStringArrayRemoveAt(&bundle->names, 0, 2)},
      {"RemoveAt a negative count", TorvaneByteArrayRemoveAt(&bundle->kinds, 0, -1)},
      {"RemoveAt the largest index", TorvaneDWordArrayRemoveAt(&bundle->offsets, INT_MAX, 1)},
      {"SetSize negative", TorvaneByteArraySetSize(&bundle->kinds, -1)},
      {"SetSize negative", TorvaneDWordArraySetSize(&bundle->offsets, INT_MIN)},
      {"Add to no array", TorvaneStringArrayAdd(nullptr, "x") + 1},
      {"Add to no array", TorvaneByteArrayAdd(nullptr, 1) + 1},
      {"Add to no array", TorvaneDWordArrayAdd(nullptr, 1) + 1},
      {"SetAt of no array", TorvaneStringArraySetAt(nullptr, 0, "x")},
      {"SetSize of no array", TorvaneStringArraySetSize(nullptr, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.answer, 0);
  }
  // Each refusal left its reason; the last one's is kept.
  EXPECT_EQ(LastProblem(), "TorvaneStringArraySetSize: no array was given");
  EXPECT_EQ(TorvaneStringArraySetAt(&bundle->names, 3, "x"), 0);
  EXPECT_EQ(LastProblem(),
            "TorvaneStringArraySetAt: elements 3 to 3 are not all in the array of 1");
  // The arrays are as they were.
  ASSERT_EQ(bundle->names.size, 1);
  EXPECT_STREQ(bundle->names.data[0], "one");
  EXPECT_EQ(bundle->kinds.size, 1);
  EXPECT_EQ(bundle->offsets.size, 1);
  TorvaneStringArrayRemoveAll(nullptr);
  EXPECT_EQ(RemoveDBArray(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(LastProblem(), "");
  DestroyDBArray(bundle);
}

}  // namespace
}  // namespace torvane::testing
