// The calling thread's last problem: why a call answered false or
// delivered less than it was asked, cleared by a call that succeeds.
// Cameras 5 and 15 to 25.
#include <torvane/torvane.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_fixture.h"
#include "support/db_builder.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <cstdlib>
#endif

namespace torvane::testing {
namespace {

constexpr char kA[] = "20150302143005250";
// Stamps whose clips no test of the program writes.
constexpr char kGone1[] = "20160101000000000";
constexpr char kGone2[] = "20160101000005000";

TEST_F(ApiTest, MissingDatabaseIsToldAndLookedForAgain) {
  EXPECT_EQ(LoadDB(5, 0, 1), 0);
  EXPECT_EQ(LastProblem(), "no database file " + dir_->WinPath("Cam6.db"));
  dir_->WriteFile("Cam6.db", DbBuilder().AppendRecord(Record(kA)).Bytes());
  EXPECT_EQ(LoadDB(5, 0, 1), 1);
  EXPECT_EQ(LastProblem(), "");
}

TEST_F(ApiTest, EachShortfallOfALoadIsTold) {
  // Cam16.db: its clips' files are gone. Cam17.db: a folder of that name,
  // which counts as found but does not open.
  dir_->WriteFile("Cam16.db",
                  DbBuilder().AppendRecord(Record(kGone1)).AppendRecord(Record(kGone2)).Bytes());
  dir_->MakeDir("Cam17.db");
  Tables pruned;
  ASSERT_EQ(LoadDBNoReLoad(15, 0, 1), 1) << "true, with no clips";
  const std::string problem = LastProblem();
  ASSERT_EQ(pruned.Get(15, 0), 1);
  EXPECT_EQ(pruned.names->size, 0);
  EXPECT_EQ(problem, dir_->WinPath("Cam16.db") +
                         ": every clip was pruned, as its file is missing; the first: " +
                         dir_->WinPath(std::string("Rec\\Event") + kGone1 + ".avi"));
  // The full load keeps them: its answer is clean.
  ASSERT_EQ(LoadDB(15, 0, 1), 1);
  EXPECT_EQ(pruned.names->size, 2);
  EXPECT_EQ(LastProblem(), "");

  for (int32_t load = 0; load < 2; ++load) {
    SCOPED_TRACE(load == 0 ? "LoadDB" : "LoadDBNoReLoad");
    EXPECT_EQ(load == 0 ? LoadDB(16, 0, 1) : LoadDBNoReLoad(16, 0, 1), 1);
    EXPECT_EQ(LastProblem(), dir_->WinPath("Cam17.db") +
                                 ": cannot open it under its database lock; no clip was read");
  }
}

TEST_F(ApiTest, AFolderThatCannotBeReachedIsTold) {
  // No drive Q: on either build (natively it is not mapped).
  ASSERT_EQ(TorvaneSetDatabaseDirectory("Q:\\Nowhere"), 1);
  EXPECT_EQ(LoadDB(17, 0, 1), 0);
  const std::string problem = LastProblem();
  EXPECT_EQ(TorvaneSetDatabaseDirectory(nullptr), 1);
  EXPECT_EQ(problem,
            "no database file Q:\\Nowhere\\Cam18.db: its folder Q:\\Nowhere cannot be reached");
  EXPECT_EQ(LastProblem(), "") << "the switch succeeded";
}

TEST_F(ApiTest, TheTextIsCopiedAsFarAsTheBufferHoldsAndItsLengthAnswered) {
  EXPECT_EQ(LoadDB(64, 0, 1), 0);
  const std::string problem = LastProblem();
  const int32_t length = static_cast<int32_t>(problem.size());
  ASSERT_GT(length, 10);
  EXPECT_EQ(TorvaneLastProblem(nullptr, 0), length);
  EXPECT_EQ(TorvaneLastProblem(nullptr, 100), length);
  char small[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(TorvaneLastProblem(small, 0), length);
  EXPECT_EQ(small[0], 'x') << "a size of 0 writes nothing";
  EXPECT_EQ(TorvaneLastProblem(small, -5), length);
  EXPECT_EQ(small[0], 'x');
  EXPECT_EQ(TorvaneLastProblem(small, 6), length);
  EXPECT_EQ(std::string(small), problem.substr(0, 5));
  std::vector<char> exact(static_cast<size_t>(length) + 1, 'x');
  EXPECT_EQ(TorvaneLastProblem(exact.data(), length + 1), length);
  EXPECT_EQ(std::string(exact.data()), problem);
  // Asking changes nothing; a call that succeeds clears it.
  EXPECT_EQ(LastProblem(), problem);
  SeLogMode(1);
  EXPECT_EQ(TorvaneLastProblem(nullptr, 0), 0);
  EXPECT_EQ(TorvaneLastProblem(small, 6), 0);
  EXPECT_STREQ(small, "");
}

TEST_F(ApiTest, SetDBArrayAnswersFalseAndSaysSo) {
  EXPECT_EQ(SetDBArray(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 0);
  EXPECT_EQ(LastProblem(), "SetDBArray does nothing in this library");
}

#ifndef _WIN32
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A lock place that others may write to is refused: the reason names the
// lock, the database and what the lock place check found.
TEST_F(ApiTest, ALockThatCannotBeCreatedIsToldWithItsReasonPosixOnly) {
  const char* place = std::getenv("TORVANE_LOCK_DIR");
  ASSERT_NE(place, nullptr) << "the test program keeps its locks in a place of its own";
  struct stat before {};
  ASSERT_EQ(::stat(place, &before), 0);
  dir_->WriteFile("Cam20.db", DbBuilder().AppendRecord(Record(kA)).Bytes());
  ASSERT_EQ(::chmod(place, 0777), 0);
  const TorvaneBool answer = LoadDB(19, 0, 1);
  const std::string problem = LastProblem();
  ASSERT_EQ(::chmod(place, before.st_mode & 07777), 0);
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(Contains(problem, dir_->WinPath("Cam20.db") +
                                    ": cannot create the database lock "
                                    "\"BrelvanorUpdateDatabaseHeaderByQev 20 local\": "))
      << problem;
  EXPECT_TRUE(Contains(problem, place)) << problem;
  // Usable again: the next call makes the slot.
  EXPECT_EQ(LoadDB(19, 0, 1), 1);
  EXPECT_EQ(LastProblem(), "");
}
#endif

}  // namespace
}  // namespace torvane::testing
