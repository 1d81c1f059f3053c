// A recording copied away from where its records say it is, reached through
// a prefix map of the POSIX path conversion (TORVANE_MAP): the pruning of a
// refresh and the clip probe of both loads find the clip files in their new
// folder. POSIX only, as the setting is; empty on the Windows build.
#ifndef _WIN32

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exports/camera_calls.h"
#include "platform/posix/path_map.h"
#include "support/avi_writer.h"
#include "support/db_builder.h"
#include "support/library_fixture.h"
#include "support/scoped_variable.h"

namespace torvane::testing {
namespace {

constexpr char kFirst[] = "20240301120000250";
constexpr char kLast[] = "20240301120100250";

class MovedRecordingTest : public LibraryTest, public ::testing::WithParamInterface<Load> {
 protected:
  // Cam1.db whose records name D:\Rec\Cam1, the folder of the recorder,
  // with the clip files (the last one an AVI clip of one text sample) in
  // Moved\Cam1 of the test's folder.
  void SetUp() override {
    RecordFields record;
    record.directory = "D:\\Rec\\Cam1";
    record.stamp = kFirst;
    DbBuilder builder;
    builder.AppendRecord(record);
    record.stamp = kLast;
    builder.AppendRecord(record);
    Write("Cam1.db", builder);
    dir().WriteFile(std::string("Moved\\Cam1\\Event") + kFirst + ".avi", std::string());
    dir().WriteFile(std::string("Moved\\Cam1\\Event") + kLast + ".avi",
                    AviWriter().AddStream("vids", 1, 1).AddStream("txts", 1, 1).Build());
  }
};

TEST_P(MovedRecordingTest, ClipFilesAreFoundThroughTheMap) {
  ScopedVariable drive("TORVANE_DRIVE_D", nullptr);
  {
    // Unmapped, the refresh finds no clip file and the probe none either.
    ScopedVariable map(platform::kPathMapVariable, nullptr);
    ASSERT_TRUE(RunLoad(GetParam(), kVideo));
    const TableContents t = Contents(0, 0, kVideo);
    EXPECT_EQ(t.names.size(), GetParam() == Load::kRefresh ? 0u : 2u);
    if (!t.names.empty()) {
      EXPECT_EQ(t.ends.back(), t.starts.back()) << "the probe found a file";
    }
  }
  ScopedVariable map(platform::kPathMapVariable, "D:\\Rec=" + dir().HostPath("Moved"));
  exports::ReLoadDB(state(), 0, 0);
  ASSERT_TRUE(RunLoad(GetParam(), kVideo));
  const TableContents t = Contents(0, 0, kVideo);
  ASSERT_EQ(t.names.size(), 2u);
  // The stored paths stay as the records have them.
  EXPECT_EQ(t.paths.back(), std::string("D:\\Rec\\Cam1\\Event") + kLast + ".avi");
  // The last clip was probed in its new folder: one text sample, one second.
  EXPECT_EQ(t.starts.back(), "20240301120100000");
  EXPECT_EQ(t.ends.back(), "20240301120101000");
}

INSTANTIATE_TEST_SUITE_P(Loads, MovedRecordingTest, ::testing::Values(Load::kFull, Load::kRefresh),
                         LoadParamName);

}  // namespace
}  // namespace torvane::testing

#endif  // _WIN32
