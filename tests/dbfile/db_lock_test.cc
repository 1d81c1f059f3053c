/*
 * Tests the named lock that guards a database, both inside one process and between processes. The
 * two helper programs run as child processes and talk to the tests by single lines on standard
 * input and output, so each step of a test waits for a line instead of guessing at timing.
 * Failures that a real mutex rarely gives are forced through a FaultyPlatform, which also counts
 * waits and held levels. Tests that use a lock take a unique name, so leftovers of one cannot
 * block another.
 */
#include "dbfile/db_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/db_builder.h"
#include "support/faulty_platform.h"
#include "support/library_fixture.h"
#include "support/unique_name.h"
#include "support/wait_until.h"

namespace torvane::dbfile {
namespace {

using platform::Platform;
using platform::Status;
using platform::WaitResult;
using torvane::testing::ChildProcess;
using torvane::testing::DbBuilder;
using torvane::testing::FaultyPlatform;
using torvane::testing::kHungTestBound;
using torvane::testing::WaitUntil;

constexpr int kHelperTimeoutMs = 30000;

// A lock name no other test or program run uses.
std::string UniqueName(const char* tag) {
  return torvane::testing::UniqueName(std::string("TorvaneTest ") + tag + " ");
}

// Whether another thread can take the lock of that name at once; it gives
// the lock back if it could.
bool FreeForOtherThreads(const std::string& name) {
  return torvane::testing::LockIsFree(Platform::Default(), name);
}

// Takes the named lock, says "held", waits for a line, then (when given a
// host path of a database) appends one live record and rewrites the header
// counts as the recorder does, releases and says "released".
TORVANE_TEST_HELPER(dbfile_hold_lock) {
  // Each step that can fail has its own exit code, from 2 for a missing argument to 7 for a failed
  // flush, so the code alone tells where the helper stopped.
  if (args.empty()) return 2;
  std::unique_ptr<platform::NamedMutex> mutex;
  if (Platform::Default().CreateNamedMutex(args[0], &mutex) != Status::kOk) return 3;
  const WaitResult waited = mutex->Wait(platform::kInfiniteWait);
  // An abandoned wait also makes this process the owner, so it counts as success here.
  if (waited != WaitResult::kSignalled && waited != WaitResult::kAbandoned) return 4;
  // Printed only once the lock is owned, and flushed by endl, so a parent that has read the line
  // can rely on the lock being taken.
  std::cout << "held" << std::endl;
  std::string line;
  if (!std::getline(std::cin, line)) return 5;
  if (args.size() > 1) {
    // Opening for both reading and writing keeps the existing content and does not create a
    // missing file, which ends in code 6.
    std::fstream file(args[1], std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return 6;
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    const std::vector<uint8_t> record = DbBuilder::RecordBytes(DbBuilder::DefaultRecord());
    file.seekp(length);
    file.write(reinterpret_cast<const char*>(record.data()),
               static_cast<std::streamsize>(record.size()));
    // RecordCount and LiveCount of a header whose records start at 32.
    const uint32_t count = static_cast<uint32_t>((length + 352 - 32) / 352);
    char counts[8];
    // Stores the same count twice, low byte first. A file of 736 bytes holds two records, so the
    // count is (736 + 352 - 32) / 352 = 3 and both fields become 03 00 00 00.
    for (int i = 0; i < 4; ++i) counts[i] = counts[4 + i] = static_cast<char>(count >> (8 * i));
    file.seekp(0);
    file.write(counts, sizeof(counts));
    // The bytes must leave the stream's buffer before the release below, or the next owner could
    // read the old counts.
    if (!file.flush()) return 7;
  }
  mutex->Release();
  std::cout << "released" << std::endl;
  return 0;
}

// Tries the named lock without waiting; says "got" (and releases) or "busy".
TORVANE_TEST_HELPER(dbfile_try_lock) {
  if (args.empty()) return 2;
  std::unique_ptr<platform::NamedMutex> mutex;
  if (Platform::Default().CreateNamedMutex(args[0], &mutex) != Status::kOk) return 3;
  const WaitResult waited = mutex->Wait(0);
  if (waited == WaitResult::kSignalled || waited == WaitResult::kAbandoned) {
    std::cout << "got" << std::endl;
    mutex->Release();
  } else {
    // A wait that failed outright is reported as busy too, not only one that found the lock held.
    std::cout << "busy" << std::endl;
  }
  return 0;
}

// Returns the helper's word, or a text that matches neither "got" nor "busy", so a helper that
// fails to start or answer shows up in the failed comparison.
std::string TryLockInOtherProcess(const std::string& name) {
  std::unique_ptr<ChildProcess> child = ChildProcess::Start("dbfile_try_lock", {name});
  if (child == nullptr) return "no helper";
  std::string line;
  if (!child->ReadLine(&line, kHelperTimeoutMs)) line = "no answer";
  child->Wait();
  return line;
}

// Processes share a mutex only if they spell its name identically, so the expected names are
// written out in full.
TEST(DbLockNameTest, NamesCarryNumberAndLocation) {
  EXPECT_EQ(VideoLockName(1, "local"), "BrelvanorUpdateDatabaseHeaderByQev 1 local");
  EXPECT_EQ(AudioLockName(64, "local"), "BrelvanorUpdateAudioDatabaseHeaderByQev 64 local");
  EXPECT_EQ(VideoLockName(65535, "x"), "BrelvanorUpdateDatabaseHeaderByQev 65535 x");
}

TEST(DbLockTest, LockIsRecursiveAndUnlockFailsForANonOwner) {
  const std::string name = UniqueName("recursive");
  std::unique_ptr<DBLock> lock = DBLock::Create(Platform::Default(), name);
  ASSERT_NE(lock, nullptr);
  EXPECT_FALSE(lock->Unlock()) << "nobody owns it yet";
  ASSERT_TRUE(lock->Lock(0));
  ASSERT_TRUE(lock->Lock(0));
  EXPECT_TRUE(lock->Unlock());
  // Asked from another thread because this one owns the mutex and would simply enter it again.
  EXPECT_FALSE(FreeForOtherThreads(name)) << "one level is still held";
  EXPECT_TRUE(lock->Unlock());
  EXPECT_FALSE(lock->Unlock());
  EXPECT_TRUE(FreeForOtherThreads(name));
  int32_t previous = 5;
  // Unlike the plain Unlock, the form with arguments answers true with nothing held, and it leaves
  // the variable at 5.
  EXPECT_TRUE(lock->Unlock(1, &previous));
  EXPECT_EQ(previous, 5);
}

TEST(DbLockTest, CreateAnswersNullWhenTheMutexCannotBeMade) {
  FaultyPlatform faulty(Platform::Default());
  faulty.FailCreateMutex(1, Status::kAccessDenied);
  EXPECT_EQ(DBLock::Create(faulty, UniqueName("refused")), nullptr);
}

TEST(DbLockTest, FailedWaitsAnswerFalseAndHoldNothing) {
  for (WaitResult result : {WaitResult::kTimedOut, WaitResult::kFailed}) {
    SCOPED_TRACE(static_cast<int>(result));
    FaultyPlatform faulty(Platform::Default());
    const std::string name = UniqueName("failed wait");
    std::unique_ptr<DBLock> lock = DBLock::Create(faulty, name);
    ASSERT_NE(lock, nullptr);
    // Set after Create and on a platform made anew for each result, so the fault meets the wait
    // inside Lock.
    faulty.FailWait(1, result);
    EXPECT_FALSE(lock->Lock(platform::kInfiniteWait));
    EXPECT_EQ(faulty.held_levels(), 0);
    EXPECT_TRUE(FreeForOtherThreads(name));
  }
}

TEST(DbLockTest, AbandonedWaitLeavesExactlyOneLevel) {
  FaultyPlatform faulty(Platform::Default());
  const std::string name = UniqueName("abandoned");
  std::unique_ptr<DBLock> lock = DBLock::Create(faulty, name);
  ASSERT_NE(lock, nullptr);
  faulty.FailWait(1, WaitResult::kAbandoned);
  ASSERT_TRUE(lock->Lock(platform::kInfiniteWait));
  EXPECT_EQ(faulty.waits(), 2) << "the abandoned wait is confirmed by a second one";
  // Both waits gain a level, so Lock has to give one back to end at one.
  EXPECT_EQ(faulty.held_levels(), 1);
  EXPECT_TRUE(lock->Unlock());
  EXPECT_EQ(faulty.held_levels(), 0);
  EXPECT_TRUE(FreeForOtherThreads(name));
}

TEST(DbLockTest, AbandonedWaitWhoseSecondWaitFailsGivesTheLevelBack) {
  FaultyPlatform faulty(Platform::Default());
  const std::string name = UniqueName("abandoned then failed");
  std::unique_ptr<DBLock> lock = DBLock::Create(faulty, name);
  ASSERT_NE(lock, nullptr);
  faulty.FailWait(1, WaitResult::kAbandoned);
  // The first wait has already gained a level when the second fails, so Lock must release it
  // before answering false.
  faulty.FailWait(2, WaitResult::kFailed);
  EXPECT_FALSE(lock->Lock(platform::kInfiniteWait));
  EXPECT_EQ(faulty.held_levels(), 0) << "a false Lock must leave nothing held";
  EXPECT_TRUE(FreeForOtherThreads(name));
}

TEST(DbLockTest, TwoObjectsOfOneNameAreOneMutexAcrossThreads) {
  const std::string name = UniqueName("two objects");
  // The second object's waits are counted, to see the other thread reach
  // its infinite wait.
  FaultyPlatform counting(Platform::Default());
  std::unique_ptr<DBLock> first = DBLock::Create(Platform::Default(), name);
  std::unique_ptr<DBLock> second = DBLock::Create(counting, name);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  ASSERT_TRUE(first->Lock(platform::kInfiniteWait));
  // The same thread may hold it through both objects.
  ASSERT_TRUE(second->Lock(0));
  EXPECT_TRUE(second->Unlock());

  // The zero wait made above through the second object is already counted, so the thread's two
  // waits are measured from here.
  const int waits_before = counting.waits();
  // Starts as true so that the check for false passes only if the thread stored its result.
  std::atomic<bool> zero_wait_result{true};
  std::atomic<bool> done{false};
  std::thread other([&] {
    zero_wait_result = second->Lock(0);
    if (second->Lock(platform::kInfiniteWait)) {
      done = true;
      second->Unlock();
    }
  });
  // Its zero wait and its infinite one have begun; a wait that did not wait
  // would come back from the second at once.
  const bool waiting =
      WaitUntil([&] { return counting.waits() == waits_before + 2; }, kHungTestBound);
  EXPECT_TRUE(waiting) << "the other thread never reached its infinite wait";
  if (waiting) {
    EXPECT_FALSE(WaitUntil([&] { return done.load(); }, std::chrono::milliseconds(200)));
  }
  // Must come before the join, since the thread waits without limit for this release.
  EXPECT_TRUE(first->Unlock());
  other.join();
  EXPECT_FALSE(zero_wait_result.load());
  EXPECT_TRUE(done.load());
  EXPECT_TRUE(FreeForOtherThreads(name));
}

TEST(DbLockTest, ZeroWaitOnALockHeldByAnotherProcessAnswersFalse) {
  const std::string name = UniqueName("other process");
  std::unique_ptr<ChildProcess> holder = ChildProcess::Start("dbfile_hold_lock", {name});
  ASSERT_NE(holder, nullptr);
  std::string line;
  ASSERT_TRUE(holder->ReadLine(&line, kHelperTimeoutMs));
  ASSERT_EQ(line, "held");

  std::unique_ptr<DBLock> lock = DBLock::Create(Platform::Default(), name);
  ASSERT_NE(lock, nullptr);
  EXPECT_FALSE(lock->Lock(0));

  ASSERT_TRUE(holder->WriteLine("release"));
  // The helper prints this after its release, so the zero wait below cannot come too early.
  ASSERT_TRUE(holder->ReadLine(&line, kHelperTimeoutMs));
  EXPECT_EQ(line, "released");
  EXPECT_EQ(holder->Wait(), 0);
  ASSERT_TRUE(lock->Lock(0));
  EXPECT_TRUE(lock->Unlock());
}

TEST(DbLockTest, LockOfAKilledHolderIsTakenOverAndFreedByOneUnlock) {
  const std::string name = UniqueName("killed holder");
  // Created before the holder starts, so the mutex outlives the killed process. Without this
  // handle it could vanish with its last owner, and the test would lock a fresh one.
  std::unique_ptr<DBLock> lock = DBLock::Create(Platform::Default(), name);
  ASSERT_NE(lock, nullptr);
  std::unique_ptr<ChildProcess> holder = ChildProcess::Start("dbfile_hold_lock", {name});
  ASSERT_NE(holder, nullptr);
  std::string line;
  ASSERT_TRUE(holder->ReadLine(&line, kHelperTimeoutMs));
  ASSERT_EQ(line, "held");
  // No line is written first, so the helper dies while still waiting for it and never reaches its
  // own release.
  holder->Kill();
  holder->Wait();

  ASSERT_TRUE(lock->Lock(platform::kInfiniteWait));
  EXPECT_EQ(TryLockInOtherProcess(name), "busy");
  EXPECT_TRUE(lock->Unlock());
  // A level left over from the takeover would make this answer "busy".
  EXPECT_EQ(TryLockInOtherProcess(name), "got") << "one Unlock must free it for other processes";
}

}  // namespace
}  // namespace torvane::dbfile
