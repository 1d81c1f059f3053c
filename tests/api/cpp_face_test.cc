// The header-only C++ face, <torvane/torvane.hpp>, as a C++ client uses it:
// bundles that free themselves, snapshots taken under the client's lock,
// and the clip that covers a time. Cameras 30 to 35.
#include <torvane/torvane.hpp>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_fixture.h"
#include "support/db_builder.h"

namespace torvane::testing {
namespace {

// Stamps of this file's own clips, a minute apart.
constexpr char kFirst[] = "20170405060000000";
constexpr char kSecond[] = "20170405060100000";
constexpr char kThird[] = "20170405060200000";

std::vector<std::string> Names(const Snapshot& snapshot) {
  std::vector<std::string> names;
  for (const Clip& clip : snapshot.clips()) names.push_back(clip.name);
  return names;
}

TEST(ApiCppFaceTest, ABundleIsDestroyedOnceWithItsLastOwner) {
  {
    Bundle bundle;
    ASSERT_NE(bundle.get(), nullptr);
    bundle->names.Add("one");
    bundle->paths.Add("D:\\Rec\\one.avi");
    Bundle moved(std::move(bundle));
    EXPECT_EQ(bundle.get(), nullptr);
    ASSERT_EQ((*moved).names.size, 1);
    moved.Clear();
    EXPECT_EQ(moved->names.size, 0);
    EXPECT_EQ(moved->paths.size, 0);
    Bundle other;
    DBArray* kept = other.get();
    other = std::move(moved);
    EXPECT_EQ(moved.get(), kept) << "the two bundles changed places";
  }
  // Each was destroyed by DestroyDBArray, once: a second destruction of
  // either would have left its problem.
  EXPECT_EQ(torvane::LastProblem(), "");
}

TEST_F(ApiTest, ASnapshotOfARefreshSeesNewClipsAndFindsTheClipOfATime) {
  for (const char* stamp : {kFirst, kSecond}) WriteClip(stamp, 1);
  dir_->WriteFile("Cam31.db",
                  DbBuilder().AppendRecord(Record(kFirst)).AppendRecord(Record(kSecond)).Bytes());
  std::mutex tables_lock;
  Snapshot snapshot;
  ASSERT_TRUE(snapshot.Refresh(tables_lock, 30));
  EXPECT_EQ(Names(snapshot), (std::vector<std::string>{kFirst, kSecond}));
  EXPECT_EQ(snapshot.problem(), "");

  // Recorded since: the next refresh has it, and its clip file gives the
  // last clip's end, one second after its start.
  WriteClip(kThird, 1);
  dir_->WriteFile("Cam31.db", DbBuilder()
                                  .AppendRecord(Record(kFirst))
                                  .AppendRecord(Record(kSecond))
                                  .AppendRecord(Record(kThird))
                                  .Bytes());
  ASSERT_TRUE(snapshot.Refresh(tables_lock, 30));
  ASSERT_EQ(Names(snapshot), (std::vector<std::string>{kFirst, kSecond, kThird}));
  EXPECT_EQ(snapshot.clips().back().end, "20170405060201000");

  struct Case {
    const char* stamp;
    const char* clip;  // null: none covers it
  };
  const Case cases[] = {
      {"20170405055959999", nullptr}, {kFirst, kFirst},
      {"20170405060059999", kFirst},  {kSecond, kSecond},
      {"20170405060130000", kSecond}, {kThird, kThird},
      {"20170405060200999", kThird},  {"20170405060201000", nullptr},
      {"no stamp", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    const Clip* clip = snapshot.ClipAt(c.stamp);
    if (c.clip == nullptr) {
      EXPECT_EQ(clip, nullptr);
    } else {
      ASSERT_NE(clip, nullptr);
      EXPECT_EQ(clip->name, c.clip);
    }
  }
}

// A gap in the recording stays a gap: the clip before it covers the usual
// clip length, and a last clip whose file gives no later end covers no time.
TEST_F(ApiTest, AClipCoversAtMostTheMedianSpacing) {
  const char* const starts[] = {"20170405070000000", "20170405070100000", "20170405070200000",
                                "20170405071000000"};
  DbBuilder database;
  for (const char* start : starts) database.AppendRecord(Record(start));
  dir_->WriteFile("Cam36.db", database.Bytes());
  std::mutex tables_lock;
  ASSERT_EQ(LoadDB(35, 0, 1), 1);
  Snapshot snapshot;
  ASSERT_TRUE(snapshot.Take(tables_lock, 35));
  ASSERT_EQ(snapshot.clips().size(), 4u);
  ASSERT_NE(snapshot.ClipAt("20170405070259999"), nullptr);
  EXPECT_EQ(snapshot.ClipAt("20170405070259999")->name, starts[2]);
  EXPECT_EQ(snapshot.ClipAt("20170405070300000"), nullptr) << "in the gap";
  EXPECT_EQ(snapshot.ClipAt("20170405071000000"), nullptr) << "the last clip, with no end";
}

TEST_F(ApiTest, ASnapshotTellsWhatTheLoadDidNotDeliver) {
  std::mutex tables_lock;
  Snapshot snapshot;
  EXPECT_FALSE(snapshot.Refresh(tables_lock, 31));
  EXPECT_EQ(snapshot.problem(), "no database file " + dir_->WinPath("Cam32.db"));
  EXPECT_EQ(snapshot.ClipAt(kFirst), nullptr);

  // No clip file: the refresh prunes them all, and says so.
  dir_->WriteFile("Cam33.db", DbBuilder().AppendRecord(Record("20170405070000000")).Bytes());
  EXPECT_TRUE(snapshot.Refresh(tables_lock, 32));
  EXPECT_TRUE(snapshot.clips().empty());
  EXPECT_NE(snapshot.problem().find("every clip was pruned"), std::string::npos)
      << snapshot.problem();
  // Taken without a load: the tables as they stand, no problem.
  EXPECT_TRUE(snapshot.Take(tables_lock, 32));
  EXPECT_EQ(snapshot.problem(), "");
}

// One thread refreshes while another takes snapshots of the same camera: the
// client's lock keeps each copy whole.
TEST_F(ApiTest, SnapshotsOfOneCameraTakenOnTwoThreads) {
  for (const char* stamp : {kFirst, kSecond}) WriteClip(stamp, 1);
  dir_->WriteFile("Cam34.db",
                  DbBuilder().AppendRecord(Record(kFirst)).AppendRecord(Record(kSecond)).Bytes());
  std::mutex tables_lock;
  int wrong = 0;
  std::thread refresher([&] {
    Snapshot mine;
    for (int i = 0; i < 100; ++i) wrong += mine.Refresh(tables_lock, 33) ? 0 : 1;
  });
  int taken_wrong = 0;
  for (int i = 0; i < 100; ++i) {
    Snapshot taken;
    // Before the first refresh the slot may be empty, never half filled.
    if (!taken.Take(tables_lock, 33) || (taken.clips().size() != 0 && taken.clips().size() != 2)) {
      ++taken_wrong;
    }
  }
  refresher.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(taken_wrong, 0);
}

}  // namespace
}  // namespace torvane::testing
