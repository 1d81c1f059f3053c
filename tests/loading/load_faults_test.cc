// A file error, a failed lock wait or a lack of memory at any point of slot
// creation (AttachDB) or of a load: the export answers (false for a read
// pass cut short by a failed read, whose tables end empty), the database
// lock is free again, no file stays open, the six tables keep the clips
// read so far with equal lengths, the last entry is completed only after a
// whole pass, the database file holds what it held or what the call itself
// writes (a repaired or a fresh header) and nothing else, and a later call
// without the fault brings every clip back.
#include <cstdio>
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

constexpr char kA[] = "20150302143005200";
constexpr char kB[] = "20150302143006200";
constexpr char kC[] = "20150302143007200";
// More walks than this means a fault that never ends the load.
constexpr int kMaxFailurePoints = 200;

// The database files the walks run on.
enum class Database {
  kConsistent,  // header and length agree: nothing to write
  kBehind,      // records appended after the last header write: attach repairs the counts
  kEmpty,       // 0 bytes: the first open gives it a fresh header
  kPartial,     // a part of a record at the end: attach leaves it alone
};

// Where the walk puts its faults.
enum class Stage {
  kAttachThenFull,     // a fresh library: LoadDB creates the slot, then runs the full load
  kAttachThenRefresh,  // a fresh library: LoadDBNoReLoad creates the slot, then refreshes
  kFull,               // the slot exists: LoadDB
  kRefresh,            // the slot exists: LoadDBNoReLoad
  kReloadThenFull,     // a loaded slot: ReLoadDB (reopens the file), then LoadDB
};

bool CreatesSlot(Stage stage) {
  return stage == Stage::kAttachThenFull || stage == Stage::kAttachThenRefresh;
}

// One kind of fault: the nth call of a file operation fails, the nth lock
// wait answers a failure or abandonment, or the nth lock creation fails.
struct Fault {
  const char* name;
  enum Kind { kFileOp, kWait, kCreateMutex } kind;
  FileOp op;
  platform::WaitResult wait;

  void Arm(FaultyPlatform& faulty, int n) const {
    switch (kind) {
      case kFileOp:
        faulty.FailFileOp(op, n, platform::Status::kIoError);
        break;
      case kWait:
        faulty.FailWait(n, wait);
        break;
      case kCreateMutex:
        faulty.FailCreateMutex(n, platform::Status::kAccessDenied);
        break;
    }
  }
};

constexpr Fault kFaults[] = {
    {"FileSize", Fault::kFileOp, FileOp::kFileSize, platform::WaitResult::kFailed},
    {"Open", Fault::kFileOp, FileOp::kOpen, platform::WaitResult::kFailed},
    {"Length", Fault::kFileOp, FileOp::kLength, platform::WaitResult::kFailed},
    {"Seek", Fault::kFileOp, FileOp::kSeek, platform::WaitResult::kFailed},
    {"Read", Fault::kFileOp, FileOp::kRead, platform::WaitResult::kFailed},
    {"ReadAt", Fault::kFileOp, FileOp::kReadAt, platform::WaitResult::kFailed},
    {"Write", Fault::kFileOp, FileOp::kWrite, platform::WaitResult::kFailed},
    {"Close", Fault::kFileOp, FileOp::kClose, platform::WaitResult::kFailed},
    {"WaitTimedOut", Fault::kWait, FileOp::kOpen, platform::WaitResult::kTimedOut},
    {"WaitFailed", Fault::kWait, FileOp::kOpen, platform::WaitResult::kFailed},
    {"WaitAbandoned", Fault::kWait, FileOp::kOpen, platform::WaitResult::kAbandoned},
    {"CreateMutex", Fault::kCreateMutex, FileOp::kOpen, platform::WaitResult::kFailed},
};

class LoadFaultFixture : public LibraryTest {
 protected:
  LoadFaultFixture() {
    for (const char* stamp : {kA, kB, kC}) {
      Write(std::string("Rec\\Event") + stamp + ".avi",
            AviWriter().AddStream("vids", 1, 1).AddStream("txts", 1, 1).Build());
    }
  }

  // The records of every database but the empty one. DataOffset 64 makes
  // the open seek as well; a repeat, another sub-index and an empty place
  // give the reader records to pass over.
  DbBuilder Records() const {
    const std::string rec = dir().WinPath("Rec");
    auto record = [&](uint8_t status, const char* stamp, uint8_t sub_index) {
      RecordFields fields;
      fields.status = status;
      fields.stamp = stamp;
      fields.directory = rec;
      fields.sub_index = sub_index;
      return fields;
    };
    DbBuilder builder;
    builder.WithDataOffset(64)
        .AppendRecord(record(1, kA, 0))
        .AppendRecord(record(1, kA, 0))
        .AppendRecord(record(1, kB, 1))
        .AppendRecord(record(0, kC, 0))
        .AppendRecord(record(1, kB, 0))
        .AppendRecord(record(1, kC, 0));
    return builder;
  }

