// DBFile::ReadRecordBlock: the records that SeekNextClip or ReadNextClip
// would read one call each, read a block at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbfile/db_file.h"
#include "support/database_test.h"
#include "support/fixed_bytes.h"

namespace torvane::dbfile {
namespace {

using torvane::testing::FixedBytes;
using torvane::testing::TopOfRangePlatform;

// `count` records whose bytes all differ, from `data_offset` on, and the
// first `partial` bytes of one more.
Bytes Database(int count, uint32_t data_offset, uint32_t partial) {
  DbBuilder builder;
  builder.WithDataOffset(data_offset);
  for (int i = 0; i < count; ++i) {
    RecordFields record;
    record.status = static_cast<uint8_t>(i % 3);
    record.stamp = std::to_string(20240000000000000 + i);
    record.directory = "D:\\Rec\\" + std::to_string(i);
    record.sub_index = static_cast<uint8_t>(i % 2);
    record.file_size = static_cast<uint32_t>(i) * 7919;
    builder.AppendRecord(record);
  }
  if (partial > 0) builder.AppendPartial(partial);
  return builder.Bytes();
}

// What the record at `offset` reads as: its bytes, zeros past the file's end.
Bytes RecordAt(const Bytes& file, uint32_t offset) {
  Bytes record(kRecordSize, 0);
  for (uint32_t i = 0; i < kRecordSize && offset + i < file.size(); ++i) {
    record[i] = file[offset + i];
  }
  return record;
}

class RecordBlockTest : public ::testing::Test {
 protected:
  DBFile& Open(const Bytes& bytes, Platform& platform) {
    db_ = WriteAndAttach(dir_, "Cam1.db", bytes, platform, kVideoChannel, location_);
    EXPECT_TRUE(db_->LockAndOpenDB());
    return *db_;
  }

