// The compact copy of a slot's clips that watch compares the next refresh
// with: every clip read back as it was added, in any order of reading, and
// the order of identity (place, then stamp).
#include "library/clip_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvane::tool {
namespace {

struct Clip {
  uint32_t offset;
  uint8_t kind;
  std::string name;
  std::string path;
};

ClipCopy CopyOf(const std::vector<Clip>& clips) {
  ClipCopy copy;
  for (const Clip& clip : clips) copy.Add({clip.offset, clip.kind, clip.name, clip.path});
  return copy;
}

// Clips of one camera a second apart, with the texts that a front coding
// can get wrong among them: one sharing nothing with the clip before, an
// empty path, a path longer than a one-byte length and one that is a
// prefix of the path before.
std::vector<Clip> Recording() {
  std::vector<Clip> clips;
  for (uint32_t i = 0; i < 40; ++i) {
    std::string stamp = "2024030112" + std::to_string(1000 + i).substr(1) + "000";
    clips.push_back({384 + 352 * i, static_cast<uint8_t>(1 + i % 3), stamp,
                     "\\srv\\rec\\Cam1\\Event" + stamp + ".avi"});
  }
  clips[5].name = "19991231235959000";
  clips[7].path.clear();
  clips[16].path = "D:\\" + std::string(300, 'x') + "\\Event.avi";
  clips[17].path = clips[16].path.substr(0, 100);
  return clips;
}

void ExpectClip(const ClipCopy& copy, size_t index, const Clip& want) {
  ClipView got = copy.at(index);
  EXPECT_EQ(got.offset, want.offset) << index;
  EXPECT_EQ(got.kind, want.kind) << index;
  EXPECT_EQ(got.name, want.name) << index;
  EXPECT_EQ(got.path, want.path) << index;
}

TEST(ClipCopyTest, ReadsBackEveryClipInAnyOrderOfReading) {
  const std::vector<Clip> clips = Recording();
  const ClipCopy copy = CopyOf(clips);
  ASSERT_EQ(copy.size(), clips.size());
  std::vector<size_t> forward;
  for (size_t i = 0; i < clips.size(); ++i) forward.push_back(i);
  std::vector<size_t> backward(forward.rbegin(), forward.rend());
  // Jumps within a block of full texts, across blocks and back.
  const std::vector<size_t> jumps = {3, 3, 20, 17, 33, 0, 39, 15, 16, 31, 32, 1};
  for (const std::vector<size_t>& reading : {forward, backward, jumps}) {
    for (size_t index : reading) ExpectClip(copy, index, clips[index]);
  }
}

TEST(ClipCopyTest, OrdersByPlaceThenStamp) {
  struct Case {
    const char* what;
    std::vector<Clip> clips;
    std::vector<uint32_t> order;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"in the order of the file",
       {{384, 1, "20240301120000000", "a"}, {736, 1, "20240301120100000", "b"}},
       {0, 1}},
      {"places out of order",
       {{1088, 1, "20240301120200000", "c"},
        {384, 1, "20240301120000000", "a"},
        {736, 1, "20240301120100000", "b"}},
       {1, 2, 0}},
      {"one place, stamps out of order",
       {{384, 1, "20240301120100000", "b"}, {384, 1, "20240301120000000", "a"}},
       {1, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CopyOf(c.clips).Order(), c.order) << c.what;
  }
}

}  // namespace
}  // namespace torvane::tool
