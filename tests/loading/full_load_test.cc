#include "loading/full_load.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "exports/camera_calls.h"
#include "support/db_builder.h"
#include "support/faulty_platform.h"
#include "support/library_fixture.h"

namespace torvane::testing {
namespace {

constexpr char kA[] = "20150302143005250";
constexpr char kB[] = "20150302143006250";

RecordFields Record(uint8_t status, const std::string& stamp, const std::string& directory,
                    uint8_t sub_index = 0) {
  RecordFields fields;
  fields.status = status;
  fields.stamp = stamp;
  fields.directory = directory;
  fields.sub_index = sub_index;
  return fields;
}

using FullLoadTest = LibraryTest;

TEST_F(FullLoadTest, FirstOfARunSurvivesWithItsRecord) {
  const std::string first = dir().WinPath("First");
  const std::string second = dir().WinPath("Second");
  Write("Cam1.db", DbBuilder()
                       .AppendRecord(Record(2, kA, first))
                       .AppendRecord(Record(1, kA, second))
                       .AppendRecord(Record(1, kB, second)));
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));

  const TableContents t = Contents(0, 0, kVideo);
  EXPECT_EQ(t.names, (std::vector<std::string>{kA, kB}));
  EXPECT_EQ(t.kinds, (std::vector<uint8_t>{2, 1}));
  // The record's own offset: DataOffset + i * 352.
  EXPECT_EQ(t.offsets, (std::vector<uint32_t>{32, 32 + 2 * 352}));
  EXPECT_EQ(t.paths, (std::vector<std::string>{first + "\\Event" + kA + ".avi",
                                               second + "\\Event" + kB + ".avi"}));
  // No clip file exists, so the last entry keeps its record's stamp as well.
  EXPECT_EQ(t.starts, t.names);
  EXPECT_EQ(t.ends, t.names);
}

TEST_F(FullLoadTest, OffsetsFollowDataOffset) {
  Write("Cam1.db", DbBuilder()
                       .WithDataOffset(64)
                       .AppendRecord(Record(1, kA, "D:\\Rec"))
                       .AppendRecord(Record(1, kB, "D:\\Rec")));
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  EXPECT_EQ(Contents(0, 0, kVideo).offsets, (std::vector<uint32_t>{64, 64 + 352}));
}

TEST_F(FullLoadTest, PartialLastRecordIsRead) {
  // The recorder was writing a third record: its first bytes carry a live
  // status, the sub-index and the stamp, the rest reads as zero.
  Write("Cam1.db", DbBuilder()
                       .AppendRecord(Record(1, kA, "D:\\Rec"))
                       .AppendRecord(Record(1, kB, "D:\\Rec"))
                       .AppendPartial(300, Record(1, "20150302143007250", "D:\\Rec")));
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  EXPECT_EQ(Contents(0, 0, kVideo).names.size(), 3u);
}

TEST_F(FullLoadTest, OnlyTheRecordsOfTheSlotsSubIndex) {
  const std::string rec = "D:\\Rec";
  Write("Cam1.db", DbBuilder()
                       .AppendRecord(Record(1, kA, rec, 0))
                       .AppendRecord(Record(1, kA, rec, 1))
                       .AppendRecord(Record(1, kB, rec, 0))
                       .AppendRecord(Record(1, kB, rec, 1)));
  ASSERT_TRUE(exports::LoadDB(state(), 0, 1, kVideo));
  const TableContents t = Contents(0, 1, kVideo);
  EXPECT_EQ(t.names, (std::vector<std::string>{kA, kB}));
  EXPECT_EQ(t.offsets, (std::vector<uint32_t>{32 + 352, 32 + 3 * 352}));
  EXPECT_EQ(t.paths[0], rec + "\\QzDST" + kA + ".avi");
  // The slot of sub-index 0 is a slot of its own, still unloaded.
  EXPECT_EQ(Slot(0, 0, kVideo), slots::kNoSlot);
}

TEST_F(FullLoadTest, UnloadedSlotWhoseFileCannotBeOpenedEndsEmpty) {
  FaultyPlatform faulty(test_platform());
  StartLibrary(faulty);
  Write("Cam1.db",
        DbBuilder().AppendRecord(Record(1, kA, "D:\\Rec")).AppendRecord(Record(1, kB, "D:\\Rec")));
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  ASSERT_EQ(Contents(0, 0, kVideo).names.size(), 2u);

  // ReLoadDB empties the clip-name table alone; the full load that follows
  // empties the rest before it finds that the file cannot be opened (gone,
  // as far as the open can tell; a file held open by ReLoadDB cannot be
  // deleted on Windows, so the failed open stands for it).
  ASSERT_TRUE(exports::ReLoadDB(state(), 0, 0));
  EXPECT_EQ(Contents(0, 0, kVideo).offsets.size(), 2u);
  faulty.FailFileOp(FileOp::kOpen, 1, platform::Status::kNotFound);
  EXPECT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  EXPECT_EQ(faulty.faults_fired(), 1);
  EXPECT_EQ(Contents(0, 0, kVideo), TableContents());
  EXPECT_EQ(faulty.held_levels(), 0);
  StopLibrary();
}

TEST_F(FullLoadTest, SlotWithoutClipsStaysUnloaded) {
  Write("Cam1.db", DbBuilder().AppendEmptyRecord(Record(0, kA, "D:\\Rec")));
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  EXPECT_EQ(Contents(0, 0, kVideo), TableContents());

  // A clip appended since is found by the next LoadDB, which reads again.
  Write("Cam1.db", DbBuilder()
                       .AppendEmptyRecord(Record(0, kA, "D:\\Rec"))
                       .AppendRecord(Record(1, kB, "D:\\Rec")));
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  EXPECT_EQ(Contents(0, 0, kVideo).names, (std::vector<std::string>{kB}));
}

TEST_F(FullLoadTest, NothingForASlotThatDoesNotExist) {
  // The full load never creates a slot: it takes one that a look-up found,
  // and the look-up without creation finds none for a missing slot or for
  // arguments out of range.
  Write("Cam1.db", DbBuilder().AppendRecord(Record(1, kA, "D:\\Rec")));
  for (const auto& [camera, sub_index] : {std::pair{0, 0}, std::pair{64, 0}, std::pair{0, -1}}) {
    if (const auto slot = state().slots().Find(camera, sub_index, kVideo)) {
      loading::FullLoad(state().load_context(), *slot, sub_index);
    }
  }
  EXPECT_EQ(state().slots().slot_count(), 0);
}

}  // namespace
}  // namespace torvane::testing
