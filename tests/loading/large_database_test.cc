// Database files of 4 GiB and more, as sparse files. Their lengths do not
// fit the format's 32-bit lengths: the library writes nothing to them (no
// repair, no fresh header), and the loads deliver the records that lie
// wholly below 4 GiB and stop there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dbfile/db_file.h"
#include "dbfile/db_format.h"
#include "exports/camera_calls.h"
#include "slots/slot_registry.h"
#include "support/db_builder.h"
#include "support/library_fixture.h"
#include "support/sparse_file.h"

namespace torvane::testing {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t k4GiB = uint64_t{1} << 32;

constexpr char kA[] = "20240102030405123";
constexpr char kB[] = "20240102030406456";
constexpr char kC[] = "20240102030407789";
constexpr char kD[] = "20240102030408999";
constexpr char kCutA[] = "20240102030405100";
constexpr char kCutB[] = "20240102030406400";

// The 32 bytes of a header of one live record among `record_count`.
Bytes Header(int32_t record_count, uint32_t data_offset) {
  // DataOffset patched in: the builder would place records there.
  return DbBuilder()
      .WithRecordCount(record_count)
      .WithLiveCount(1)
      .WithLatestStamp(kA)
      .SetFixed32(dbfile::kHeaderDataOffsetOffset, data_offset)
      .Bytes();
}

// The pieces of `record` at `offset` that lie inside `length`.
void AddRecord(uint64_t length, uint64_t offset, const RecordFields& record,
               std::vector<FilePiece>* pieces) {
  if (offset >= length) return;
  Bytes bytes = DbBuilder::RecordBytes(record);
  if (offset + bytes.size() > length) bytes.resize(static_cast<size_t>(length - offset));
  pieces->push_back({offset, bytes});
}

struct LengthCase {
  const char* name;
  uint64_t length;
  uint32_t data_offset;
  Bytes header_after;  // empty: the header stays as it is
};

using LargeDatabaseTest = LibraryTest;

TEST_F(LargeDatabaseTest, AttachWritesNoHeaderToAFileOf4GiBOrMore) {
  // 4 GiB - 352 fits 32 bits, and its header behind the file is repaired as
  // usual. In the others the low 32 bits of the length would make the file
  // empty (4 GiB), or make whole records after DataOffset (4 GiB + 416 and
  // 6 GiB), and so a header rewritten over a file it does not describe.
  const uint64_t fits = k4GiB - 352;
  const LengthCase cases[] = {
      {"4 GiB - 352, whole records", fits, 224,
       Header(static_cast<int32_t>((fits - 224) / 352), 224)},
      {"4 GiB - 352, a partial record", fits, 64, {}},
      {"4 GiB", k4GiB, 64, {}},
      {"4 GiB + 416", k4GiB + 416, 64, {}},
      {"6 GiB", 6 * (k4GiB / 4), 288, {}},
  };
  const std::string path = dir().HostPath("Cam1.db");
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordFields clip;
    clip.stamp = kA;
    std::vector<FilePiece> pieces = {{0, Header(5, c.data_offset)}};
    AddRecord(c.length, c.data_offset, clip, &pieces);
    WriteSparseFile(path, c.length, pieces);
    {
      dbfile::DBFile db(test_platform(), state().read_only());
      EXPECT_NE(
          db.AttachDB(dir().WinPath("Cam1.db"), 1, dbfile::kVideoChannel, slots::kLocalLocation),
          dbfile::AttachResult::kNoLock);
    }
    EXPECT_EQ(ReadFileAt(path, 0, dbfile::kHeaderSize),
              c.header_after.empty() ? pieces[0].bytes : c.header_after);
    EXPECT_EQ(FileLength(path), c.length);
  }
}

TEST_F(LargeDatabaseTest, LoadsStopAtTheLastWholeRecordBelow4GiB) {
  // Records A and B end below 4 GiB (B 100 bytes before its last offset),
  // C straddles 4 GiB and D lies beyond it.
  const uint32_t data_offset = static_cast<uint32_t>(dbfile::kMaxFileLength) - 2 * 352 - 100;
  const uint64_t at_a = data_offset;
  const std::string rec = dir().WinPath("Rec");
  const char* const stamps[] = {kA, kB, kC, kD};
  for (const char* stamp : stamps) Write(std::string("Rec\\Event") + stamp + ".avi", Bytes{0});

  struct Expected {
    const char* name;
    uint64_t length;
    std::vector<std::string> full_names;
    std::vector<uint32_t> full_offsets;
    std::vector<std::string> refresh_names;
    std::vector<uint32_t> refresh_offsets;
  };
  const uint32_t a = data_offset;
  const uint32_t b = data_offset + 352;
  const Expected cases[] = {
      // Fits 32 bits: B is a partial last record, which only the full load
      // reads, as in any file.
      {"4 GiB - 352", k4GiB - 352, {kA, kB}, {a, b}, {kCutA}, {b}},
      {"4 GiB", k4GiB, {kA, kB}, {a, b}, {kCutA, kCutB}, {b, b + 352}},
      {"4 GiB + 416", k4GiB + 416, {kA, kB}, {a, b}, {kCutA, kCutB}, {b, b + 352}},
      {"6 GiB", 6 * (k4GiB / 4), {kA, kB}, {a, b}, {kCutA, kCutB}, {b, b + 352}},
  };
  const std::string path = dir().HostPath("Cam1.db");
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FilePiece> pieces = {{0, Header(2, data_offset)}};
    for (size_t i = 0; i < 4; ++i) {
      RecordFields clip;
      clip.stamp = stamps[i];
      clip.directory = rec;
      AddRecord(c.length, at_a + 352 * i, clip, &pieces);
    }
    WriteSparseFile(path, c.length, pieces);
    StartLibrary(test_platform());

    ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
    TableContents t = Contents(0, 0, kVideo);
    EXPECT_EQ(t.names, c.full_names) << "full load";
    EXPECT_EQ(t.offsets, c.full_offsets) << "full load";
    ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
    t = Contents(0, 0, kVideo);
    EXPECT_EQ(t.names, c.refresh_names) << "refresh load";
    EXPECT_EQ(t.offsets, c.refresh_offsets) << "refresh load";

    for (const FilePiece& piece : pieces) {
      EXPECT_EQ(ReadFileAt(path, piece.offset, piece.bytes.size()), piece.bytes)
          << "at " << piece.offset;
    }
    EXPECT_EQ(FileLength(path), c.length);
  }
}

}  // namespace
}  // namespace torvane::testing
