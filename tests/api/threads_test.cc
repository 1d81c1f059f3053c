// Calls made at once from several threads: the library runs them one after
// the other under its own lock, so none sees another's half-made state.
// The ThreadSanitizer build runs these. Each thread reads only the tables of
// its own cameras, which no other thread's call changes. Cameras 50 to 63.
#include <torvane/torvane.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_fixture.h"
#include "support/db_builder.h"

namespace torvane::testing {
namespace {

constexpr char kA[] = "20150302143005250";
constexpr char kB[] = "20150302143010250";
constexpr int kRounds = 200;

// Loads `camera` in every way, kRounds times, and counts the rounds in
// which an answer or the tables were not what one thread alone would see:
// both clips, and no problem.
int LoadOverAndOver(int32_t camera) {
  int wrong = 0;
  Tables tables;
  for (int round = 0; round < kRounds; ++round) {
    bool right = LoadDBNoReLoad(camera, 0, 1) == 1 && ReLoadDB(camera, 0, 0) == 1 &&
                 LoadDB(camera, 0, 1) == 1 && tables.Get(camera, 0) == 1 &&
                 tables.names->size == 2 && tables.paths->size == 2 && LastProblem().empty();
    wrong += right ? 0 : 1;
  }
  return wrong;
}

TEST_F(ApiTest, TwoThreadsLoadDifferentCamerasAtOnce) {
  for (const char* file : {"Cam51.db", "Cam52.db"}) {
    dir_->WriteFile(file, DbBuilder().AppendRecord(Record(kA)).AppendRecord(Record(kB)).Bytes());
  }
  WriteClip(kA, 1);
  WriteClip(kB, 1);
  int wrong_50 = -1;
  int wrong_51 = -1;
  std::thread first([&] { wrong_50 = LoadOverAndOver(50); });
  std::thread second([&] { wrong_51 = LoadOverAndOver(51); });
  first.join();
  second.join();
  EXPECT_EQ(wrong_50, 0);
  EXPECT_EQ(wrong_51, 0);
}

// One thread makes a hundred slots while another asks again and again for
// the tables of a slot made before: the registry grows under the other's
// look-ups.
TEST_F(ApiTest, TablesAreHandedOutWhileAnotherThreadMakesSlots) {
  DbBuilder every_sub;
  for (int sub = 0; sub < 100; ++sub) {
    RecordFields clip = Record(kA);
    clip.sub_index = static_cast<uint8_t>(sub);
    every_sub.AppendRecord(clip);
  }
  dir_->WriteFile("Cam64.db", every_sub.Bytes());
  dir_->WriteFile("Cam53.db", DbBuilder().AppendRecord(Record(kA)).Bytes());
  Tables before;
  ASSERT_EQ(LoadDB(52, 0, 1), 1);
  ASSERT_EQ(before.Get(52, 0), 1);

  std::atomic<bool> made{false};
  int made_wrong = 0;
  std::thread maker([&] {
    for (int32_t sub = 0; sub < 100; ++sub) {
      made_wrong += LoadDB(63, sub, 1) == 1 && LastProblem().empty() ? 0 : 1;
    }
    made = true;
  });
  int asked = 0;
  int handed_wrong = 0;
  // Bounded by the maker's hundred loads.
  while (!made) {
    Tables again;
    handed_wrong += again.Get(52, 0) == 1 && again.names == before.names ? 0 : 1;
    ++asked;
  }
  maker.join();
  EXPECT_EQ(made_wrong, 0);
  EXPECT_EQ(handed_wrong, 0) << "of " << asked;
  EXPECT_EQ(before.names->size, 1);
}

// Each thread has its own last problem.
TEST_F(ApiTest, EachThreadKeepsItsOwnLastProblem) {
  EXPECT_EQ(LoadDB(64, 0, 1), 0);
  const std::string mine = LastProblem();
  std::string theirs = "not asked";
  std::string theirs_after = "not asked";
  std::thread other([&] {
    theirs = LastProblem();
    (void)LoadDB(0, 100, 1);
    theirs_after = LastProblem();
  });
  other.join();
  EXPECT_EQ(theirs, "");
  EXPECT_NE(theirs_after.find("sub-index 100"), std::string::npos) << theirs_after;
  EXPECT_EQ(LastProblem(), mine);
}

}  // namespace
}  // namespace torvane::testing
