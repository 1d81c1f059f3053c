// An interval of a recording as one video: the concat list of the clips
// that cover it, played by ffmpeg over real AVI clips that ffmpeg made,
// gives a video exactly as long as the recording covers the interval. The
// tables come from the library through its public exports, as the tool
// reads them.
#include <torvane/torvane.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip_span.h"
#include "ffconcat.h"
#include "stamp.h"
#include "support/db_builder.h"
#include "support/temp_dir.h"
#include "support/windows_directory.h"

namespace torvane::testing {
namespace {

using tool::ClipSpans;
using tool::ConcatPieces;
using tool::MedianClipSpacing;
using tool::ParseTime;
using tool::WriteConcatList;

constexpr int kFramesPerSecond = 10;

// Runs a shell command; its exit status.
int RunShell(const std::string& command) { return std::system((command + " 2>&1").c_str()); }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The duration ffprobe reads from a video file's container, in
// milliseconds; -1 when it cannot tell.
int64_t DurationOf(const std::string& path) {
  std::string command =
      "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " + Quoted(path);
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[64] = {};
  bool got = std::fgets(buffer, sizeof(buffer), pipe) != nullptr;
  pclose(pipe);
  // "21.800000": whole seconds and the first three decimals.
  std::string text = got ? buffer : "";
  size_t dot = text.find('.');
  if (dot == std::string::npos || text.size() < dot + 4) return -1;
  return std::atoll(text.substr(0, dot).c_str()) * 1000 +
         std::atoll(text.substr(dot + 1, 3).c_str());
}

int64_t T(const std::string& text) {
  int64_t time = 0;
  EXPECT_TRUE(ParseTime(text, &time)) << text;
  return time;
}

class ConcatVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunShell("ffmpeg -version > /dev/null"), 0) << "ffmpeg is needed (Debian's ffmpeg)";
    ini_ = WindowsDirectoryForTests() + "VokMulti.INI";
    std::ofstream ini(ini_, std::ios::binary);
    ini << "[General]\r\nDOM=" << dir_.win() << "\r\n";
  }
  void TearDown() override { std::remove(ini_.c_str()); }

  TempDir dir_;
  std::string ini_;
};

TEST_F(ConcatVideoTest, TheStitchedIntervalLastsAsLongAsTheRecordingCoversIt) {
  // Ten-second clips at 12:00:00, :10, :20, :30, then a gap, then 12:01:00
  // and :10; each file a real ten-second video of ten frames a second, every
  // frame a key frame, so that the trimming is exact to the frame.
  const std::vector<std::string> stamps = {"20240301120000000", "20240301120010000",
                                           "20240301120020000", "20240301120030000",
                                           "20240301120100000", "20240301120110000"};
  dir_.MakeDir("Cam1");
  std::string model = dir_.HostPath("model.avi");
  ASSERT_EQ(RunShell("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=" +
                     std::to_string(kFramesPerSecond) + ":duration=10 -c:v mjpeg " + Quoted(model)),
            0);
  DbBuilder database;
  for (const std::string& stamp : stamps) {
    std::string name = "Cam1\\Event" + stamp + ".avi";
    dir_.WriteFile(name, dir_.ReadFile("model.avi"));
    RecordFields record;
    record.stamp = stamp;
    record.directory = dir_.WinPath("Cam1");
    database.AppendRecord(record);
  }
  dir_.WriteFile("Cam1.db", database.Bytes());

  ASSERT_EQ(LoadDB(0, 0, 1), 1);
  CStringArray* names = nullptr;
  CByteArray* kinds = nullptr;
  CStringArray* starts = nullptr;
  CStringArray* ends = nullptr;
  CDWordArray* offsets = nullptr;
  CStringArray* paths = nullptr;
  ASSERT_EQ(GetDBArray(&names, &kinds, &starts, &ends, &offsets, &paths, 0, 0), 1);
  ASSERT_EQ(names->size, 6);
  std::vector<std::string> name_table;
  std::vector<std::string> host_paths;
  for (int32_t i = 0; i < names->size; ++i) {
    name_table.push_back(names->data[i]);
    // The POSIX backend's paths in host form.
    std::string path = paths->data[i];
    for (char& c : path) c = c == '\\' ? '/' : c;
    host_paths.push_back(path);
  }
  ClipSpans spans(name_table, ends->data[ends->size - 1], MedianClipSpacing(name_table));

  struct Case {
    const char* from;
    const char* to;
    int64_t covered;  // milliseconds of the interval that clips cover
  };
  const Case kCases[] = {
      // From inside the first clip to inside the third.
      {"2024-03-01T12:00:05.500", "2024-03-01T12:00:27.300", 21800},
      // Across the gap: its 20 s are not in the video.
      {"2024-03-01T12:00:35", "2024-03-01T12:01:05", 10000},
      // One clip, both ends inside it.
      {"2024-03-01T12:01:02", "2024-03-01T12:01:05.500", 3500},
  };
  int number = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    int64_t from = T(c.from);
    int64_t to = T(c.to);
    std::string text;
    std::string error;
    ASSERT_TRUE(WriteConcatList(ConcatPieces(spans.Overlapping(from, to), host_paths, from, to),
                                &text, &error))
        << error;
    std::string list = dir_.HostPath("list" + std::to_string(number) + ".txt");
    std::string video = dir_.HostPath("out" + std::to_string(number) + ".avi");
    ++number;
    dir_.WriteFile("list" + std::to_string(number - 1) + ".txt", text);
    ASSERT_EQ(RunShell("ffmpeg -v error -y -f concat -safe 0 -i " + Quoted(list) + " -c copy " +
                       Quoted(video)),
              0)
        << text;
    int64_t duration = DurationOf(video);
    EXPECT_NEAR(duration, c.covered, 1000 / kFramesPerSecond) << text;
  }
}

}  // namespace
}  // namespace torvane::testing
