// A file error or a lack of memory at any point of a load: the load ends,
// the database lock is free again, the six tables keep the clips read so far
// with equal lengths, the last entry is not completed, and the load answers
// as after a pass that read those clips.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbfile/db_lock.h"
#include "exports/camera_calls.h"
#include "slots/record_array.h"
#include "support/avi_writer.h"
#include "support/db_builder.h"
#include "support/faulty_platform.h"
#include "support/library_fixture.h"

namespace torvane::testing {
namespace {

enum class Load { kFull, kRefresh };

constexpr char kA[] = "20150302143005200";
constexpr char kB[] = "20150302143006200";
constexpr char kC[] = "20150302143007200";
// More walks than this means a fault that never ends the load.
constexpr int kMaxFailurePoints = 200;

class LoadFaultFixture : public LibraryTest {
 protected:
  LoadFaultFixture() {
    const std::string rec = dir().WinPath("Rec");
    auto record = [&](uint8_t status, const char* stamp, uint8_t sub_index) {
      RecordFields fields;
      fields.status = status;
      fields.stamp = stamp;
      fields.directory = rec;
      fields.sub_index = sub_index;
      return fields;
    };
    // DataOffset 64 makes the open seek as well; a repeat, another
    // sub-index and an empty place give the reader records to pass over.
    Write("Cam1.db", DbBuilder()
                         .WithDataOffset(64)
                         .AppendRecord(record(1, kA, 0))
                         .AppendRecord(record(1, kA, 0))
                         .AppendRecord(record(1, kB, 1))
                         .AppendRecord(record(0, kC, 0))
                         .AppendRecord(record(1, kB, 0))
                         .AppendRecord(record(1, kC, 0)));
    for (const char* stamp : {kA, kB, kC}) {
      Write(std::string("Rec\\Event") + stamp + ".avi",
            AviWriter().AddStream("vids", 1, 1).AddStream("txts", 1, 1).Build());
    }
  }

  static bool RunLoad(Load load, app::LibraryState& state) {
    return load == Load::kFull ? exports::LoadDB(state, 0, 0, 1)
                               : exports::LoadDBNoReLoad(state, 0, 0, 1);
  }

  // Checks what every load must leave: the lock free, equal lengths, the
  // first clips of a complete load, and every entry but a completed last
  // one with start = end = clip name. A load cut short completes nothing;
  // `complete` asks for the whole result.
  void CheckAfterLoad(bool complete) {
    EXPECT_TRUE(
        LockIsFree(platform::Platform::Default(), dbfile::VideoLockName(1, slots::kLocalLocation)));
    ASSERT_TRUE(EqualLengths(0, 0, kVideo));
    const TableContents t = Contents(0, 0, kVideo);
    const std::vector<std::string> all = {kA, kB, kC};
    ASSERT_LE(t.names.size(), all.size());
    EXPECT_EQ(t.names, std::vector<std::string>(all.begin(), all.begin() + t.names.size()));
    const bool completed = !t.names.empty() && t.starts.back() != t.names.back();
    if (complete) {
      EXPECT_EQ(t.names, all);
      EXPECT_TRUE(completed);
    }
    if (completed) {
      EXPECT_EQ(t.names, all) << "a load cut short completed its last entry";
      EXPECT_EQ(t.starts.back(), "20150302143007000");
      EXPECT_EQ(t.ends.back(), "20150302143008000");
    }
    for (size_t i = 0; i + (completed ? 1 : 0) < t.names.size(); ++i) {
      EXPECT_EQ(t.starts[i], t.names[i]) << i;
      EXPECT_EQ(t.ends[i], t.names[i]) << i;
    }
  }
};

class FileFaultTest : public LoadFaultFixture,
                      public ::testing::WithParamInterface<std::tuple<Load, FileOp>> {};

TEST_P(FileFaultTest, EveryFailurePoint) {
  const Load load = std::get<0>(GetParam());
  const FileOp op = std::get<1>(GetParam());
  int n = 1;
  for (; n <= kMaxFailurePoints; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    FaultyPlatform faulty(test_platform());
    StartLibrary(faulty);
    // The slot exists before the fault is armed: only the load meets it.
    ASSERT_GE(state().slots().CreateSlot(0, 0, kVideo, state().database_mode()), 0);
    faulty.FailFileOp(op, n, platform::Status::kIoError);
    EXPECT_TRUE(RunLoad(load, state()));
    const bool fired = faulty.faults_fired() > 0;
    EXPECT_EQ(faulty.held_levels(), 0);
    EXPECT_EQ(faulty.open_files(), 0);
    CheckAfterLoad(!fired);
    StopLibrary();
    if (!fired || HasFatalFailure()) break;
  }
  EXPECT_LE(n, kMaxFailurePoints);
}

std::string FileOpName(FileOp op) {
  switch (op) {
    case FileOp::kOpen:
      return "Open";
    case FileOp::kLength:
      return "Length";
    case FileOp::kSeek:
      return "Seek";
    case FileOp::kRead:
      return "Read";
    default:
      return "Other";
  }
}

INSTANTIATE_TEST_SUITE_P(BothLoads, FileFaultTest,
                         ::testing::Combine(::testing::Values(Load::kFull, Load::kRefresh),
                                            ::testing::Values(FileOp::kOpen, FileOp::kLength,
                                                              FileOp::kSeek, FileOp::kRead)),
                         [](const ::testing::TestParamInfo<FileFaultTest::ParamType>& test_info) {
                           return std::string(std::get<0>(test_info.param) == Load::kFull
                                                  ? "Full"
                                                  : "Refresh") +
                                  FileOpName(std::get<1>(test_info.param));
                         });

// Fails the nth growth of array storage or of a string block from arming on.
int g_realloc_fail_at = 0;
int g_realloc_calls = 0;
bool g_realloc_fired = false;

void* FailingRealloc(void* block, std::size_t size) {
  if (++g_realloc_calls == g_realloc_fail_at) {
    g_realloc_fired = true;
    return nullptr;
  }
  return std::realloc(block, size);
}

class TableMemoryTest : public LoadFaultFixture, public ::testing::WithParamInterface<Load> {};

TEST_P(TableMemoryTest, EveryFailurePoint) {
  int n = 1;
  for (; n <= kMaxFailurePoints; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    StartLibrary(test_platform());
    ASSERT_GE(state().slots().CreateSlot(0, 0, kVideo, state().database_mode()), 0);
    g_realloc_fail_at = n;
    g_realloc_calls = 0;
    g_realloc_fired = false;
    const slots::ReallocFunction previous = slots::SetReallocForTesting(&FailingRealloc);
    const bool answer = RunLoad(GetParam(), state());
    slots::SetReallocForTesting(previous);
    EXPECT_TRUE(answer);
    CheckAfterLoad(!g_realloc_fired);
    if (!g_realloc_fired || HasFatalFailure()) break;
  }
  EXPECT_LE(n, kMaxFailurePoints);
  EXPECT_GT(n, 1);
}

INSTANTIATE_TEST_SUITE_P(BothLoads, TableMemoryTest, ::testing::Values(Load::kFull, Load::kRefresh),
                         [](const ::testing::TestParamInfo<Load>& test_info) {
                           return std::string(test_info.param == Load::kFull ? "Full" : "Refresh");
                         });

}  // namespace
}  // namespace torvane::testing