  // The file as the walk writes it, and as the documented repair leaves it.
  std::vector<uint8_t> Original(Database database) const {
    switch (database) {
      case Database::kConsistent:
        return Records().Bytes();
      case Database::kBehind:
        return Records().WithRecordCount(3).WithLiveCount(9).Bytes();
      case Database::kEmpty:
        return {};
      case Database::kPartial:
        // An empty place being written: the full load reads it and passes
        // over it, as the refresh never reads it.
        return Records().AppendPartial(100, EmptyPlace()).Bytes();
    }
    return {};
  }
  std::vector<uint8_t> Repaired(Database database) const {
    switch (database) {
      case Database::kBehind:
        // RecordCount follows the file; LiveCount is cut to it.
        return Records().WithRecordCount(6).WithLiveCount(6).Bytes();
      case Database::kEmpty:
        return DbBuilder::FreshHeader();
      default:
        return Original(database);
    }
  }
  static RecordFields EmptyPlace() {
    RecordFields fields;
    fields.status = 0;
    return fields;
  }
  std::vector<std::string> Clips(Database database) const {
    if (database == Database::kEmpty) return {};
    return {kA, kB, kC};
  }

  // Checks what every load must leave: the lock free, equal lengths, the
  // first clips of a complete load, and every entry but a completed last
  // one with start = end = clip name. A load cut short completes nothing;
  // `complete` asks for the whole result.
  void CheckAfterLoad(bool complete, const std::vector<std::string>& all = {kA, kB, kC}) {
    EXPECT_TRUE(
        LockIsFree(platform::Platform::Default(), dbfile::VideoLockName(1, slots::kLocalLocation)));
    ASSERT_TRUE(EqualLengths(0, 0, kVideo));
    const TableContents t = Contents(0, 0, kVideo);
    ASSERT_LE(t.names.size(), all.size());
    EXPECT_EQ(t.names, std::vector<std::string>(all.begin(), all.begin() + t.names.size()));
    const bool completed = !t.names.empty() && t.starts.back() != t.names.back();
    if (complete) {
      EXPECT_EQ(t.names, all);
      EXPECT_EQ(completed, !all.empty());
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

// Faults that fired in the walks, for the summary at the end of the run.
int g_faults_fired = 0;
int g_fault_walks = 0;

class FaultSummary : public ::testing::Environment {
 public:
  void TearDown() override {
    if (g_fault_walks > 0) {
      std::printf("fault walks: %d faults injected and survived in %d walks\n", g_faults_fired,
                  g_fault_walks);
    }
  }
};
[[maybe_unused]] ::testing::Environment* const g_fault_summary =
    ::testing::AddGlobalTestEnvironment(new FaultSummary);

class FaultWalkTest : public LoadFaultFixture,
                      public ::testing::WithParamInterface<std::tuple<Stage, Database, Fault>> {};

TEST_P(FaultWalkTest, EveryFailurePoint) {
  const Stage stage = std::get<0>(GetParam());
  const Database database = std::get<1>(GetParam());
  const Fault fault = std::get<2>(GetParam());
  const std::vector<uint8_t> original = Original(database);
  const std::vector<uint8_t> repaired = Repaired(database);
  const std::vector<std::string> clips = Clips(database);
  ++g_fault_walks;
  int n = 1;
  for (; n <= kMaxFailurePoints; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    Write("Cam1.db", original);
    FaultyPlatform faulty(test_platform());
    StartLibrary(faulty);
    // Slot creation and an earlier load run without faults where the walk
    // is about a later call.
    if (!CreatesSlot(stage)) {
      ASSERT_GE(state().slots().CreateSlot(0, 0, kVideo, state().database_mode()), 0);
    }
    if (stage == Stage::kReloadThenFull) {
      ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
    }
    // What the file holds before the faulty call; the call may leave that or
    // what its own header write makes of it, nothing else.
    const std::vector<uint8_t> before = dir().ReadFile("Cam1.db");
    if (!CreatesSlot(stage)) {
      ASSERT_EQ(before, repaired);
    }

    fault.Arm(faulty, n);
    bool answered = false;
    switch (stage) {
      case Stage::kAttachThenFull:
      case Stage::kFull:
        answered = exports::LoadDB(state(), 0, 0, kVideo);
        break;
      case Stage::kAttachThenRefresh:
      case Stage::kRefresh:
        answered = exports::LoadDBNoReLoad(state(), 0, 0, kVideo);
        break;
      case Stage::kReloadThenFull:
        EXPECT_TRUE(exports::ReLoadDB(state(), 0, 0));
        answered = exports::LoadDB(state(), 0, 0, kVideo);
        break;
    }
    const bool fired = faulty.faults_fired() > 0;
    if (fired) ++g_faults_fired;
    // Only a lock that cannot be made keeps the slot from being created; the
    // call then answers as for a camera without a database. The records are
    // read by positioned reads alone, so a failed one cuts a read pass
    // short, and the load answers false with empty tables.
    const bool no_slot = fired && fault.kind == Fault::kCreateMutex;
    const bool pass_cut = fired && fault.kind == Fault::kFileOp && fault.op == FileOp::kReadAt;
    EXPECT_EQ(answered, !no_slot && !pass_cut);
    if (pass_cut) {
      EXPECT_EQ(Contents(0, 0, kVideo), TableContents());
    }
    EXPECT_EQ(faulty.held_levels(), 0);
    EXPECT_EQ(faulty.open_files(), 0);
    const std::vector<uint8_t> after = dir().ReadFile("Cam1.db");
    if (fired) {
      EXPECT_TRUE(after == before || after == repaired) << "the file was changed";
    } else {
      EXPECT_EQ(after, repaired);
    }
    if (no_slot) {
      EXPECT_EQ(Slot(0, 0, kVideo), slots::kNoSlot);
    } else {
      // An abandoned lock is taken over: the call goes on as if signalled.
      const bool abandoned =
          fault.kind == Fault::kWait && fault.wait == platform::WaitResult::kAbandoned;
      CheckAfterLoad(!fired || abandoned, clips);
    }

    // The same call without the fault: everything is back.
    faulty.ClearFaults();
    EXPECT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
    EXPECT_EQ(faulty.held_levels(), 0);
    EXPECT_EQ(faulty.open_files(), 0);
    CheckAfterLoad(true, clips);
    const std::vector<uint8_t> recovered = dir().ReadFile("Cam1.db");
    EXPECT_TRUE(recovered == before || recovered == repaired) << "the file was changed";
    StopLibrary();
    if (!fired || HasFatalFailure()) break;
  }
  EXPECT_LE(n, kMaxFailurePoints);
}

std::string StageName(Stage stage) {
  switch (stage) {
    case Stage::kAttachThenFull:
      return "AttachThenFull";
    case Stage::kAttachThenRefresh:
      return "AttachThenRefresh";
    case Stage::kFull:
      return "Full";
    case Stage::kRefresh:
      return "Refresh";
    case Stage::kReloadThenFull:
      return "ReloadThenFull";
  }
  return "";
}

std::string DatabaseName(Database database) {
  switch (database) {
    case Database::kConsistent:
      return "Consistent";
    case Database::kBehind:
      return "Behind";
    case Database::kEmpty:
      return "Empty";
    case Database::kPartial:
      return "Partial";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(
    AllCalls, FaultWalkTest,
    ::testing::Combine(::testing::Values(Stage::kAttachThenFull, Stage::kAttachThenRefresh,
                                         Stage::kFull, Stage::kRefresh, Stage::kReloadThenFull),
                       ::testing::Values(Database::kConsistent, Database::kBehind, Database::kEmpty,
                                         Database::kPartial),
                       ::testing::ValuesIn(kFaults)),
    [](const ::testing::TestParamInfo<FaultWalkTest::ParamType>& test_info) {
      return StageName(std::get<0>(test_info.param)) + DatabaseName(std::get<1>(test_info.param)) +
             std::get<2>(test_info.param).name;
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
  Write("Cam1.db", Original(Database::kConsistent));
  int n = 1;
  for (; n <= kMaxFailurePoints; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    StartLibrary(test_platform());
    ASSERT_GE(state().slots().CreateSlot(0, 0, kVideo, state().database_mode()), 0);
    g_realloc_fail_at = n;
    g_realloc_calls = 0;
    g_realloc_fired = false;
    const slots::ReallocFunction previous = slots::SetReallocForTesting(&FailingRealloc);
    const bool answer = RunLoad(GetParam(), kVideo);
    slots::SetReallocForTesting(previous);
    EXPECT_TRUE(answer);
    CheckAfterLoad(!g_realloc_fired);
    if (!g_realloc_fired || HasFatalFailure()) break;
  }
  EXPECT_LE(n, kMaxFailurePoints);
  EXPECT_GT(n, 1);
}

INSTANTIATE_TEST_SUITE_P(BothLoads, TableMemoryTest, ::testing::Values(Load::kFull, Load::kRefresh),
                         LoadParamName);

}  // namespace
}  // namespace torvane::testing
