// The library as a calling program meets it, call by call. Cameras 0 to 9
// and 40 to 45.
#include <torvane/torvane.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_fixture.h"
#include "support/child_process.h"
#include "support/db_builder.h"
#include "support/temp_dir.h"

namespace torvane::testing {
namespace {

constexpr char kA[] = "20150302143005250";
constexpr char kB[] = "20150302143010250";
constexpr char kC[] = "20150302143015250";

TEST_F(ApiTest, LoadAndHandOutTheTablesOfACamera) {
  WriteClip(kA, 1);
  WriteClip(kB, 1);
  dir_->WriteFile("Cam1.db", DbBuilder()
                                 .AppendRecord(Record(kA))
                                 .AppendRecord(Record(kA))
                                 .AppendRecord(Record(kB))
                                 .Bytes());

  Tables tables;
  ASSERT_EQ(tables.Get(0, 0), 1);
  ASSERT_NE(tables.names, nullptr);
  EXPECT_EQ(tables.names->size, 0);  // nothing loaded yet

  ASSERT_EQ(LoadDB(0, 0, 1), 1);
  // The tables handed out before are the slot's own, filled in place.
  ASSERT_EQ(tables.names->size, 2);
  ASSERT_EQ(tables.kinds->size, 2);
  ASSERT_EQ(tables.starts->size, 2);
  ASSERT_EQ(tables.ends->size, 2);
  ASSERT_EQ(tables.offsets->size, 2);
  ASSERT_EQ(tables.paths->size, 2);
  EXPECT_EQ(Text(tables.names, 0), kA);
  EXPECT_EQ(Text(tables.names, 1), kB);
  EXPECT_EQ(tables.kinds->data[0], 1);
  EXPECT_EQ(tables.offsets->data[0], 32u);
  EXPECT_EQ(tables.offsets->data[1], 32u + 2 * 352);
  EXPECT_EQ(Text(tables.paths, 1), dir_->WinPath(std::string("Rec\\Event") + kB + ".avi"));
  // Only the last clip takes its times from its file.
  EXPECT_EQ(Text(tables.starts, 0), kA);
  EXPECT_EQ(Text(tables.ends, 0), kA);
  EXPECT_EQ(Text(tables.starts, 1), "20150302143010000");
  EXPECT_EQ(Text(tables.ends, 1), "20150302143011000");

  Tables again;
  ASSERT_EQ(again.Get(0, 0), 1);
  EXPECT_EQ(again.names, tables.names);
  EXPECT_EQ(again.paths, tables.paths);

  // A loaded camera is not read again: a clip recorded since stays unseen.
  WriteClip(kC, 40);
  dir_->WriteFile("Cam1.db", DbBuilder()
                                 .AppendRecord(Record(kA))
                                 .AppendRecord(Record(kA))
                                 .AppendRecord(Record(kB))
                                 .AppendRecord(Record(kC))
                                 .Bytes());
  ASSERT_EQ(LoadDB(0, 0, 1), 1);
  EXPECT_EQ(tables.names->size, 2);

  // The refresh reads it, with stamps cut to tenths and offsets past records.
  ASSERT_EQ(LoadDBNoReLoad(0, 0, 1), 1);
  ASSERT_EQ(tables.names->size, 3);
  EXPECT_EQ(Text(tables.names, 0), "20150302143005200");
  EXPECT_EQ(tables.offsets->data[0], 32u + 352);
  EXPECT_EQ(Text(tables.starts, 2), "20150302143015000");
  EXPECT_EQ(Text(tables.ends, 2), "20150302143015000");

  // Marked for a reload: only the clip-name table is emptied, and the next
  // LoadDB reads the file again.
  ASSERT_EQ(ReLoadDB(0, 0, 0), 1);
  EXPECT_EQ(tables.names->size, 0);
  EXPECT_EQ(tables.offsets->size, 3);
  ASSERT_EQ(LoadDB(0, 0, 1), 1);
  ASSERT_EQ(tables.names->size, 3);
  EXPECT_EQ(Text(tables.names, 2), kC);
  EXPECT_EQ(tables.offsets->data[2], 32u + 3 * 352);

  // Emptied by the caller: unloaded again, and loaded by the next LoadDB.
  ASSERT_EQ(RemoveDBArray(tables.names, tables.kinds, tables.starts, tables.ends, tables.offsets,
                          tables.paths, 0, 0),
            1);
  EXPECT_EQ(tables.names->size, 0);
  EXPECT_EQ(tables.paths->size, 0);
  ASSERT_EQ(LoadDB(0, 0, 1), 1);
  EXPECT_EQ(tables.names->size, 3);
}

TEST_F(ApiTest, AudioSlotsAreNeverHandedOut) {
  dir_->WriteFile("Aud7.db", DbBuilder().AppendRecord(Record(kA)).Bytes());
  EXPECT_EQ(LoadDB(6, 0, 0), 1);
  Tables tables;
  EXPECT_EQ(tables.Get(6, 0), 0);
  EXPECT_EQ(tables.names, nullptr);
  EXPECT_EQ(tables.paths, nullptr);
}

TEST_F(ApiTest, DatabaseModeTakesTheLowSixteenBits) {
  dir_->WriteFile("Backup10.db", DbBuilder().AppendRecord(Record(kA)).Bytes());
  dir_->WriteFile("Backup9.db", DbBuilder().AppendRecord(Record(kA)).Bytes());
  SeLogMode(0x00010000u);  // mode 0: backup files
  EXPECT_EQ(LoadDB(9, 0, 1), 1);
  SeLogMode(0x00010001u);  // mode 1: the recorder's files, and there is no Cam9.db
  EXPECT_EQ(LoadDB(8, 0, 1), 0);
}

TEST_F(ApiTest, DatabaseFolderOverrideTakesThePlaceOfDom) {
  // Cam41.db in both folders; Cam42.db only in the profile's.
  TempDir other;
  other.WriteFile("Cam41.db", DbBuilder().AppendRecord(Record(kB)).Bytes());
  dir_->WriteFile("Cam41.db", DbBuilder().AppendRecord(Record(kA)).Bytes());
  dir_->WriteFile("Cam42.db", DbBuilder().AppendRecord(Record(kA)).Bytes());
  EXPECT_EQ(TorvaneSetDatabaseDirectory(other.win().c_str()), 1);
  Tables tables;
  EXPECT_EQ(LoadDB(40, 0, 1), 1);
  EXPECT_EQ(LoadDB(41, 0, 1), 0) << "no Cam42.db in the folder of the override";
  EXPECT_EQ(TorvaneSetDatabaseDirectory(nullptr), 1);
  ASSERT_EQ(tables.Get(40, 0), 1);
  ASSERT_EQ(tables.names->size, 1);
  EXPECT_EQ(Text(tables.names, 0), kB);
  // Back to "DOM" for the cameras used from now on.
  EXPECT_EQ(LoadDB(41, 0, 1), 1);
}

TEST_F(ApiTest, ReadOnlySwitchLeavesEveryFileAsItIs) {
  const std::vector<uint8_t> behind =
      DbBuilder().AppendRecord(Record(kA)).AppendRecord(Record(kB)).WithRecordCount(1).Bytes();
  dir_->WriteFile("Cam44.db", behind);
  dir_->WriteFile("Cam45.db", std::vector<uint8_t>());
  TorvaneSetReadOnly(1);
  EXPECT_EQ(LoadDB(43, 0, 1), 1);
  EXPECT_EQ(LoadDB(44, 0, 1), 1);
  TorvaneSetReadOnly(0);
  Tables tables;
  ASSERT_EQ(tables.Get(43, 0), 1);
  EXPECT_EQ(tables.names->size, 2) << "the loads still deliver what is there";
  EXPECT_EQ(dir_->ReadFile("Cam44.db"), behind);
  EXPECT_EQ(dir_->ReadFile("Cam45.db"), std::vector<uint8_t>());
}

TEST(ApiBundleTest, CreateFillEmptyAndDestroy) {
  DBArray* bundle = CreateDBArray();
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->names.size, 0);
  EXPECT_EQ(bundle->paths.size, 0);
  EXPECT_EQ(bundle->names.Add("20150302143005250"), 0);
  EXPECT_EQ(bundle->kinds.Add(2), 0);
  EXPECT_EQ(bundle->offsets.Add(384), 0);
  EXPECT_EQ(bundle->paths.Add("D:\\Rec\\x.avi"), 0);
  EXPECT_EQ(bundle->paths.Add(nullptr), 1);
  EXPECT_STREQ(bundle->paths[1], "");
  EXPECT_EQ(RemoveDBArray(&bundle->names, &bundle->kinds, &bundle->starts, &bundle->ends,
                          &bundle->offsets, &bundle->paths, 7, 8),
            1);
  EXPECT_EQ(bundle->names.size, 0);
  EXPECT_EQ(bundle->kinds.size, 0);
  EXPECT_EQ(bundle->paths.size, 0);
  DestroyDBArray(bundle);
  DestroyDBArray(nullptr);
  EXPECT_EQ(SetDBArray(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 0);
}

// A calling program that loads camera 0 and ends with its slot in place.
TORVANE_TEST_HELPER(api_load_camera) {
  (void)args;
  Tables tables;
  if (LoadDB(0, 0, 1) != 1) return 1;
  if (tables.Get(0, 0) != 1) return 2;
  return tables.names->size > 0 ? 0 : 3;
}

TEST_F(ApiTest, ProgramEndsCleanlyWithSlotsInPlace) {
  dir_->WriteFile("Cam1.db", DbBuilder().AppendRecord(Record(kA)).Bytes());
  std::unique_ptr<ChildProcess> child = ChildProcess::Start("api_load_camera", {});
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Wait(), 0);
}

#ifndef _WIN32
TEST_F(ApiTest, DebugTextsOfLoadAndUnloadPosixOnly) {
  dir_->WriteFile("Cam1.db", DbBuilder().AppendRecord(Record(kA)).Bytes());
  TempDir out;
  const std::string log = out.HostPath("debug.txt");
  // Set before the helper starts, so that its library writes from its load.
  ASSERT_EQ(setenv("TORVANE_DEBUG_OUTPUT", log.c_str(), 1), 0);
  std::unique_ptr<ChildProcess> child = ChildProcess::Start("api_load_camera", {});
  unsetenv("TORVANE_DEBUG_OUTPUT");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Wait(), 0);
  std::ifstream in(log, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "Torvane InitInstance in\nTorvane InitInstance out\n"
            "Torvane ExitInstance in\nTorvane ExitInstance out\n");
}
#endif

}  // namespace
}  // namespace torvane::testing
