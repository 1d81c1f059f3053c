#include "exports/camera_calls.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exports/frame_calls.h"
#include "support/db_builder.h"
#include "support/faulty_platform.h"
#include "support/library_fixture.h"

namespace torvane::testing {
namespace {

// The stamps differ in one digit, and kA is the smaller; the tests expect the names in this order.
constexpr char kA[] = "20150302143005250";
constexpr char kB[] = "20150302143006250";

DbBuilder TwoClips() {
  RecordFields a;
  a.stamp = kA;
  // No trailing backslash, yet the expected paths read D:\Rec\Event..., so the separator is added
  // when a path is built.
  a.directory = "D:\\Rec";
  RecordFields b = a;
  b.stamp = kB;
  return DbBuilder().AppendRecord(a).AppendRecord(b);
}

class CameraCallsTest : public LibraryTest {
 protected:
  // Counts the database opens of the calls made after it.
  void CountOpens() {
    // The state made over an earlier counting platform goes first.
    StopLibrary();
    faulty_ = std::make_unique<FaultyPlatform>(test_platform());
    StartLibrary(*faulty_);
  }
  int opens() const { return faulty_->calls(FileOp::kOpen); }

  // Stops the library here, while faulty_ still exists. Members are destroyed before the base
  // class destructor runs, so leaving it to the base would let the library outlive the platform it
  // was started on.
  ~CameraCallsTest() override { StopLibrary(); }

  std::unique_ptr<FaultyPlatform> faulty_;
  slots::SlotTables tables_{};
};

struct RangeCase {
  int32_t camera;
  int32_t sub_index;
  int32_t kind;
};

TEST_F(CameraCallsTest, ArgumentsOutOfRangeAnswerFalseAndCreateNothing) {
  // With both files on disk, a bad argument that was mistaken for camera 0 and sub-index 0 would
  // load successfully and be noticed.
  Write("Cam1.db", TwoClips());
  Write("Aud1.db", TwoClips());
  // File numbers are the camera plus one, so INT_MAX would overflow if the number were computed
  // before the range check. Both kinds appear, since each has its own map.
  const RangeCase cases[] = {{64, 0, 1},      {-1, 0, 1},      {0, 100, 1},
                             {0, -1, 0},      {INT_MIN, 0, 1}, {0, INT_MAX, 1},
                             {INT_MAX, 0, 0}, {64, 0, 0},      {0, 100, 0}};
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.camera) + " " + std::to_string(c.sub_index) + " " +
                 std::to_string(c.kind));
    EXPECT_FALSE(exports::LoadDB(state(), c.camera, c.sub_index, c.kind));
    EXPECT_FALSE(exports::LoadDBNoReLoad(state(), c.camera, c.sub_index, c.kind));
    slots::SlotTables tables{};
    EXPECT_FALSE(exports::GetDBArray(state(), c.camera, c.sub_index, &tables));
    EXPECT_EQ(tables.names, nullptr);
    // ReLoadDB has nothing to mark and answers true, touching no map.
    EXPECT_TRUE(exports::ReLoadDB(state(), c.camera, c.sub_index));
  }
  EXPECT_EQ(state().slots().slot_count(), 0);
}

TEST_F(CameraCallsTest, LastValidCameraAndSubIndex) {
  Write("Cam64.db", TwoClips());
  // Camera 63 reads Cam64.db. Only that file exists, so success with sub-index 99 shows that a
  // video sub-index does not need a file of its own.
  EXPECT_TRUE(exports::LoadDB(state(), 63, 99, kVideo));
  EXPECT_EQ(Slot(63, 99, kVideo), 0);
}

TEST_F(CameraCallsTest, MissingDatabaseIsLookedForAgain) {
  EXPECT_FALSE(exports::LoadDB(state(), 0, 0, kVideo));
  EXPECT_FALSE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
  // A failed load leaves neither a slot nor a map entry. That is why the same call succeeds below,
  // once the file is there.
  EXPECT_EQ(state().slots().slot_count(), 0);
  EXPECT_EQ(Slot(0, 0, kVideo), slots::kNoSlot);

  Write("Cam1.db", TwoClips());
  EXPECT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  EXPECT_EQ(Contents(0, 0, kVideo).names, (std::vector<std::string>{kA, kB}));
}

