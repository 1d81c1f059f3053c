/*
 * Tests how ClipProbe opens a clip, counts the samples of its text stream and takes the clip time
 * from the file name. The first half runs the probe over a fake platform whose log shows the exact
 * order of opens and releases. The second half writes real AVI files into a temporary folder and
 * opens them through the default platform. Throughout, OpenClip returns the count and keeps the
 * clip held, GetClipTime outlives ReleaseClip, and a failed open leaves the earlier clip and its
 * time alone.
 */
#include "clips/clip_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clips/time_stamp.h"
#include "platform/platform.h"
#include "support/avi_writer.h"
#include "support/temp_dir.h"

namespace torvane::clips {
namespace {

using platform::AviFile;
using platform::AviStream;
using platform::Platform;
using platform::Status;
using testing::AviWriter;
using testing::TempDir;

// Four-character codes with the first letter in the lowest byte: 0x76 is "v", 0x69 "i", 0x64 "d"
// and 0x73 "s".
constexpr uint32_t kVideo = 0x73646976;  // "vids"
constexpr uint32_t kAudio = 0x73647561;  // "auds"
constexpr uint32_t kText = 0x73747874;   // "txts"

// Includes the milliseconds, so the tests can see that the clip time drops those in the file name.
std::string StampOf(const ClipTime& t) {
  return FormatTimeStamp(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

// --- The probe's own logic, against AVI files that exist only in memory and
// log what is done to them.

struct FakeStream {
  // What a stream reports of itself. The length is signed because -1 stands for a length that
  // cannot be told.
  uint32_t type;
  int32_t length;
};

// Replaces only the opening of AVI files and leaves other calls to the wrapped default platform.
// The streams and files it hands out write to one common log, which makes the order between them
// visible.
class FakeAviPlatform : public platform::PlatformWrapper {
 public:
  FakeAviPlatform() : PlatformWrapper(Platform::Default()) {}

  // A second call for the same path replaces its streams for later opens. A file already open
  // keeps the copy it was given.
  void AddFile(const std::string& path, const std::vector<FakeStream>& streams) {
    files_[path] = streams;
  }
  // What happened, in order: "open F", "stream N", "no stream N",
  // "release stream N", "release file F".
  const std::vector<std::string>& log() const { return *log_; }
  void clear_log() { log_->clear(); }

  // The output is emptied first, so a failed open cannot leave an older file in it. A path that
  // was not added returns before anything is logged, which is why the tests expect an empty log
  // after a failed open.
  Status OpenAviFile(const std::string& path, std::unique_ptr<AviFile>* file) override {
    file->reset();
    auto found = files_.find(path);
    if (found == files_.end()) return Status::kNotFound;
    log_->push_back("open " + path);
    *file = std::make_unique<File>(log_, path, found->second);
    return Status::kOk;
  }

 private:
  using Log = std::shared_ptr<std::vector<std::string>>;

  // Its destructor writes the release, so dropping the owning pointer is what the log shows as
  // "release stream N".
  class Stream : public AviStream {
   public:
    Stream(Log log, int index, FakeStream fields) : log_(log), index_(index), spec_(fields) {}
    ~Stream() override { log_->push_back("release stream " + std::to_string(index_)); }
    uint32_t Type() override { return spec_.type; }
    int32_t Length() override { return spec_.length; }

   private:
    Log log_;
    int index_;
    FakeStream spec_;
  };

  class File : public AviFile {
   public:
    File(Log log, std::string path, std::vector<FakeStream> streams)
        : log_(log), path_(path), streams_(streams) {}
    ~File() override { log_->push_back("release file " + path_); }
    // A request past the end is logged too, as that is how the probe finds out that there are no
    // more streams.
    Status OpenStream(int index, std::unique_ptr<AviStream>* stream) override {
      stream->reset();
      // The negative index is ruled out before the cast, which would otherwise turn -1 into a huge
      // number.
      if (index < 0 || static_cast<size_t>(index) >= streams_.size()) {
        log_->push_back("no stream " + std::to_string(index));
        return Status::kNotFound;
      }
      log_->push_back("stream " + std::to_string(index));
      *stream = std::make_unique<Stream>(log_, index, streams_[index]);
      return Status::kOk;
    }

   private:
    // Shared ownership keeps the log alive for as long as a stream or file may still write its
    // release.
    Log log_;
    std::string path_;
    std::vector<FakeStream> streams_;
  };

  std::map<std::string, std::vector<FakeStream>> files_;
  Log log_ = std::make_shared<std::vector<std::string>>();
};

using Log = std::vector<std::string>;

// Both names carry 17 digits, the last three being milliseconds. They are 250 and 999 here, so a
// clip time that kept or rounded them would show.
constexpr char kClipA[] = "D:\\Rec\\Event20150302143005250.avi";
constexpr char kClipB[] = "D:\\Rec\\QzDST20161231235959999.avi";

TEST(ClipProbeTest, StartsWithAnEmptyClipTime) {
  FakeAviPlatform avi;
  ClipProbe probe(avi);
  EXPECT_EQ(StampOf(probe.GetClipTime()), kEmptyTimeStamp);
  probe.ReleaseClip();  // nothing held: nothing happens
  EXPECT_TRUE(avi.log().empty());
}

// There is no stream count to ask for: the probe takes indexes from 0 upward until one is refused,
// here index 3. The result 1 is the length of the text stream, not the number of such streams. On
// release the streams go in index order and the file last.
TEST(ClipProbeTest, HoldsTheStreamsUntilReleasedAndReleasesThemBeforeTheFile) {
  FakeAviPlatform avi;
  avi.AddFile(kClipA, {{kVideo, 3}, {kAudio, 3}, {kText, 1}});
  ClipProbe probe(avi);
  EXPECT_EQ(probe.OpenClip(kClipA), 1);
  EXPECT_EQ(avi.log(), (Log{std::string("open ") + kClipA, "stream 0", "stream 1", "stream 2",
                            "no stream 3"}));
  EXPECT_EQ(StampOf(probe.GetClipTime()), "20150302143005000");

  avi.clear_log();
  probe.ReleaseClip();
  EXPECT_EQ(avi.log(), (Log{"release stream 0", "release stream 1", "release stream 2",
                            std::string("release file ") + kClipA}));
  avi.clear_log();
  probe.ReleaseClip();
  EXPECT_TRUE(avi.log().empty());
  // The clip time stays until the next clip is opened.
  EXPECT_EQ(StampOf(probe.GetClipTime()), "20150302143005000");
}

TEST(ClipProbeTest, AFileThatDoesNotOpenChangesNothing) {
  FakeAviPlatform avi;
  avi.AddFile(kClipA, {{kText, 300}});
  ClipProbe probe(avi);
  ASSERT_EQ(probe.OpenClip(kClipA), 300);
  avi.clear_log();

  // The result 0 is also what a clip without text gives, so the return value alone does not tell a
  // failed open. What shows it is the time, which still belongs to the clip before.
  EXPECT_EQ(probe.OpenClip("D:\\Rec\\Event20991231000000000.avi"), 0);
  EXPECT_TRUE(avi.log().empty());  // the clip held before is still held
  EXPECT_EQ(StampOf(probe.GetClipTime()), "20150302143005000");
  probe.ReleaseClip();
  EXPECT_EQ(avi.log(), (Log{"release stream 0", std::string("release file ") + kClipA}));
}

// The new file is opened before the old clip is let go, and its streams are asked for only after
// that. This order is what lets a failed open keep the old clip.
TEST(ClipProbeTest, ANewClipReleasesTheOneBeforeOnceItOpens) {
  FakeAviPlatform avi;
  avi.AddFile(kClipA, {{kText, 300}});
  avi.AddFile(kClipB, {{kVideo, 3}, {kAudio, 3}});
  ClipProbe probe(avi);
  ASSERT_EQ(probe.OpenClip(kClipA), 300);
  avi.clear_log();

  // The 300 of the clip before must not carry over to a clip that has no text stream.
  EXPECT_EQ(probe.OpenClip(kClipB), 0);
  EXPECT_EQ(avi.log(),
            (Log{std::string("open ") + kClipB, "release stream 0",
                 std::string("release file ") + kClipA, "stream 0", "stream 1", "no stream 2"}));
  EXPECT_EQ(StampOf(probe.GetClipTime()), "20161231235959000");
}

// With no stream to hold, the file is let go inside OpenClip, so the later ReleaseClip finds
// nothing to do.
TEST(ClipProbeTest, AFileWithoutStreamsIsReleasedAtOnce) {
  FakeAviPlatform avi;
  avi.AddFile(kClipA, {});
  ClipProbe probe(avi);
  EXPECT_EQ(probe.OpenClip(kClipA), 0);
  EXPECT_EQ(avi.log(), (Log{std::string("open ") + kClipA, "no stream 0",
                            std::string("release file ") + kClipA}));
  // Its name was still read.
  EXPECT_EQ(StampOf(probe.GetClipTime()), "20150302143005000");
  avi.clear_log();
  probe.ReleaseClip();
  EXPECT_TRUE(avi.log().empty());
}

// Ten streams are kept; an eleventh is looked for only to be released.
TEST(ClipProbeTest, ExaminesAtMostTenStreams) {
  // Index 10 is made a text stream of length 1, so the result would be 1 instead of 0 if the
  // eleventh stream were examined.
  std::vector<FakeStream> twelve(12, FakeStream{kAudio, 1});
  twelve[10].type = kText;
  FakeAviPlatform avi;
  avi.AddFile(kClipA, twelve);
  ClipProbe probe(avi);
  EXPECT_EQ(probe.OpenClip(kClipA), 0);
  Log expected{std::string("open ") + kClipA};
  // Runs to 10 inclusive: the eleventh stream is fetched, then dropped at once, and index 11 is
  // not asked for.
  for (int i = 0; i <= 10; ++i) expected.push_back("stream " + std::to_string(i));
  expected.push_back("release stream 10");
  EXPECT_EQ(avi.log(), expected);

  avi.clear_log();
  probe.ReleaseClip();
  expected.clear();
  // Only indexes 0 to 9 are left to release, as stream 10 went during the open.
  for (int i = 0; i < 10; ++i) expected.push_back("release stream " + std::to_string(i));
  expected.push_back(std::string("release file ") + kClipA);
  EXPECT_EQ(avi.log(), expected);

  // The tenth stream, index 9, is still examined.
  twelve[9] = FakeStream{kText, 7};
  avi.AddFile(kClipB, twelve);
  // Index 10 is still a text stream of length 1 here, so 7 also shows that it does not overwrite
  // the count of index 9.
  EXPECT_EQ(probe.OpenClip(kClipB), 7);
  probe.ReleaseClip();
}

// Each text stream overwrites the count of the one before; lengths are neither added nor compared.
// So 8 then 5 gives 5, an empty last stream gives 0, and -1 is passed on to the caller as it is.
TEST(ClipProbeTest, TheTextStreamOfTheHighestIndexWins) {
  const struct {
    const char* name;
    std::vector<FakeStream> streams;
    int count;
  } kCases[] = {
      {"5 then 8", {{kText, 5}, {kVideo, 2}, {kText, 8}}, 8},
      {"8 then 5", {{kText, 8}, {kText, 5}, {kAudio, 2}}, 5},
      {"an empty text stream last", {{kText, 8}, {kText, 0}}, 0},
      {"a length the library cannot tell", {{kVideo, 3}, {kText, -1}}, -1},
      {"no text stream", {{kVideo, 3}, {kAudio, 3}}, 0},
  };
  for (const auto& c : kCases) {
    FakeAviPlatform avi;
    avi.AddFile(kClipA, c.streams);
    ClipProbe probe(avi);
    EXPECT_EQ(probe.OpenClip(kClipA), c.count) << c.name;
    probe.ReleaseClip();
  }
}

// --- Real AVI files, through the platform of this build.

class ClipProbeFileTest : public ::testing::Test {
 protected:
  ClipProbeFileTest() : probe_(Platform::Default()) {}

  // Creates the file and returns its Windows-style path, the form in which OpenClip gets it.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    dir_.WriteFile(name, bytes);
    return dir_.WinPath(name);
  }

  // Declared before the probe and therefore destroyed after it, so a clip still held is let go
  // while the folder object exists.
  TempDir dir_;
  ClipProbe probe_;
};

// The two numbers of AddStream are the length stated in the stream's header and the number of
// samples really written; here they agree.
std::vector<uint8_t> VideoAudio() {
  return AviWriter().AddStream("vids", 3, 3).AddStream("auds", 3, 3).Build();
}

std::vector<uint8_t> VideoAudioText(uint32_t text_samples) {
  return AviWriter()
      .AddStream("vids", 3, 3)
      .AddStream("auds", 3, 3)
      .AddStream("txts", text_samples, static_cast<int>(text_samples))
      .Build();
}

// One row of the file table: the bytes to write, the name to write them under and what OpenClip
// should make of them.
struct ClipCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* file_name;
  int count;
  bool opens;  // the clip time then comes from this file's name
};

// Where header and content disagree, the samples present decide: a header of 2 with 7 indexed
// gives 7, and 2 with 4 written and no index gives 4. The name matters as well as the bytes, since
// the same clip opens as .AVI but not as .wav.
TEST_F(ClipProbeFileTest, CountsTheTextSamplesOfClipFiles) {
  std::vector<uint8_t> clip = VideoAudioText(1);
  std::string text = "Event20150302143005250.avi\r\n";

  const ClipCase kCases[] = {
      {"video, audio and one text sample", clip, "Event20150302143005250.avi", 1, true},
      {"video and audio", VideoAudio(), "Event20150302143006250.avi", 0, true},
      {"text streams of 5 and 8 samples",
       AviWriter().AddStream("vids", 3, 3).AddStream("txts", 5, 5).AddStream("txts", 8, 8).Build(),
       "QzDST20150302143007250.avi", 8, true},
      {"text header says 2, index holds 7",
       AviWriter().AddStream("vids", 3, 3).AddStream("txts", 2, 7).Build(),
       "Event20150302143008250.avi", 7, true},
      {"no index",
       AviWriter().AddStream("vids", 3, 3).AddStream("txts", 3, 3).WithIndex(false).Build(),
       "Event20150302143009250.avi", 3, true},
      {"no index and no index flag",
       AviWriter()
           .AddStream("vids", 3, 3)
           .AddStream("txts", 2, 4)
           .WithIndex(false)
           .WithIndexFlag(false)
           .Build(),
       "Event20150302143010250.avi", 4, true},
      {"a 300-sample text stream", VideoAudioText(300), "Event20150302143011250.avi", 300, true},
      {"no streams", AviWriter().Build(), "Event20150302143012250.avi", 0, true},
      {"cut inside the header list", std::vector<uint8_t>(clip.begin(), clip.begin() + 150),
       "Event20150302143013250.avi", 0, false},
      {"a text file", std::vector<uint8_t>(text.begin(), text.end()), "Event20150302143014250.avi",
       0, false},
      {"an empty file", {}, "Event20150302143015250.avi", 0, false},
      {"a clip named .wav", clip, "Event20150302143016250.wav", 0, false},
      {"a clip in capitals", clip, "EVENT20150302143017250.AVI", 1, true},
  };
  for (const ClipCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a clip opened before it, whose time a file that
    // cannot be opened leaves in place.
    ClipProbe probe(Platform::Default());
    // The year 2001 occurs in no row's file name, so a time left over from this clip cannot be
    // mistaken for the row's own.
    ASSERT_EQ(probe.OpenClip(Write("Event20010101000000000.avi", clip)), 1);
    probe.ReleaseClip();

    std::string path = Write(c.file_name, c.bytes);
    EXPECT_EQ(probe.OpenClip(path), c.count);
    // The expected time comes from the parser itself, so this checks which file name was used and
    // not how names are read.
    std::string expected_time = c.opens ? StampOf(ParseClipTime(path)) : "20010101000000000";
    EXPECT_EQ(StampOf(probe.GetClipTime()), expected_time);
    probe.ReleaseClip();
  }
}

// The count starts afresh with each open, whether the clip before was released or is replaced
// while still held.
TEST_F(ClipProbeFileTest, AClipWithoutTextAfterOneWithTextCountsNothing) {
  EXPECT_EQ(probe_.OpenClip(Write("Event20150302143005250.avi", VideoAudioText(300))), 300);
  probe_.ReleaseClip();
  EXPECT_EQ(probe_.OpenClip(Write("Event20150302143006250.avi", VideoAudio())), 0);
  probe_.ReleaseClip();
  // Also without the release in between.
  EXPECT_EQ(probe_.OpenClip(Write("Event20150302143007250.avi", VideoAudioText(300))), 300);
  EXPECT_EQ(probe_.OpenClip(Write("Event20150302143008250.avi", VideoAudio())), 0);
  probe_.ReleaseClip();
}

// A missing file, a missing folder and an empty path all answer 0 and leave the time as it was,
// even after the earlier clip has been released.
TEST_F(ClipProbeFileTest, AMissingFileKeepsTheClipTimeOfTheClipBefore) {
  ASSERT_EQ(probe_.OpenClip(Write("Event20150302143005250.avi", VideoAudioText(1))), 1);
  probe_.ReleaseClip();
  EXPECT_EQ(probe_.OpenClip(dir_.WinPath("Event20991231235959000.avi")), 0);
  EXPECT_EQ(StampOf(probe_.GetClipTime()), "20150302143005000");
  probe_.ReleaseClip();
  EXPECT_EQ(probe_.OpenClip(dir_.WinPath("no such folder\\Event20991231235959000.avi")), 0);
  EXPECT_EQ(probe_.OpenClip(""), 0);
  EXPECT_EQ(StampOf(probe_.GetClipTime()), "20150302143005000");
  probe_.ReleaseClip();
}

// The time is taken from the name alone, as the same bytes are written three times. Digits after
// either prefix are read, with 999 milliseconds cut to 000 and not rounded up. An unknown name
// still opens and counts its 1 sample, but it empties the time, unlike a failed open, which keeps
// the old one.
TEST_F(ClipProbeFileTest, TheClipTimeFollowsTheFileName) {
  std::vector<uint8_t> clip = VideoAudioText(1);
  ASSERT_EQ(probe_.OpenClip(Write("Event20150302143005250.avi", clip)), 1);
  EXPECT_EQ(StampOf(probe_.GetClipTime()), "20150302143005000");
  probe_.ReleaseClip();
  ASSERT_EQ(probe_.OpenClip(Write("QzDST20161231235959999.avi", clip)), 1);
  EXPECT_EQ(StampOf(probe_.GetClipTime()), "20161231235959000");
  probe_.ReleaseClip();
  // A name of neither pattern gives no time at all.
  ASSERT_EQ(probe_.OpenClip(Write("clip.avi", clip)), 1);
  EXPECT_EQ(StampOf(probe_.GetClipTime()), kEmptyTimeStamp);
  probe_.ReleaseClip();
}

// A released clip file is closed: it can be removed and written anew.
TEST_F(ClipProbeFileTest, ReleasedClipFilesAreClosed) {
  // The same name is used again with 1, 2 and then 3 text samples, so a file still held or read
  // from an earlier round would give the wrong count.
  for (int round = 0; round < 3; ++round) {
    std::string path = Write("Event20150302143005250.avi", VideoAudioText(round + 1));
    ASSERT_EQ(probe_.OpenClip(path), round + 1);
    probe_.ReleaseClip();
    dir_.Remove("Event20150302143005250.avi");
    EXPECT_FALSE(dir_.Exists("Event20150302143005250.avi"));
  }
}

// Wine's AVI library cannot open a file of more than eight streams at all;
// a library that can finds the text stream at index 10, beyond the ten
// streams examined. The answer is 0 either way.
TEST_F(ClipProbeFileTest, IgnoresATextStreamBeyondTenStreams_WineOpensAtMostEightStreams) {
  AviWriter writer;
  // Stream 10 has one sample, so counting it would give 1.
  for (int n = 0; n < 12; ++n) writer.AddStream(n == 10 ? "txts" : "auds", 1, 1);
  EXPECT_EQ(probe_.OpenClip(Write("Event20150302143005250.avi", writer.Build())), 0);
  probe_.ReleaseClip();
}

}  // namespace
}  // namespace torvane::clips
