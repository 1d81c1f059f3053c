// A read pass that cannot read on to the length measured under the lock, a
// read failing part way through the file or the file ending early, fails
// the load for its caller: the export answers false, the tables end empty
// rather than holding the front of the recording as if it were all of it,
// the lock is free again, and the answer of the loading layer says where
// the pass stopped. The next load without the fault brings every clip back.
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "dbfile/db_file.h"
#include "dbfile/db_lock.h"
#include "exports/camera_calls.h"
#include "loading/full_load.h"
#include "loading/load_end.h"
#include "loading/read_pass.h"
#include "loading/refresh_load.h"
#include "slots/record_array.h"
#include "support/avi_writer.h"
#include "support/db_builder.h"
#include "support/faulty_platform.h"
#include "support/library_fixture.h"

namespace torvane::testing {
namespace {

using dbfile::kHeaderSize;
using dbfile::kRecordSize;

// Enough records for three blocks of the pass, every one a clip of
// sub-index 0 a second after the one before.
constexpr uint32_t kRecords = 2 * loading::kPassBlockRecords + 100;

std::string StampOf(uint32_t i) {
  // 2015-03-02 00:00:00 plus i seconds, for i below a day.
  char text[18];
  std::snprintf(text, sizeof(text), "20150302%02u%02u%02u000", i / 3600, i / 60 % 60, i % 60);
  return text;
}

struct CutCase {
  const char* name;
  uint32_t offset;          // where the reads stop delivering
  platform::Status status;  // kOk: the file ends there; else the read fails
};

constexpr uint32_t RecordPlace(uint32_t i) { return kHeaderSize + i * kRecordSize; }

const CutCase kCuts[] = {
    {"ReadErrorInTheFirstBlock", RecordPlace(10) + 17, platform::Status::kIoError},
    {"ReadErrorAtABlockStart", RecordPlace(loading::kPassBlockRecords), platform::Status::kIoError},
    {"ReadErrorInTheLastBlock", RecordPlace(kRecords - 1) + 351, platform::Status::kIoError},
    {"EarlyEndInTheFirstBlock", RecordPlace(3), platform::Status::kOk},
    {"EarlyEndInALaterBlock", RecordPlace(loading::kPassBlockRecords + 5) + 100,
     platform::Status::kOk},
};

class CutPassTest : public LibraryTest,
                    public ::testing::WithParamInterface<std::tuple<CutCase, Load>> {
 protected:
  CutPassTest() {
    DbBuilder builder;
    const std::string rec = dir().WinPath("Rec");
    for (uint32_t i = 0; i < kRecords; ++i) {
      RecordFields fields;
      fields.status = 1;
      fields.stamp = StampOf(i);
      fields.directory = rec;
      builder.AppendRecord(fields);
    }
    Write("Cam1.db", builder);
    // The first clip's file, so that a refresh keeps every clip.
    Write("Rec\\Event" + StampOf(0) + ".avi", AviWriter().AddStream("vids", 1, 1).Build());
  }

  bool RunExport(Load load, std::string* problem = nullptr) {
    return load == Load::kFull ? exports::LoadDB(state(), 0, 0, kVideo, problem)
                               : exports::LoadDBNoReLoad(state(), 0, 0, kVideo, problem);
  }

  loading::LoadEnd RunLoading(Load load) {
    const std::optional<slots::Slot> slot = state().slots().Find(0, 0, kVideo);
    EXPECT_TRUE(slot.has_value());
    if (!slot) return loading::LoadEnd();
    return load == Load::kFull ? loading::FullLoad(state().load_context(), *slot, 0)
                               : loading::RefreshLoad(state().load_context(), *slot, 0);
  }

  bool LockFree() {
    return LockIsFree(platform::Platform::Default(),
                      dbfile::VideoLockName(1, slots::kLocalLocation));
  }
};

TEST_P(CutPassTest, TheLoadFailsWithEmptyTables) {
  const CutCase& cut = std::get<0>(GetParam());
  const Load load = std::get<1>(GetParam());
  FaultyPlatform faulty(test_platform());
  StartLibrary(faulty);
  // A loaded slot: the refresh's tables held every clip before.
  ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
  ASSERT_EQ(Contents(0, 0, kVideo).names.size(), kRecords);
  if (load == Load::kFull) {
    ASSERT_TRUE(exports::ReLoadDB(state(), 0, 0));
  }

  faulty.CutReadsAt(cut.offset, cut.status);
  const uint32_t records = (cut.offset - kHeaderSize) / kRecordSize;
  std::string problem;
  EXPECT_FALSE(RunExport(load, &problem));
  EXPECT_EQ(Contents(0, 0, kVideo), TableContents());
  EXPECT_EQ(
      problem,
      dir().WinPath("Cam1.db") + ": cannot read it after " + std::to_string(records) +
          " records, at offset " + std::to_string(cut.offset) + ": " +
          (cut.status == platform::Status::kOk ? "the file ended early" : "Input/output error") +
          "; no clip was delivered");
  EXPECT_TRUE(LockFree());
  EXPECT_EQ(faulty.open_files(), 0);

  // The loading layer's answer: where the pass stopped and why.
  const loading::LoadEnd end = RunLoading(load);
  EXPECT_EQ(end.pass, loading::PassEnd::kFileError);
  EXPECT_EQ(end.read_failure.early_end, cut.status == platform::Status::kOk);
  EXPECT_EQ(end.read_failure.status, cut.status);
  EXPECT_EQ(end.read_failure.offset, cut.offset);
  EXPECT_EQ(end.read_failure.records, records);
  EXPECT_EQ(Contents(0, 0, kVideo), TableContents());

  // Readable again: the slot was left unloaded, so either load reads it all.
  faulty.ClearFaults();
  EXPECT_TRUE(RunExport(load));
  EXPECT_EQ(Contents(0, 0, kVideo).names.size(), kRecords);
  EXPECT_TRUE(LockFree());
}

INSTANTIATE_TEST_SUITE_P(EveryCut, CutPassTest,
                         ::testing::Combine(::testing::ValuesIn(kCuts),
                                            ::testing::Values(Load::kFull, Load::kRefresh)),
                         [](const ::testing::TestParamInfo<CutPassTest::ParamType>& test_info) {
                           return std::string(std::get<0>(test_info.param).name) +
                                  LoadName(std::get<1>(test_info.param));
                         });

// A cut past the file's measured length is never reached: the pass reads
// the whole file and the load answers true.
using CutPastTheEndTest = LibraryTest;

TEST_F(CutPastTheEndTest, IsNoFailure) {
  DbBuilder builder;
  RecordFields fields;
  fields.status = 1;
  fields.stamp = StampOf(0);
  builder.AppendRecord(fields);
  Write("Cam1.db", builder);
  for (Load load : {Load::kFull, Load::kRefresh}) {
    SCOPED_TRACE(LoadName(load));
    FaultyPlatform faulty(test_platform());
    StartLibrary(faulty);
    faulty.CutReadsAt(RecordPlace(1), platform::Status::kIoError);
    EXPECT_TRUE(load == Load::kFull ? exports::LoadDB(state(), 0, 0, kVideo)
                                    : exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
    StopLibrary();
  }
}

}  // namespace
}  // namespace torvane::testing