// Which calls read the database again: a second LoadDB of a loaded slot
// reads nothing (and delivers the first load's clips even after the file
// changed), one of an unloaded slot reads, a refresh reads on every call.
TEST_F(CameraCallsTest, WhichCallsReadTheDatabaseAgain) {
  struct Case {
    const char* name;
    bool empty_database;  // the slot stays unloaded
    bool refresh;         // the second call is LoadDBNoReLoad
    bool reads_again;
  };
  const Case cases[] = {
      {"second LoadDB of a loaded slot", false, false, false},
      {"second LoadDB of an unloaded slot", true, false, true},
      {"LoadDBNoReLoad after LoadDB", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("Cam1.db", c.empty_database ? DbBuilder() : TwoClips());
    CountOpens();
    ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
    const int after_first = opens();
    const TableContents loaded = Contents(0, 0, kVideo);
    ASSERT_EQ(loaded.names.size(), c.empty_database ? 0u : 2u);
    if (!c.reads_again) Write("Cam1.db", DbBuilder());  // changed on disk
    EXPECT_TRUE(c.refresh ? exports::LoadDBNoReLoad(state(), 0, 0, kVideo)
                          : exports::LoadDB(state(), 0, 0, kVideo));
    if (c.reads_again) {
      EXPECT_GT(opens(), after_first);
    } else {
      EXPECT_EQ(opens(), after_first);
      EXPECT_EQ(Contents(0, 0, kVideo), loaded);
    }
  }
}

TEST_F(CameraCallsTest, KindSelectsTheMapAndTheFile) {
  Write("Cam1.db", TwoClips());
  Write("Aud1.db", TwoClips());
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kAudio));
  // Slots are numbered in order of creation across both kinds: audio comes first here and gets 0,
  // video gets 1 below.
  EXPECT_EQ(Slot(0, 0, kAudio), 0);
  EXPECT_EQ(Slot(0, 0, kVideo), slots::kNoSlot);
  EXPECT_EQ(Contents(0, 0, kAudio).paths[0], std::string("D:\\Rec\\Event") + kA + ".wav");
  // Any nonzero kind is video.
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, -7));
  EXPECT_EQ(Slot(0, 0, kVideo), 1);
  EXPECT_EQ(state().slots().db_file(1)->path(), dir().WinPath("Cam1.db"));
}

TEST_F(CameraCallsTest, GetDBArrayHandsOutTheVideoSlotsOwnTables) {
  Write("Cam1.db", TwoClips());
  slots::SlotTables tables{};
  // Creates the slot without loading it, so the caller gets valid but empty tables.
  ASSERT_TRUE(exports::GetDBArray(state(), 0, 0, &tables));
  ASSERT_NE(tables.names, nullptr);
  EXPECT_EQ(tables.names->GetSize(), 0);  // nothing loaded yet

  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  // The same tables, changed in place by the load.
  EXPECT_EQ(tables.names, Tables(0, 0, kVideo).names);
  EXPECT_EQ(tables.paths, Tables(0, 0, kVideo).paths);
  EXPECT_EQ(tables.names->GetSize(), 2);
  EXPECT_EQ(tables.offsets->GetSize(), 2);
}

TEST_F(CameraCallsTest, GetDBArrayNeverHandsOutAnAudioSlot) {
  Write("Aud1.db", TwoClips());
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kAudio));
  slots::SlotTables tables{};
  // There is no Cam1.db, so no video slot can be made; the call must fail rather than fall back to
  // the audio slot of the same camera.
  EXPECT_FALSE(exports::GetDBArray(state(), 0, 0, &tables));
  EXPECT_EQ(tables.names, nullptr);
  EXPECT_EQ(state().slots().slot_count(), 1);
}

TEST_F(CameraCallsTest, GetAudioDBArrayHandsOutTheAudioSlotsOwnTables) {
  Write("Cam1.db", TwoClips());
  // One record is cut off, so the audio file holds one clip and the video file two; the size
  // checked below tells which file was read.
  Write("Aud1.db", TwoClips().TruncateBy(dbfile::kRecordSize));
  Write("Aud1.dst05", TwoClips());
  slots::SlotTables audio{};
  ASSERT_TRUE(exports::GetAudioDBArray(state(), 0, 0, &audio));
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kAudio));
  // The tables of the slot the audio load filled, never the video slot's.
  EXPECT_EQ(audio.names, Tables(0, 0, kAudio).names);
  ASSERT_EQ(audio.paths->GetSize(), 1);
  EXPECT_EQ(std::string(audio.paths->GetAt(0)), std::string("D:\\Rec\\Event") + kA + ".wav");
  EXPECT_EQ(Slot(0, 0, kVideo), slots::kNoSlot);
  // Audio sub-indices have files of their own.
  slots::SlotTables sub{};
  ASSERT_TRUE(exports::GetAudioDBArray(state(), 0, 5, &sub));
  EXPECT_NE(sub.names, audio.names);
  // No file, or arguments out of range: false, the variables untouched.
  slots::SlotTables none{};
  EXPECT_FALSE(exports::GetAudioDBArray(state(), 1, 0, &none));
  EXPECT_FALSE(exports::GetAudioDBArray(state(), 64, 0, &none));
  EXPECT_FALSE(exports::GetAudioDBArray(state(), 0, 100, &none));
  EXPECT_EQ(none.names, nullptr);
  // The two slots are audio sub-indices 0 and 5; the three failed calls added none.
  EXPECT_EQ(state().slots().slot_count(), 2);
}

