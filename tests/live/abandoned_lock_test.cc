// A recorder killed while it holds the database lock, in the middle of an
// append: the lock passes to the next load as abandoned, that load goes
// ahead at once and reads the file as the recorder left it, and the recorder
// that starts next goes on with the database.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "dbfile/db_format.h"
#include "dbfile/db_lock.h"
#include "exports/camera_calls.h"
#include "live/tool_path.h"
#include "slots/slot_registry.h"
#include "support/child_process.h"
#include "support/db_builder.h"
#include "support/library_fixture.h"

namespace torvane::testing {
namespace {

using dbfile::kHeaderSize;
using dbfile::kRecordSize;

// A camera that no other test program uses.
constexpr int32_t kCamera = 41;
constexpr int kCameraNumber = kCamera + 1;
constexpr char kDatabase[] = "Cam42.db";
constexpr int kRounds = 50;
constexpr int kHelperTimeoutMs = 30000;
// How long the first load after a kill may take at most.
constexpr auto kTakeOver = std::chrono::seconds(1);
// The bytes of a record that the recorder had written when it was killed
// in the middle of writing one.
constexpr uint32_t kPartialBytes = 100;

// What the killed recorder had done when it was stopped.
enum class Stage {
  kLockOnly,     // taken the lock, written nothing
  kWholeRecord,  // written a whole record, not yet the header
  kPartRecord,   // written part of a record
};

const char* StageName(Stage stage) {
  switch (stage) {
    case Stage::kLockOnly:
      return "lock";
    case Stage::kWholeRecord:
      return "record";
    case Stage::kPartRecord:
      return "part";
  }
  return "";
}

RecordFields Clip(const std::string& directory, int n) {
  RecordFields record;
  char stamp[32];
  std::snprintf(stamp, sizeof(stamp), "202403%02d%02d0000000", 1 + n / 24, n % 24);
  record.stamp = stamp;
  record.directory = directory;
  return record;
}

// A recorder cut off in the middle of an append: takes the database lock
// named by args[0] as the recorder does, writes at the place of the next
// record of the file args[1] (host path) what stage args[2] says, with the
// record of clip number args[4] in folder args[3], says "held" and waits to
// be killed, the lock still held.
TORVANE_TEST_HELPER(live_killed_recorder) {
  if (args.size() != 5) return 2;
  std::unique_ptr<dbfile::DBLock> lock =
      dbfile::DBLock::Create(platform::Platform::Default(), args[0]);
  if (lock == nullptr || !lock->Lock(platform::kInfiniteWait)) return 3;
  const std::string stage = args[2];
  if (stage != "lock") {
    std::fstream file(args[1], std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return 4;
    file.seekg(0, std::ios::end);
    const uint64_t length = static_cast<uint64_t>(file.tellg());
    // After the last whole record, over a part that an earlier kill left.
    const uint64_t place =
        kHeaderSize +
        (length < kHeaderSize ? 0 : (length - kHeaderSize) / kRecordSize) * kRecordSize;
    const std::vector<uint8_t> bytes = DbBuilder::RecordBytes(Clip(args[3], std::stoi(args[4])));
    file.seekp(static_cast<std::streamoff>(place));
    file.write(reinterpret_cast<const char*>(bytes.data()),
               stage == "record" ? kRecordSize : kPartialBytes);
    file.flush();
    if (!file) return 5;
  }
  std::cout << "held" << std::endl;
  std::string line;
  std::getline(std::cin, line);  // never comes: the test kills this process
  return 0;
}

class AbandonedLockTest : public LibraryTest {
 protected:
  // The whole records in the file, and whether a part of one follows.
  void Measure(int32_t* whole, bool* partial) const {
    const std::vector<uint8_t> bytes = dir().ReadFile(kDatabase);
    const size_t rest = bytes.size() - kHeaderSize;
    *whole = static_cast<int32_t>(rest / kRecordSize);
    *partial = rest % kRecordSize != 0;
  }
};

TEST_F(AbandonedLockTest, NextLoadTakesOverTheLockOfAKilledRecorder) {
  const std::string clip_folder = dir().WinPath("Cam42");
  Write(kDatabase, DbBuilder().AppendRecord(Clip(clip_folder, 0)));
  // Every clip file exists, so that a refresh keeps every clip.
  for (int n = 0; n <= kRounds; ++n) {
    Write("Cam42\\Event" + Clip(clip_folder, n).stamp + ".avi", std::vector<uint8_t>{0});
  }
  ASSERT_TRUE(exports::LoadDB(state(), kCamera, 0, kVideo));
  const std::string lock_name = dbfile::VideoLockName(kCameraNumber, slots::kLocalLocation);

  // The stamps of the whole records, in file order, and of a part of one
  // after them.
  std::vector<std::string> stamps = {Clip(clip_folder, 0).stamp};
  std::string part;
  int takeovers = 0;
  std::chrono::steady_clock::duration slowest{};
  for (int round = 1; round <= kRounds; ++round) {
    const Stage stage = static_cast<Stage>(round % 3);
    SCOPED_TRACE(std::string("round ") + std::to_string(round) + ", killed after " +
                 StageName(stage));
    std::unique_ptr<ChildProcess> recorder = ChildProcess::Start(
        "live_killed_recorder", {lock_name, dir().HostPath(kDatabase), StageName(stage),
                                 clip_folder, std::to_string(round)});
    ASSERT_NE(recorder, nullptr);
    std::string line;
    ASSERT_TRUE(recorder->ReadLine(&line, kHelperTimeoutMs));
    ASSERT_EQ(line, "held");
    ASSERT_FALSE(LockIsFree(platform::Platform::Default(), lock_name));
    recorder->Kill();
    ASSERT_EQ(recorder->Wait(), 137);
    if (stage == Stage::kWholeRecord) {
      stamps.push_back(Clip(clip_folder, round).stamp);
      part.clear();
    } else if (stage == Stage::kPartRecord) {
      part = Clip(clip_folder, round).stamp;
    }

    int32_t whole = 0;
    bool partial = false;
    Measure(&whole, &partial);
    ASSERT_EQ(whole, static_cast<int32_t>(stamps.size()));
    ASSERT_EQ(partial, !part.empty());
    // The refresh never reads a part of a record; the full load reads it
    // zero-filled, and its Status 1 makes it a clip.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(exports::LoadDBNoReLoad(state(), kCamera, 0, kVideo));
    const auto took = std::chrono::steady_clock::now() - start;
    if (took > slowest) slowest = took;
    EXPECT_LT(took, kTakeOver);
    ASSERT_TRUE(EqualLengths(kCamera, 0, kVideo));
    EXPECT_EQ(Contents(kCamera, 0, kVideo).names, stamps);
    EXPECT_TRUE(LockIsFree(platform::Platform::Default(), lock_name));

    ASSERT_TRUE(exports::ReLoadDB(state(), kCamera, 0));
    ASSERT_TRUE(exports::LoadDB(state(), kCamera, 0, kVideo));
    ASSERT_TRUE(EqualLengths(kCamera, 0, kVideo));
    const TableContents full = Contents(kCamera, 0, kVideo);
    std::vector<std::string> names = stamps;
    if (!part.empty()) names.push_back(part);
    EXPECT_EQ(full.names, names);
    for (size_t i = 0; i < full.offsets.size(); ++i) {
      EXPECT_EQ(full.offsets[i], kHeaderSize + static_cast<uint32_t>(i) * kRecordSize) << i;
    }
    EXPECT_TRUE(LockIsFree(platform::Platform::Default(), lock_name));
    if (!HasFailure()) ++takeovers;
  }
  EXPECT_EQ(takeovers, kRounds);

  // A recorder that starts afterwards takes in the records its killed
  // predecessors wrote without their header, overwrites the part of one,
  // and leaves a database that passes its check.
  ASSERT_TRUE(ToolExists()) << ToolPath();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--count", "1", "--start", "20240401000000000"},
        std::vector<std::string>{"--check"}}) {
    std::vector<std::string> words = {"record", "--db-dir", dir().host(), "--camera",
                                      std::to_string(kCameraNumber)};
    words.insert(words.end(), args.begin(), args.end());
    std::unique_ptr<ChildProcess> tool = ChildProcess::StartProgram(ToolPath(), words);
    ASSERT_NE(tool, nullptr);
    std::string line;
    EXPECT_TRUE(tool->ReadLine(&line, kHelperTimeoutMs));
    EXPECT_EQ(tool->Wait(), 0) << line;
  }
  std::printf("abandoned lock: %d of %d takeovers, the slowest load after a kill took %.3f s\n",
              takeovers, kRounds, std::chrono::duration<double>(slowest).count());
}

}  // namespace
}  // namespace torvane::testing
