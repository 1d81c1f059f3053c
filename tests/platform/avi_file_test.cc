// The AVI file library through the platform of this build: the POSIX reader
// of RIFF headers natively, the system's library on Windows. Both must give
// the same answers for the same files.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/avi_writer.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace torvane::platform {
namespace {

using testing::AviLayout;
using testing::AviWriter;
using testing::TempDir;

constexpr uint32_t kVideo = 0x73646976;  // "vids"
constexpr uint32_t kAudio = 0x73647561;  // "auds"
constexpr uint32_t kText = 0x73747874;   // "txts"

// A clip as the recorder writes it: video, audio and a text stream.
AviWriter Clip() {
  return AviWriter().AddStream("vids", 3, 3).AddStream("auds", 3, 3).AddStream("txts", 3, 3);
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

class AviFileTest : public ::testing::Test {
 protected:
  // Writes `bytes` as `name` and opens it.
  Status Open(const std::string& name, const std::vector<uint8_t>& bytes,
              std::unique_ptr<AviFile>* file) {
    dir_.WriteFile(name, bytes);
    return Platform::Default().OpenAviFile(dir_.WinPath(name), file);
  }

  // The types of every stream, in order, of a file that opens.
  std::vector<uint32_t> Types(AviFile& file) {
    std::vector<uint32_t> types;
    for (int index = 0;; ++index) {
      std::unique_ptr<AviStream> stream;
      if (file.OpenStream(index, &stream) != Status::kOk) {
        EXPECT_EQ(stream, nullptr);
        break;
      }
      types.push_back(stream->Type());
    }
    return types;
  }

  // Length of stream `index` of a file that must open; -2 when it does not.
  int32_t StreamLength(const std::vector<uint8_t>& bytes, int index) {
    std::unique_ptr<AviFile> file;
    if (Open("length.avi", bytes, &file) != Status::kOk) return -2;
    std::unique_ptr<AviStream> stream;
    if (file->OpenStream(index, &stream) != Status::kOk) return -2;
    return stream->Length();
  }

  TempDir dir_;
};

TEST_F(AviFileTest, EnumeratesStreamsInFileOrder) {
  std::unique_ptr<AviFile> file;
  ASSERT_EQ(Open("clip.avi",
                 AviWriter()
                     .AddStream("txts", 1, 1)
                     .AddStream("vids", 2, 2)
                     .AddStream("auds", 2, 2)
                     .AddStream("txts", 4, 4)
                     .Build(),
                 &file),
            Status::kOk);
  EXPECT_EQ(Types(*file), (std::vector<uint32_t>{kText, kVideo, kAudio, kText}));

  std::unique_ptr<AviStream> stream;
  EXPECT_NE(file->OpenStream(4, &stream), Status::kOk);
  EXPECT_EQ(stream, nullptr);
  EXPECT_NE(file->OpenStream(-1, &stream), Status::kOk);
  EXPECT_EQ(stream, nullptr);
}

TEST_F(AviFileTest, StreamsOutliveTheirFile) {
  std::unique_ptr<AviFile> file;
  ASSERT_EQ(Open("clip.avi", Clip().Build(), &file), Status::kOk);
  std::unique_ptr<AviStream> text;
  ASSERT_EQ(file->OpenStream(2, &text), Status::kOk);
  file.reset();
  EXPECT_EQ(text->Type(), kText);
  EXPECT_EQ(text->Length(), 3);
}

TEST_F(AviFileTest, AFileWithoutStreamsOpens) {
  std::unique_ptr<AviFile> file;
  ASSERT_EQ(Open("empty.avi", AviWriter().Build(), &file), Status::kOk);
  EXPECT_TRUE(Types(*file).empty());
}

struct OpenCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* file_name;
  bool opens;
};

TEST_F(AviFileTest, OpensWhatTheAviLibraryOpens) {
  AviLayout layout;
  const std::vector<uint8_t> clip = Clip().Build(&layout);
  AviLayout unflagged_layout;
  const std::vector<uint8_t> unflagged = Clip().WithIndexFlag(false).Build(&unflagged_layout);
  std::vector<uint8_t> wave = clip;
  wave[8] = 'W', wave[9] = 'A', wave[10] = 'V', wave[11] = 'E';

  const OpenCase kCases[] = {
      {"a clip", clip, "a.avi", true},
      {"an empty file", {}, "a.avi", false},
      {"a text file", Bytes("Event20150302143005250\r\nnot a clip\r\n"), "a.avi", false},
      {"a RIFF WAVE file", wave, "a.avi", false},
      {"RIFF only", Cut(clip, 12), "a.avi", false},
      {"cut inside the main header", Cut(clip, 40), "a.avi", false},
      {"cut inside the first stream list", Cut(clip, layout.first_strl + 30), "a.avi", false},
      {"cut at the end of the header list", Cut(clip, layout.hdrl_end), "a.avi", false},
      {"cut one byte short of the header list", Cut(clip, layout.hdrl_end - 1), "a.avi", false},
      {"cut inside movi", Cut(clip, layout.first_chunk + 10), "a.avi", true},
      {"cut inside movi, no index flag", Cut(unflagged, unflagged_layout.first_chunk + 10), "a.avi",
       true},
      {"cut inside idx1", Cut(clip, layout.idx1_begin + 30), "a.avi", true},
      {"no movi", Clip().WithoutMovi().Build(), "a.avi", false},
      {"no index", Clip().WithIndex(false).Build(), "a.avi", true},
      {"main header of 52 bytes", Clip().WithMainHeaderSize(52).Build(), "a.avi", false},
      {"main header of 64 bytes", Clip().WithMainHeaderSize(64).Build(), "a.avi", false},
      {"stream headers of 48 bytes", Clip().WithStreamHeaderSize(48).Build(), "a.avi", true},
      {"four streams announced, three there", Clip().WithAnnouncedStreams(4).Build(), "a.avi",
       false},
      {"two streams announced, three there",
       Clip().WithAnnouncedStreams(2).WithIndex(false).Build(), "a.avi", true},
      {"junk after the headers and in movi",
       Clip().WithJunkAfterHeaders(13).WithJunkInMovi(13).Build(), "a.avi", true},
      {"eight streams",
       AviWriter()
           .AddStream("vids", 1, 1)
           .AddStream("auds", 2, 2)
           .AddStream("auds", 3, 3)
           .AddStream("auds", 4, 4)
           .AddStream("auds", 5, 5)
           .AddStream("auds", 6, 6)
           .AddStream("auds", 7, 7)
           .AddStream("txts", 8, 8)
           .Build(),
       "a.avi", true},
      // The AVI library chooses its file handler by the name's extension.
      {"named .AVI", clip, "b.AVI", true},
      {"named .txt", clip, "c.txt", true},
      {"named .avix", clip, "d.avix", true},
      {"named without extension", clip, "e", true},
      {"named .wav", clip, "f.wav", false},
      {"named .WAV", clip, "g.WAV", false},
      {"named .wave", clip, "h.wave", false},
      {"named .au", clip, "i.au", false},
      {"in a folder named .wav", clip, "j.wav\\k.avi", true},
      {"without extension in a folder named .wav", clip, "l.wav\\m", false},
  };
  for (const OpenCase& c : kCases) {
    std::unique_ptr<AviFile> file;
    Status status = Open(c.file_name, c.bytes, &file);
    if (c.opens) {
      EXPECT_EQ(status, Status::kOk) << c.name;
      EXPECT_NE(file, nullptr) << c.name;
    } else {
      EXPECT_NE(status, Status::kOk) << c.name;
      EXPECT_EQ(file, nullptr) << c.name;
    }
  }
}

TEST_F(AviFileTest, DoesNotOpenWhatIsNotThere) {
  dir_.MakeDir("folder.avi");
  const std::string kPaths[] = {dir_.WinPath("missing.avi"), dir_.WinPath("folder.avi"),
                                dir_.WinPath("no folder\\a.avi"), ""};
  for (const std::string& path : kPaths) {
    std::unique_ptr<AviFile> file;
    EXPECT_NE(Platform::Default().OpenAviFile(path, &file), Status::kOk) << path;
    EXPECT_EQ(file, nullptr) << path;
  }
}

// A file cut anywhere before its movi list does not open; cut anywhere
// after the movi list's header, it does. (Cut inside the list's type, Wine
// takes the list for movi and opens the file.)
TEST_F(AviFileTest, OpensEveryCutThatKeepsTheHeadersAndTheMoviList) {
  AviLayout layout;
  std::vector<uint8_t> clip = Clip().Build(&layout);
  for (size_t size = 0; size <= clip.size(); ++size) {
    std::unique_ptr<AviFile> file;
    Status status = Open("cut.avi", Cut(clip, size), &file);
    if (size < layout.movi_begin + 8) {
      EXPECT_NE(status, Status::kOk) << "cut at " << size;
    } else if (size < layout.movi_begin + 12) {
#ifndef _WIN32
      EXPECT_NE(status, Status::kOk) << "cut at " << size;
#endif
    } else {
      ASSERT_EQ(status, Status::kOk) << "cut at " << size;
      EXPECT_EQ(Types(*file), (std::vector<uint32_t>{kVideo, kAudio, kText})) << size;
    }
  }
}

struct LengthCase {
  const char* name;
  AviWriter writer;
  int32_t length;  // of the text stream, stream 1
};

// The length of a stream: its header's length, raised to its number of
// index entries when the main header announces the index; without that
// flag, or with an index cut short, raised to the number of its chunks in
// movi (and of its entries in a whole index).
TEST_F(AviFileTest, TellsStreamLengthsAsTheAviLibraryDoes) {
  auto text = [](uint32_t length, int chunks) {
    return AviWriter().AddStream("vids", 1, 1).AddStream("txts", length, chunks);
  };
  const LengthCase kCases[] = {
      {"as many entries as the header says", text(4, 4), 4},
      {"more in the header than in the index", text(5, 3), 5},
      {"more in the index than in the header", text(2, 7), 7},
      {"no length in the header", text(0, 4), 4},
      {"no chunks", text(9, 0), 9},
      {"repeated entries", text(3, 3).WithIndexEntries(6), 6},
      {"fewer entries than chunks", text(6, 6).WithIndexEntries(2), 6},
      {"fewer entries than chunks, unflagged", text(6, 6).WithIndexEntries(2).WithIndexFlag(false),
       6},
      {"the index counts when flagged", text(1, 6).WithIndexEntries(2), 2},
      {"the chunks count when unflagged", text(1, 6).WithIndexEntries(2).WithIndexFlag(false), 6},
      {"more entries than chunks, unflagged", text(1, 3).WithIndexEntries(6).WithIndexFlag(false),
       6},
      {"an index without text entries", text(1, 3).WithIndexEntries(0), 1},
      {"flagged, no index", text(2, 4).WithIndex(false), 2},
      {"unflagged, no index", text(2, 4).WithIndex(false).WithIndexFlag(false), 4},
      {"unflagged, no index, longer header", text(9, 4).WithIndex(false).WithIndexFlag(false), 9},
      {"odd chunks padded, junk after the headers",
       text(1, 5).WithIndex(false).WithIndexFlag(false).WithJunkAfterHeaders(7), 5},
  };
  for (const LengthCase& c : kCases) {
    EXPECT_EQ(StreamLength(c.writer.Build(), 1), c.length) << c.name;
  }
}

TEST_F(AviFileTest, CountsChunksOfAFileCutShort) {
  // Every stream header says 1; the text stream has two whole chunks before
  // the cut, the second of them cut off in the middle.
  AviLayout layout;
  auto writer = [] {
    return AviWriter().AddStream("vids", 1, 3).AddStream("txts", 1, 3).WithIndex(false);
  };
  std::vector<uint8_t> flagged = writer().Build(&layout);
  // Chunks alternate: video (24 bytes), text (12 bytes with its pad byte).
  size_t cut = layout.first_chunk + 24 + 12 + 24 + 10;
  EXPECT_EQ(StreamLength(Cut(flagged, cut), 1), 1);
  EXPECT_EQ(StreamLength(Cut(writer().WithIndexFlag(false).Build(), cut), 1), 2);

  // An index cut short is not trusted: the chunks are counted instead.
  std::vector<uint8_t> indexed =
      AviWriter().AddStream("vids", 1, 3).AddStream("txts", 1, 3).Build(&layout);
  EXPECT_EQ(StreamLength(Cut(indexed, layout.idx1_begin + 8 + 16 * 2), 1), 3);
}

// Wine refuses a file whose movi list it must walk (no index flag, or an
// index cut short) when that list holds a chunk of no stream, such as JUNK.
// The POSIX reader skips such chunks; on the Windows build either answer
// passes.
TEST_F(AviFileTest, CountsChunksAroundJunkInMovi_WineRefusesJunkWhenItWalksMovi) {
  std::vector<uint8_t> unflagged = AviWriter()
                                       .AddStream("vids", 1, 1)
                                       .AddStream("txts", 1, 5)
                                       .WithIndexFlag(false)
                                       .WithJunkInMovi(7)
                                       .Build();
  int32_t length = StreamLength(unflagged, 1);
#ifdef _WIN32
  if (length == -2) return;
#endif
  EXPECT_EQ(length, 5);
}

TEST_F(AviFileTest, ReadsTheTextStreamOfAnEightStreamFile) {
  AviWriter writer;
  writer.AddStream("vids", 1, 1);
  for (int n = 1; n < 7; ++n) writer.AddStream("auds", static_cast<uint32_t>(n + 1), n + 1);
  writer.AddStream("txts", 8, 8);
  EXPECT_EQ(StreamLength(writer.Build(), 7), 8);
}

// Wine's AVI library refuses files of more than eight streams; Windows'
// enumerates them, and so does the POSIX reader. On the Windows build either
// answer passes, as long as a file that opens shows all twelve.
TEST_F(AviFileTest, OpensTwelveStreams_WineOpensAtMostEightStreams) {
  AviWriter writer;
  for (int n = 0; n < 12; ++n) writer.AddStream(n == 10 ? "txts" : "auds", 1, 1);
  std::unique_ptr<AviFile> file;
  Status status = Open("twelve.avi", writer.Build(), &file);
#ifdef _WIN32
  if (status != Status::kOk) {
    EXPECT_EQ(file, nullptr);
    return;
  }
#endif
  ASSERT_EQ(status, Status::kOk);
  std::vector<uint32_t> types = Types(*file);
  ASSERT_EQ(types.size(), 12u);
  EXPECT_EQ(types[10], kText);
  std::unique_ptr<AviStream> stream;
  ASSERT_EQ(file->OpenStream(10, &stream), Status::kOk);
  EXPECT_EQ(stream->Length(), 1);
}

#ifndef _WIN32
// POSIX only: Wine opens a file whose stream headers stop before the stream
// length and reports lengths read from beyond the header.
TEST_F(AviFileTest, PosixRefusesStreamHeadersThatStopBeforeTheLength) {
  std::unique_ptr<AviFile> file;
  EXPECT_NE(Open("a.avi", Clip().WithStreamHeaderSize(32).Build(), &file), Status::kOk);
  EXPECT_NE(Open("b.avi", Clip().WithStreamHeaderSize(35).Build(), &file), Status::kOk);
  ASSERT_EQ(Open("c.avi", Clip().WithStreamHeaderSize(36).Build(), &file), Status::kOk);
  std::unique_ptr<AviStream> text;
  ASSERT_EQ(file->OpenStream(2, &text), Status::kOk);
  EXPECT_EQ(text->Length(), 3);
}

// POSIX only: a FIFO or a device under a clip's name is refused without
// waiting for a writer.
TEST_F(AviFileTest, PosixRefusesWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo(dir_.HostPath("fifo.avi").c_str(), 0600), 0);
  std::unique_ptr<AviFile> file;
  EXPECT_NE(Platform::Default().OpenAviFile(dir_.WinPath("fifo.avi"), &file), Status::kOk);
  EXPECT_EQ(file, nullptr);
  EXPECT_NE(Platform::Default().OpenAviFile("\\dev\\null", &file), Status::kOk);
  EXPECT_EQ(file, nullptr);
}
#endif

}  // namespace
}  // namespace torvane::platform