TEST_F(CameraCallsTest, ReLoadDBMarksTheVideoSlotOnly) {
  Write("Cam1.db", TwoClips());
  Write("Aud1.db", TwoClips());
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kAudio));
  const TableContents video = Contents(0, 0, kVideo);
  const TableContents audio = Contents(0, 0, kAudio);

  CountOpens();
  // The state is new: rebuild both slots under the counting platform.
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kAudio));
  EXPECT_TRUE(exports::ReLoadDB(state(), 0, 0));
  // Reopened for reading, without the lock.
  EXPECT_EQ(faulty_->open_modes().back(), platform::OpenMode::kRead);
  EXPECT_EQ(faulty_->held_levels(), 0);

  TableContents marked = video;
  // Marking empties the names table alone; the other tables keep their rows until the next load.
  marked.names.clear();
  EXPECT_EQ(Contents(0, 0, kVideo), marked);
  EXPECT_EQ(Contents(0, 0, kAudio), audio);

  // Unloaded: the next LoadDB runs the full load.
  const int before = opens();
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  EXPECT_GT(opens(), before);
  // Equality also shows that the rows left in the other tables were replaced, not added to.
  EXPECT_EQ(Contents(0, 0, kVideo), video);
}

TEST_F(CameraCallsTest, ReLoadDBCreatesNoSlot) {
  Write("Cam1.db", TwoClips());
  EXPECT_TRUE(exports::ReLoadDB(state(), 0, 0));
  EXPECT_EQ(state().slots().slot_count(), 0);
  EXPECT_EQ(Slot(0, 0, kVideo), slots::kNoSlot);
}

TEST_F(CameraCallsTest, RemovedTablesMakeTheSlotUnloaded) {
  Write("Cam1.db", TwoClips());
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  const TableContents loaded = Contents(0, 0, kVideo);
  const slots::SlotTables t = Tables(0, 0, kVideo);
  // The call gets only table pointers, not the slot. The slot needs no notice, because its emptied
  // names table is enough to make the next LoadDB read the file.
  EXPECT_TRUE(exports::RemoveDBArray(t.names, t.kinds, t.starts, t.ends, t.offsets, t.paths));
  EXPECT_EQ(Contents(0, 0, kVideo), TableContents());
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  EXPECT_EQ(Contents(0, 0, kVideo), loaded);
}

TEST_F(CameraCallsTest, DatabaseModeChoosesTheFileAtSlotCreation) {
  Write("Cam1.db", TwoClips());
  Write("Backup1.db", DbBuilder());
  Write("Backup2.db", TwoClips());
  // Only the low 16 bits count: 0x00010001 is mode 1.
  exports::SeLogMode(state(), 0x00010001u);
  EXPECT_EQ(state().database_mode(), 1);
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  EXPECT_EQ(state().slots().db_file(0)->path(), dir().WinPath("Cam1.db"));

  // The low half of 0x00030000 is 0, so the mode becomes 0 and the 3 above it is dropped. Camera 1
  // then gets Backup2.db, where mode 1 would have chosen Cam2.db.
  exports::SeLogMode(state(), 0x00030000u);
  EXPECT_EQ(state().database_mode(), 0);
  ASSERT_TRUE(exports::LoadDB(state(), 1, 0, kVideo));
  EXPECT_EQ(state().slots().db_file(1)->path(), dir().WinPath("Backup2.db"));
  // A slot keeps the file it was created on.
  ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
  EXPECT_EQ(state().slots().db_file(0)->path(), dir().WinPath("Cam1.db"));
}

// The reason each call hands up with a shortfall, from the faults of the
// platform beneath; empty after a call that did all it was asked.
TEST_F(CameraCallsTest, EachShortfallHandsUpItsReason) {
  enum class Fault { kNone, kCreateLock, kOpen, kBlockRead };
  struct Case {
    const char* name;
    Fault fault;
    bool answer;
    const char* reason;  // after the database's path
  };
  const Case cases[] = {
      {"all read", Fault::kNone, true, ""},
      {"no lock", Fault::kCreateLock, false,
       ": cannot create the database lock \"BrelvanorUpdateDatabaseHeaderByQev 1 local\""},
      {"no open", Fault::kOpen, true, ": cannot open it under its database lock; no clip was read"},
      {"a block read fails", Fault::kBlockRead, true,
       ": a read failed; only the clips before it were delivered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("Cam1.db", TwoClips());
    CountOpens();
    if (c.fault == Fault::kCreateLock) {
      faulty_->FailCreateMutex(1, platform::Status::kAccessDenied);
    } else {
      // The slot first, so that the faults meet the load.
      ASSERT_TRUE(exports::GetDBArray(state(), 0, 0, &tables_));
    }
    if (c.fault == Fault::kOpen) faulty_->FailFileOp(FileOp::kOpen, 1, platform::Status::kIoError);
    // The header read of the open comes first, then the block.
    if (c.fault == Fault::kBlockRead) {
      faulty_->FailFileOp(FileOp::kRead, 2, platform::Status::kIoError);
    }
    std::string problem = "not told";
    EXPECT_EQ(exports::LoadDB(state(), 0, 0, kVideo, &problem), c.answer);
    EXPECT_EQ(problem, c.fault == Fault::kNone ? "" : dir().WinPath("Cam1.db") + c.reason);
  }
}

}  // namespace
}  // namespace torvane::testing
