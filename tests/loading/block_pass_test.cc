// The read pass of the loads reads the file in blocks, but its entries are
// exactly those of a loop over the clip readers with the duplicate rule:
// the same records, names, kinds, offsets and paths, in the same order.
// Checked against that loop, written out here, on databases that mix every
// kind of record, across several blocks, and for a read that fails in the
// middle of the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "dbfile/db_file.h"
#include "dbfile/db_format.h"
#include "loading/read_pass.h"
#include "support/database_test.h"

namespace torvane::loading {
namespace {

using dbfile::ClipReader;
using dbfile::DBFile;
using dbfile::kRecordSize;

struct Entry {
  std::string name;
  uint8_t kind;
  std::string start;
  std::string end;
  uint32_t offset;
  std::string path;

  bool operator==(const Entry& other) const {
    return name == other.name && kind == other.kind && start == other.start && end == other.end &&
           offset == other.offset && path == other.path;
  }
};

void PrintTo(const Entry& entry, std::ostream* out) {
  *out << "{" << entry.name << ", " << int{entry.kind} << ", " << entry.start << ", " << entry.end
       << ", @" << entry.offset << ", " << entry.path << "}";
}

// Six tables of the test's own.
struct Tables {
  CStringArray names;
  CByteArray kinds;
  CStringArray starts;
  CStringArray ends;
  CDWordArray offsets;
  CStringArray paths;

  slots::SlotTables View() { return {&names, &kinds, &starts, &ends, &offsets, &paths}; }

  std::vector<Entry> Entries() const {
    std::vector<Entry> entries;
    EXPECT_EQ(names.GetSize(), kinds.GetSize());
    EXPECT_EQ(names.GetSize(), starts.GetSize());
    EXPECT_EQ(names.GetSize(), ends.GetSize());
    EXPECT_EQ(names.GetSize(), offsets.GetSize());
    EXPECT_EQ(names.GetSize(), paths.GetSize());
    for (int32_t i = 0; i < names.GetSize(); ++i) {
      entries.push_back(
          Entry{names[i], kinds.GetAt(i), starts[i], ends[i], offsets.GetAt(i), paths[i]});
    }
    return entries;
  }
};

class BlockPassTest : public ::testing::Test {
 protected:
  // Writes the database and attaches a DBFile to it over `platform`.
  std::unique_ptr<DBFile> Attach(const Bytes& bytes, bool audio, Platform& platform) {
    return WriteAndAttach(dir_, audio ? "Aud1.db" : "Cam1.db", bytes, platform,
                          audio ? 1 : dbfile::kVideoChannel, location_);
  }

  // What a loop over the reader delivers, one call per clip, with the
  // duplicate rule of the loads: a clip whose stamp equals that of the clip
  // delivered just before it is dropped. Stops after `records` records
  // when given (a pass whose later read failed).
  std::vector<Entry> ReaderLoop(const Bytes& bytes, bool audio, ClipReader reader, int sub_index,
                                uint32_t records_read = UINT32_MAX) {
    std::unique_ptr<DBFile> db = Attach(bytes, audio, Platform::Default());
    EXPECT_TRUE(db->LockAndOpenDB());
    const uint32_t stop = db->read_position() + uint64_t{records_read} * kRecordSize > UINT32_MAX
                              ? UINT32_MAX
                              : db->read_position() + records_read * kRecordSize;
    std::vector<Entry> entries;
    std::string previous;
    std::string stamp;
    std::string path;
    uint32_t offset = 0;
    uint8_t status = 0;
    for (;;) {
      if (db->read_position() >= stop) break;
      const dbfile::NextClip next =
          reader == ClipReader::kSeek
              ? db->SeekNextClip(&stamp, &path, &offset, &status, sub_index)
              : db->ReadNextClip(&stamp, &path, &offset, &status, sub_index);
      if (next != dbfile::NextClip::kFound) break;
      // A clip found beyond the stop lies in a block that was not read.
      const uint32_t record_start = reader == ClipReader::kSeek ? offset : offset - kRecordSize;
      if (record_start >= stop) break;
      if (stamp != previous) entries.push_back(Entry{stamp, status, stamp, stamp, offset, path});
      previous = stamp;
    }
    db->CloseDB();
    return entries;
  }

  // What the block pass appends to empty tables.
  std::vector<Entry> BlockPass(const Bytes& bytes, bool audio, ClipReader reader, int sub_index,
                               Platform& platform, PassEnd* end) {
    std::unique_ptr<DBFile> db = Attach(bytes, audio, platform);
    EXPECT_TRUE(db->LockAndOpenDB());
    Tables tables;
    *end = ReadClips(*db, tables.View(), sub_index, reader);
    db->CloseDB();
    tables.View().ShrinkToFit();
    EXPECT_EQ(tables.names.capacity, tables.names.GetSize());
    return tables.Entries();
  }

