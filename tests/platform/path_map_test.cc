// The prefix maps of the POSIX path conversion (TORVANE_MAP): which path a
// recording that was copied or moved is reached under. POSIX only; the
// Windows build has no such setting, so this file is empty there.
#ifndef _WIN32

#include "platform/posix/path_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/paths.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace torvane::platform {
namespace {

using testing::ScopedVariable;

TEST(PathMapTest, ParsesEntriesAndSkipsBrokenOnes) {
  const std::vector<PathMapEntry> maps = ParsePathMaps(
      "D:\\Rec\\=/mnt/copy/;no equals;=/x;relative\\Rec=/x;\\srv/./old=/data/old;E:\\Rec=;"
      "\\\\REC1\\D=/;\\\\REC2=/x;"
      // Prefixes are normalised as paths are: trailing dots and blanks go,
      // and a "..." before a separator is refused unless a ".." takes it.
      "D:\\Rec.\\Cam. =/dots;D:\\a\\...\\b=/refused;D:\\a\\...\\..\\b=/taken");
  ASSERT_EQ(maps.size(), 5u);
  EXPECT_EQ(maps[0].root, "D:");
  EXPECT_EQ(maps[0].names, (std::vector<std::string>{"Rec"}));
  EXPECT_EQ(maps[0].folder, "/mnt/copy");
  EXPECT_EQ(maps[1].root, "");
  EXPECT_EQ(maps[1].names, (std::vector<std::string>{"srv", "old"}));
  EXPECT_EQ(maps[1].folder, "/data/old");
  EXPECT_EQ(maps[2].root, "\\\\REC1\\D");
  EXPECT_TRUE(maps[2].names.empty());
  EXPECT_EQ(maps[2].folder, "");
  EXPECT_EQ(maps[3].names, (std::vector<std::string>{"Rec", "Cam"}));
  EXPECT_EQ(maps[3].folder, "/dots");
  EXPECT_EQ(maps[4].names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(maps[4].folder, "/taken");
}

// The conversion applies the map with the most names to the normalised
// path: ".." is resolved first, so it never leads into or out of a map.
TEST(PathMapTest, LongestPrefixOfTheNormalisedPathWins) {
  ScopedVariable no_drive("TORVANE_DRIVE_D", nullptr);
  ScopedVariable no_other_drive("TORVANE_DRIVE_E", nullptr);
  ScopedVariable map(kPathMapVariable,
                     "D:=/drive;D:\\Rec=/copy;D:\\Rec\\Cam2=/cam2;\\srv\\old=/data/old;"
                     "\\\\REC1\\Rec=/remote;\\root=/;D:\\Rec=/second;D:\\Dotted. =/dotted");
  struct Case {
    const char* windows_path;
    const char* host_path;  // null: no host form
  };
  const Case cases[] = {
      {"D:\\Rec\\Cam1\\Event20240301120000000.avi", "/copy/Cam1/Event20240301120000000.avi"},
      {"d:/rec//Cam1/x.avi", "/copy/Cam1/x.avi"},  // case and separators alike
      {"D:\\Rec", "/copy/"},
      {"D:\\Rec\\Cam2\\x.avi", "/cam2/x.avi"},
      {"D:\\Recording\\x.avi", "/drive/Recording/x.avi"},  // a whole name only
      {"D:\\Rec\\..\\Other\\x.avi", "/drive/Other/x.avi"},
      {"D:\\Rec\\Cam1\\..\\..\\..\\etc\\passwd", "/drive/etc/passwd"},
      {"D:\\Other\\..\\Rec\\x.avi", "/copy/x.avi"},
      {"\\srv\\old\\Cam1\\x.avi", "/data/old/Cam1/x.avi"},
      {"\\srv\\old\\..\\..\\x.avi", "/x.avi"},
      {"\\\\REC1\\Rec\\Cam1\\x.avi", "/remote/Cam1/x.avi"},
      {"//rec1/REC/Cam1/x.avi", "/remote/Cam1/x.avi"},
      {"\\\\REC1\\Rec\\..\\x.avi", "/remote/x.avi"},  // the share is the root
      {"\\root\\x.avi", "/x.avi"},
      {"\\\\REC2\\Rec\\x.avi", nullptr},
      {"\\\\REC1\\Other\\x.avi", nullptr},
      {"E:\\Rec\\x.avi", nullptr},
      {"D:\\Dotted\\x.avi", "/dotted/x.avi"},  // the prefix is normalised too
      {"D:\\DOTTED.\\x.avi", "/dotted/x.avi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows_path);
    HostPath host;
    const bool converted = ToHostPath(c.windows_path, &host);
    if (c.host_path == nullptr) {
      EXPECT_FALSE(converted);
    } else {
      EXPECT_TRUE(converted);
      EXPECT_EQ(host.text, c.host_path);
    }
  }
}

TEST(PathMapTest, TheBackendReachesAMovedRecordingThroughTheMap) {
  testing::TempDir moved;
  moved.MakeDir("Cam1");
  moved.WriteFile("Cam1\\Event20240301120000000.avi", std::string("clip"));
  Platform& platform = Platform::Default();
  const std::string recorded = "D:\\Rec\\Cam1\\Event20240301120000000.avi";
  ScopedVariable no_drive("TORVANE_DRIVE_D", nullptr);
  {
    ScopedVariable map(kPathMapVariable, nullptr);
    EXPECT_FALSE(platform.FindFirstExists(recorded));
  }
  ScopedVariable map(kPathMapVariable, "D:\\Rec=" + moved.host());
  std::string host;
  ASSERT_TRUE(ResolveHostPath(recorded, &host));
  EXPECT_EQ(host, moved.HostPath("Cam1") + "/Event20240301120000000.avi");
  // Names are still matched without regard to case below the map.
  EXPECT_TRUE(platform.FindFirstExists("d:\\rec\\CAM1\\event20240301120000000.AVI"));
  std::unique_ptr<File> file;
  EXPECT_EQ(platform.OpenFile(recorded, OpenMode::kRead, &file), Status::kOk);
  uint32_t size = 0;
  EXPECT_EQ(platform.FileSize(recorded, &size), Status::kOk);
  EXPECT_EQ(size, 4u);
}

}  // namespace
}  // namespace torvane::platform

#endif  // _WIN32
