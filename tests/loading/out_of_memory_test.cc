// Running out of memory anywhere inside a load, not only where the tables
// grow: every allocation that the load makes through operator new fails in
// turn. The load must still free the database lock, keep equal table
// lengths and answer.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbfile/db_lock.h"
#include "support/avi_writer.h"
#include "support/db_builder.h"
#include "support/library_fixture.h"

namespace {

// Armed only while a load runs on the test's thread.
int g_new_fail_at = 0;
// Counts allocations only while g_new_fail_at is nonzero, starting at 1, so the test resets it
// before each armed load.
int g_new_calls = 0;
bool g_new_fired = false;

// Fails exactly one allocation per armed load. With g_new_fail_at at 3, calls 1 and 2 pass, call 3
// fails and sets g_new_fired, and call 4 onward passes because the count has moved beyond 3.
bool NextAllocationFails() {
  if (g_new_fail_at == 0) return false;
  if (++g_new_calls != g_new_fail_at) return false;
  g_new_fired = true;
  return true;
}

void* Allocate(std::size_t size) {
  if (NextAllocationFails()) throw std::bad_alloc();
  // malloc(0) may return null, which would be mistaken for exhausted memory, so a zero size asks
  // for one byte.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The nothrow forms share the same count, but the failure reaches the caller as null instead of an
// exception.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
// Blocks come from malloc, so every replaced delete must hand them to free.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace torvane::testing {
namespace {

constexpr char kA[] = "20150302143005200";
constexpr char kB[] = "20150302143006200";
constexpr int kMaxFailurePoints = 2000;

class OperatorNewTest : public LibraryTest, public ::testing::WithParamInterface<Load> {
 protected:
  OperatorNewTest() {
    const std::string rec = dir().WinPath("Rec");
    DbBuilder builder;
    // The repeated kA is dropped by the load, which leaves two expected names from three records.
    for (const char* stamp : {kA, kA, kB}) {
      RecordFields fields;
      fields.stamp = stamp;
      fields.directory = rec;
      builder.AppendRecord(fields);
      Write(std::string("Rec\\Event") + stamp + ".avi",
            AviWriter().AddStream("vids", 1, 1).AddStream("txts", 1, 1).Build());
    }
    Write("Cam1.db", builder);
  }
};

TEST_P(OperatorNewTest, EveryFailurePoint) {
  const std::vector<std::string> all = {kA, kB};
  int n = 1;
  for (; n <= kMaxFailurePoints; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    StartLibrary(test_platform());
    // The slot is created before arming, so n counts allocations of the load alone.
    ASSERT_GE(state().slots().CreateSlot(0, 0, kVideo, state().database_mode()), 0);
    g_new_calls = 0;
    g_new_fired = false;
    g_new_fail_at = n;
    const bool answer = RunLoad(GetParam(), kVideo);
    // Disarmed before the checks, which allocate too.
    g_new_fail_at = 0;
    EXPECT_TRUE(answer);
    EXPECT_TRUE(
        LockIsFree(platform::Platform::Default(), dbfile::VideoLockName(1, slots::kLocalLocation)));
    ASSERT_TRUE(EqualLengths(0, 0, kVideo));
    const TableContents t = Contents(0, 0, kVideo);
    ASSERT_LE(t.names.size(), all.size());
    // A failed load may stop early, but what it keeps must be an unbroken run from the first clip.
    EXPECT_EQ(t.names, std::vector<std::string>(all.begin(), all.begin() + t.names.size()));
    if (!g_new_fired) {
      EXPECT_EQ(t.names, all);
      // The one text sample lasts a second from the stamp's whole second: 14:30:06.000 becomes
      // 14:30:07.000.
      EXPECT_EQ(t.ends.back(), "20150302143007000");
    }
    StopLibrary();
    // An armed failure that never fired means n exceeds the load's allocations, so all points are
    // covered.
    if (!g_new_fired || HasFatalFailure()) break;
  }
  EXPECT_LE(n, kMaxFailurePoints);
  // Ending at n = 1 would mean that no allocation was ever made to fail.
  EXPECT_GT(n, 1);
}

INSTANTIATE_TEST_SUITE_P(BothLoads, OperatorNewTest, ::testing::Values(Load::kFull, Load::kRefresh),
                         LoadParamName);

}  // namespace
}  // namespace torvane::testing