  TempDir dir_;
  std::string location_ = UniqueName("record-block-");
  std::unique_ptr<DBFile> db_;
};

struct CoverCase {
  const char* name;
  int records;
  uint32_t data_offset;
  uint32_t partial;
};

const CoverCase kCoverCases[] = {
    {"NoRecord", 0, 32, 0},
    {"WholeRecords", 10, 32, 0},
    {"PartialOfOneByte", 10, 32, 1},
    {"PartialOfAllButOneByte", 10, 32, 351},
    {"OnlyAPartial", 0, 32, 100},
    {"RecordsFromOffset64", 7, 64, 20},
    {"HeaderShorterThanItsOffset", 3, 500, 0},
};

// Every mode and block size reads the records its reader reads, in order,
// each at its own offset, and then reports the end.
TEST_F(RecordBlockTest, BlocksCoverTheRecordsOfTheReader) {
  for (const CoverCase& c : kCoverCases) {
    const Bytes bytes = Database(c.records, c.data_offset, c.partial);
    for (ClipReader mode : {ClipReader::kSeek, ClipReader::kSequential}) {
      for (uint32_t capacity : {1u, 3u, 1000u}) {
        SCOPED_TRACE(std::string(c.name) + (mode == ClipReader::kSeek ? ", seek" : ", sequential") +
                     ", capacity " + std::to_string(capacity));
        DBFile& db = Open(bytes, Platform::Default());
        // The reader's records: up to the end for SeekNextClip, whole ones
        // for ReadNextClip.
        std::vector<uint32_t> offsets;
        for (uint32_t at = c.data_offset; at < bytes.size(); at += kRecordSize) {
          if (mode == ClipReader::kSequential && at + kRecordSize > bytes.size()) break;
          offsets.push_back(at);
        }
        std::vector<uint8_t> buffer(size_t{capacity} * kRecordSize, 0xEE);
        size_t next = 0;
        for (int calls = 0;; ++calls) {
          ASSERT_LT(calls, 100);
          uint32_t count = 99;
          uint32_t first = 0;
          const RecordBlock result =
              db.ReadRecordBlock(mode, &FixedBytes<kRecordSize>(buffer), capacity, &count, &first);
          if (result == RecordBlock::kEnd) {
            EXPECT_EQ(count, 0u);
            break;
          }
          ASSERT_EQ(result, RecordBlock::kRecords);
          ASSERT_GE(count, 1u);
          ASSERT_LE(count, capacity);
          ASSERT_LE(next + count, offsets.size());
          EXPECT_EQ(first, offsets[next]);
          for (uint32_t i = 0; i < count; ++i, ++next) {
            const Bytes got(buffer.begin() + i * kRecordSize,
                            buffer.begin() + (i + 1) * kRecordSize);
            EXPECT_EQ(got, RecordAt(bytes, offsets[next])) << "record at " << offsets[next];
          }
        }
        EXPECT_EQ(next, offsets.size());
        db.CloseDB();
      }
    }
  }
}

// A failed read leaves the read position where it was, so nothing is
// skipped: the pass ends there. Both modes read at the read position in one
// positioned read, with no seek.
TEST_F(RecordBlockTest, FailureLeavesTheReadPosition) {
  const Bytes bytes = Database(6, 32, 0);
  for (ClipReader mode : {ClipReader::kSeek, ClipReader::kSequential}) {
    SCOPED_TRACE(mode == ClipReader::kSeek ? "seek" : "sequential");
    FaultyPlatform faulty(Platform::Default());
    DBFile& db = Open(bytes, faulty);
    std::vector<uint8_t> buffer(4 * kRecordSize);
    uint32_t count = 0;
    uint32_t first = 0;
    ASSERT_EQ(db.ReadRecordBlock(mode, &FixedBytes<kRecordSize>(buffer), 4, &count, &first),
              RecordBlock::kRecords);
    const uint32_t position = db.read_position();
    EXPECT_EQ(position, 32 + 4 * kRecordSize);
    const int seeks = faulty.calls(FileOp::kSeek);
    faulty.FailFileOp(FileOp::kReadAt, 1, Status::kIoError);
    EXPECT_EQ(db.ReadRecordBlock(mode, &FixedBytes<kRecordSize>(buffer), 4, &count, &first),
              RecordBlock::kFileError);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(db.read_position(), position);
    EXPECT_EQ(faulty.calls(FileOp::kSeek), seeks);
    db.CloseDB();
    EXPECT_EQ(faulty.held_levels(), 0);
  }
}

// A block that cannot be read whole ends the pass and says where and why:
// a read that fails part way, and a file that ends before the length
// measured at the open (what a short read of it delivered is not taken for
// records, nor the rest for zeros).
TEST_F(RecordBlockTest, ACutBlockSaysWhereAndWhy) {
  const Bytes bytes = Database(6, 32, 0);
  const uint32_t cut = 32 + 3 * kRecordSize + 100;
  for (Status status : {Status::kIoError, Status::kOk}) {
    for (ClipReader mode : {ClipReader::kSeek, ClipReader::kSequential}) {
      SCOPED_TRACE(std::string(mode == ClipReader::kSeek ? "seek" : "sequential") +
                   (status == Status::kOk ? ", early end" : ", read error"));
      FaultyPlatform faulty(Platform::Default());
      DBFile& db = Open(bytes, faulty);
      faulty.CutReadsAt(cut, status);
      std::vector<uint8_t> buffer(8 * kRecordSize);
      uint32_t count = 0;
      uint32_t first = 0;
      EXPECT_EQ(db.ReadRecordBlock(mode, &FixedBytes<kRecordSize>(buffer), 8, &count, &first),
                RecordBlock::kFileError);
      EXPECT_EQ(count, 0u);
      EXPECT_EQ(db.read_position(), 32u);
      EXPECT_EQ(db.read_failure().early_end, status == Status::kOk);
      EXPECT_EQ(db.read_failure().status, status);
      EXPECT_EQ(db.read_failure().offset, cut);
      EXPECT_EQ(db.read_failure().records, 3u);
      db.CloseDB();
    }
  }
}

// A file of 4 GiB - 1 bytes whose records start 511 bytes before its end,
// the bytes past the header all 0x11: the position stops at the top
// instead of wrapping to the start.
TopOfRangePlatform TopOfRange() {
  return TopOfRangePlatform(
      DbBuilder().SetFixed32(kHeaderDataOffsetOffset, TopOfRangePlatform::kDataOffset).Bytes(), {},
      0x11, 0);
}

TEST(RecordBlockTopOfRangeTest, PositionStopsAtTheTop) {
  for (ClipReader mode : {ClipReader::kSeek, ClipReader::kSequential}) {
    SCOPED_TRACE(mode == ClipReader::kSeek ? "seek" : "sequential");
    TopOfRangePlatform top = TopOfRange();
    DBFile db(top, kWritesAllowed);
    db.AttachDB("\\top\\Cam1.db", 1, kVideoChannel, UniqueName("record-block-top-"));
    ASSERT_TRUE(db.LockAndOpenDB());
    top.read_sizes().clear();
    std::vector<uint8_t> buffer(8 * kRecordSize);
    uint32_t count = 0;
    uint32_t first = 0;
    ASSERT_EQ(db.ReadRecordBlock(mode, &FixedBytes<kRecordSize>(buffer), 8, &count, &first),
              RecordBlock::kRecords);
    EXPECT_EQ(first, TopOfRangePlatform::kDataOffset);
    // One whole record and, for the seek mode, the 159 bytes after it.
    EXPECT_EQ(count, mode == ClipReader::kSeek ? 2u : 1u);
    ASSERT_EQ(top.read_sizes().size(), 1u);
    EXPECT_EQ(top.read_sizes()[0], mode == ClipReader::kSeek ? 511u : kRecordSize);
    if (mode == ClipReader::kSeek) {
      EXPECT_EQ(buffer[kRecordSize + 158], 0x11);
      EXPECT_EQ(buffer[kRecordSize + 159], 0);  // past the end: zero
      EXPECT_EQ(db.read_position(), 0xFFFFFFFFu);
    } else {
      EXPECT_EQ(db.read_position(), TopOfRangePlatform::kDataOffset + kRecordSize);
    }
    EXPECT_EQ(db.ReadRecordBlock(mode, &FixedBytes<kRecordSize>(buffer), 8, &count, &first),
              RecordBlock::kEnd);
    db.CloseDB();
  }
}

}  // namespace
}  // namespace torvane::dbfile