  TempDir dir_;
  std::string location_ = UniqueName("block-pass-");
};

// A database of `count` records drawn from every kind of content: live and
// empty places, statuses other than 1, three sub-indices, repeated stamps,
// stamps that differ only in their hundredths, empty and short stamps,
// stamps that fill their field, directories with and without trailing
// backslashes, an empty one and one that fills its field, every file type.
Bytes MixedDatabase(uint32_t seed, int count, uint32_t data_offset, uint32_t partial) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const std::string stamps[] = {
      "20240102030405123", "20240102030405150", "20240102030405100", "20240102030406999", "",
      "2024010203",        "202401020304051",   "2024010203040512"};
  const std::string directories[] = {"D:\\Rec",
                                     "D:\\Rec\\",
                                     "D:\\Rec\\\\\\",
                                     "",
                                     "\\\\srv\\x",
                                     std::string(260, 'd'),
                                     std::string(259, 'e') + "\\"};
  DbBuilder builder;
  builder.WithDataOffset(data_offset);
  std::string last = stamps[0];
  for (int i = 0; i < count; ++i) {
    RecordFields record;
    const int kind = pick(10);
    record.status = kind == 0 ? 0 : kind == 1 ? 2 : kind == 2 ? 255 : 1;
    const int sub = pick(6);
    record.sub_index = static_cast<uint8_t>(sub < 3 ? 0 : sub < 5 ? 1 : 5);
    // Runs of one stamp, so that the duplicate rule has work to do.
    if (pick(3) != 0) {
      last = pick(2) == 0 ? stamps[pick(8)] : "2024" + std::to_string(10000000000000 + i);
    }
    record.stamp = last.substr(0, 17);
    record.directory = directories[pick(7)];
    record.file_type = static_cast<uint8_t>(pick(3));
    record.file_size = static_cast<uint32_t>(random());
    builder.AppendRecord(record);
  }
  if (partial > 0) {
    RecordFields tail;
    tail.stamp = "20240102030499999";
    tail.directory = "D:\\Tail";
    builder.AppendPartial(partial, tail);
  }
  return builder.Bytes();
}

struct MixedCase {
  const char* name;
  int records;
  uint32_t data_offset;
  uint32_t partial;  // bytes of a partial record at the end
  bool audio;
};

// Block boundaries fall at multiples of kPassBlockRecords records.
const MixedCase kMixedCases[] = {
    {"Empty", 0, 32, 0, false},
    {"OneRecord", 1, 32, 0, false},
    {"LessThanABlock", 300, 32, 0, false},
    {"ExactlyOneBlock", static_cast<int>(kPassBlockRecords), 32, 0, false},
    {"OneBlockAndOneRecord", static_cast<int>(kPassBlockRecords) + 1, 32, 0, false},
    {"SeveralBlocks", 2 * static_cast<int>(kPassBlockRecords) + 57, 32, 0, false},
    {"PartialRecordAtTheEnd", static_cast<int>(kPassBlockRecords), 32, 200, false},
    {"PartialRecordOfOneByte", 20, 32, 1, false},
    {"RecordsFromOffset100", 900, 100, 351, false},
    {"HeaderOverlappedByRecords", 50, 8, 0, false},
    {"Audio", 1000, 32, 10, true},
};

class MixedDatabaseTest : public BlockPassTest,
                          public ::testing::WithParamInterface<std::tuple<MixedCase, ClipReader>> {
};

TEST_P(MixedDatabaseTest, EntriesEqualThoseOfTheReaderLoop) {
  const MixedCase& c = std::get<0>(GetParam());
  const ClipReader reader = std::get<1>(GetParam());
  const Bytes bytes = MixedDatabase(static_cast<uint32_t>(c.records) * 7 + c.partial, c.records,
                                    c.data_offset, c.partial);
  for (int sub_index : {0, 1, 5, 7}) {
    SCOPED_TRACE("sub-index " + std::to_string(sub_index));
    PassEnd end = PassEnd::kFileError;
    const std::vector<Entry> got =
        BlockPass(bytes, c.audio, reader, sub_index, Platform::Default(), &end);
    EXPECT_EQ(end, PassEnd::kComplete);
    EXPECT_EQ(got, ReaderLoop(bytes, c.audio, reader, sub_index));
    if (c.records > 100 && sub_index != 7) {
      EXPECT_FALSE(got.empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothReaders, MixedDatabaseTest,
    ::testing::Combine(::testing::ValuesIn(kMixedCases),
                       ::testing::Values(ClipReader::kSeek, ClipReader::kSequential)),
    [](const ::testing::TestParamInfo<MixedDatabaseTest::ParamType>& test_info) {
      return std::string(std::get<0>(test_info.param).name) +
             (std::get<1>(test_info.param) == ClipReader::kSeek ? "Seek" : "Sequential");
    });

// A read that fails ends the pass with the clips of the blocks read before
// it, all of them, and none of the failed block or after it.
TEST_F(BlockPassTest, FailedReadKeepsTheClipsOfTheBlocksBeforeIt) {
  const int records = 3 * static_cast<int>(kPassBlockRecords) + 10;
  const Bytes bytes = MixedDatabase(99, records, 32, 0);
  for (ClipReader reader : {ClipReader::kSeek, ClipReader::kSequential}) {
    for (int failing_block = 1; failing_block <= 4; ++failing_block) {
      SCOPED_TRACE(std::string(reader == ClipReader::kSeek ? "seek" : "sequential") +
                   ", failing block " + std::to_string(failing_block));
      FaultyPlatform faulty(Platform::Default());
      std::unique_ptr<DBFile> db = Attach(bytes, false, faulty);
      ASSERT_TRUE(db->LockAndOpenDB());
      faulty.FailFileOp(FileOp::kReadAt, failing_block, Status::kIoError);
      Tables tables;
      EXPECT_EQ(ReadClips(*db, tables.View(), 0, reader), PassEnd::kFileError);
      db->CloseDB();
      EXPECT_EQ(faulty.held_levels(), 0);
      const uint32_t blocks_read = static_cast<uint32_t>(failing_block - 1);
      const std::vector<Entry> expected =
          ReaderLoop(bytes, false, reader, 0, blocks_read * kPassBlockRecords);
      const std::vector<Entry> got = tables.Entries();
      ASSERT_EQ(got.size(), expected.size());
      EXPECT_TRUE(got == expected);
    }
  }
}

// The pass asks for no byte beyond the length measured when the file was
// opened, and reads each block in one positioned call, with no seek.
class RecordingPlatform : public platform::PlatformWrapper {
 public:
  struct ReadCall {
    uint32_t position;
    uint32_t size;
  };

  RecordingPlatform() : PlatformWrapper(Platform::Default()) {}

  const std::vector<ReadCall>& reads() const { return reads_; }
  int seeks() const { return seeks_; }

  Status OpenFile(const std::string& path, platform::OpenMode mode,
                  std::unique_ptr<platform::File>* file) override {
    std::unique_ptr<platform::File> target;
    const Status status = PlatformWrapper::OpenFile(path, mode, &target);
    if (status != Status::kOk) {
      file->reset();
      return status;
    }
    *file = std::make_unique<RecordingFile>(std::move(target), &reads_, &seeks_);
    return status;
  }

 private:
  class RecordingFile : public platform::File {
   public:
    RecordingFile(std::unique_ptr<platform::File> target, std::vector<ReadCall>* reads, int* seeks)
        : target_(std::move(target)), reads_(reads), seeks_(seeks) {}
    Status Length(uint64_t* length) override { return target_->Length(length); }
    Status Seek(uint32_t offset) override {
      ++*seeks_;
      position_ = offset;
      return target_->Seek(offset);
    }
    Status Read(void* buffer, uint32_t size, uint32_t* got) override {
      reads_->push_back({position_, size});
      const Status status = target_->Read(buffer, size, got);
      position_ += *got;
      return status;
    }
    Status ReadAt(uint32_t offset, void* buffer, uint32_t size, uint32_t* got) override {
      reads_->push_back({offset, size});
      return target_->ReadAt(offset, buffer, size, got);
    }
    Status Write(const void* data, uint32_t size) override {
      const Status status = target_->Write(data, size);
      if (status == Status::kOk) position_ += size;
      return status;
    }
    Status Close() override { return target_->Close(); }

   private:
    std::unique_ptr<platform::File> target_;
    std::vector<ReadCall>* reads_;
    int* seeks_;
    uint32_t position_ = 0;
  };

  std::vector<ReadCall> reads_;
  int seeks_ = 0;
};

TEST_F(BlockPassTest, ReadsWholeBlocksAndNothingPastTheFile) {
  const int records = 2 * static_cast<int>(kPassBlockRecords) + 3;
  for (uint32_t partial : {0u, 100u}) {
    const Bytes bytes = MixedDatabase(5, records, 32, partial);
    for (ClipReader reader : {ClipReader::kSeek, ClipReader::kSequential}) {
      SCOPED_TRACE(std::string(reader == ClipReader::kSeek ? "seek" : "sequential") + ", partial " +
                   std::to_string(partial));
      RecordingPlatform recording;
      std::unique_ptr<DBFile> db = Attach(bytes, false, recording);
      ASSERT_TRUE(db->LockAndOpenDB());
      const size_t before = recording.reads().size();
      const int seeks_before = recording.seeks();
      Tables tables;
      EXPECT_EQ(ReadClips(*db, tables.View(), 0, reader), PassEnd::kComplete);
      db->CloseDB();
      EXPECT_EQ(recording.seeks(), seeks_before);
      // Three blocks, each in one call, the last with the three records
      // left and the partial one for the reader that reads it.
      const std::vector<RecordingPlatform::ReadCall>& reads = recording.reads();
      ASSERT_EQ(reads.size() - before, 3u);
      for (const RecordingPlatform::ReadCall& read : reads) {
        EXPECT_LE(uint64_t{read.position} + read.size, bytes.size());
      }
      EXPECT_EQ(reads[before].position, 32u);
      EXPECT_EQ(reads[before].size, kPassBlockRecords * kRecordSize);
      EXPECT_EQ(reads[before + 1].position, 32u + kPassBlockRecords * kRecordSize);
      const uint32_t last =
          reader == ClipReader::kSeek ? 3 * kRecordSize + partial : 3 * kRecordSize;
      EXPECT_EQ(reads[before + 2].size, last);
    }
  }
}

}  // namespace
}  // namespace torvane::loading
