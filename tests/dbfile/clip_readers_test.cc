// The two clip readers of DBFile: SeekNextClip and ReadNextClip.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dbfile/db_file.h"
#include "support/database_test.h"

namespace torvane::dbfile {
namespace {

using torvane::testing::TopOfRangePlatform;

// Stamps in rising order, 17 digits each, the last three being milliseconds. Those of kStampA are
// 123, so a cut to tenths shows as 100.
constexpr char kStampA[] = "20240102030405123";
constexpr char kStampB[] = "20240102030406456";
constexpr char kStampC[] = "20240102030407789";
constexpr char kStampD[] = "20240102030408999";

// The defaults describe a live video record of sub-index 0, so a test spells out only the fields
// it is about.
RecordFields Clip(const char* stamp, uint8_t sub_index = 0, uint8_t status = 1,
                  const std::string& directory = "D:\\Rec", uint8_t file_type = 0) {
  RecordFields record;
  record.status = status;
  record.stamp = stamp;
  record.directory = directory;
  record.file_type = file_type;
  record.sub_index = sub_index;
  return record;
}

struct Found {
  std::string stamp;
  std::string path;
  uint32_t offset;
  uint8_t status;

  bool operator==(const Found& other) const {
    return stamp == other.stamp && path == other.path && offset == other.offset &&
           status == other.status;
  }
};

// Google Test prints a mismatch through this operator. Without the cast a stream would treat the
// uint8_t as a character, and status 1 would print as a control character.
std::ostream& operator<<(std::ostream& out, const Found& found) {
  return out << "{" << found.stamp << ", " << found.path << ", " << found.offset << ", "
             << static_cast<int>(found.status) << "}";
}

enum class Reader { kSeek, kRead };

NextClip Next(DBFile& db, Reader reader, std::string* stamp, std::string* path, uint32_t* offset,
              uint8_t* status, int sub_index) {
  return reader == Reader::kSeek ? db.SeekNextClip(stamp, path, offset, status, sub_index)
                                 : db.ReadNextClip(stamp, path, offset, status, sub_index);
}

// Holds one database at a time: each Open replaces name_, bytes_ and db_, so a test closes the
// current one before it opens the next.
class ClipReadersTest : public ::testing::Test {
 protected:
  ~ClipReadersTest() override {
    // Reading never changes a byte of the database.
    if (!name_.empty()) {
      // Compares just the file opened last, because Open overwrites name_ and bytes_. A test that
      // never called Open has nothing to compare.
      EXPECT_EQ(dir_.ReadFile(name_), bytes_);
    }
  }

  // Writes the database, attaches and opens it. Video unless an audio
  // channel is given.
  DBFile& Open(const Bytes& bytes, Platform& platform, uint16_t audio_channel = kVideoChannel) {
    name_ = audio_channel == kVideoChannel ? "Cam1.db" : "Aud1.db";
    bytes_ = bytes;
    db_ = WriteAndAttach(dir_, name_, bytes, platform, audio_channel, location_);
    // The check at attachment may not repair the file under test.
    EXPECT_EQ(dir_.ReadFile(name_), bytes);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is recorded
    // here and the test goes on.
    EXPECT_TRUE(db_->LockAndOpenDB());
    return *db_;
  }
  DBFile& Open(const Bytes& bytes, uint16_t audio_channel = kVideoChannel) {
    return Open(bytes, Platform::Default(), audio_channel);
  }

  // Every clip one pass of the reader finds, in order; the pass must end
  // without a file error.
  std::vector<Found> Pass(const Bytes& bytes, Reader reader, int sub_index,
                          uint16_t audio_channel = kVideoChannel) {
    DBFile& db = Open(bytes, audio_channel);
    std::vector<Found> found;
    Found clip{"", "", 0, 0};
    NextClip result;
    while ((result = Next(db, reader, &clip.stamp, &clip.path, &clip.offset, &clip.status,
                          sub_index)) == NextClip::kFound) {
      found.push_back(clip);
      // Stops a reader that never ends: at the 1001st clip the loop breaks with result still
      // kFound, and the check for kEnd fails instead of the test hanging.
      if (found.size() > 1000) break;
    }
    EXPECT_EQ(result, NextClip::kEnd);
    db.CloseDB();
    return found;
  }

  TempDir dir_;
  std::string location_ = UniqueName("readers-");
  std::string name_;
  Bytes bytes_;
  // Declared last and so destroyed first, before the directory that holds its file.
  std::unique_ptr<DBFile> db_;
};

// The two sub-indexes alternate, so each pass has to skip the records of the other one while its
// offsets still count them.
TEST_F(ClipReadersTest, SubIndexSelectsRecordsAndPrefix) {
  const Bytes bytes = DbBuilder()
                          .AppendRecord(Clip(kStampA, 0))
                          .AppendRecord(Clip(kStampB, 2))
                          .AppendRecord(Clip(kStampC, 0))
                          .AppendRecord(Clip(kStampD, 2))
                          .Bytes();
  // A record starts at 32 + index * 352. The second clip of sub-index 0 has index 2 and starts at
  // 736; the last record, index 3, starts at 1088.
  const std::vector<Found> sub0 = {
      {kStampA, std::string("D:\\Rec\\Event") + kStampA + ".avi", 32, 1},
      {kStampC, std::string("D:\\Rec\\Event") + kStampC + ".avi", 32 + 2 * 352, 1}};
  const std::vector<Found> sub2 = {
      {kStampB, std::string("D:\\Rec\\QzDST") + kStampB + ".avi", 32 + 352, 1},
      {kStampD, std::string("D:\\Rec\\QzDST") + kStampD + ".avi", 32 + 3 * 352, 1}};
  EXPECT_EQ(Pass(bytes, Reader::kSeek, 0), sub0);
  EXPECT_EQ(Pass(bytes, Reader::kSeek, 2), sub2);
  EXPECT_EQ(Pass(bytes, Reader::kSeek, 1), std::vector<Found>());
  // ReadNextClip is compared by path alone, because its offset is the place after the record and
  // its stamp is cut. The ASSERT guards the index 1 used next.
  ASSERT_EQ(Pass(bytes, Reader::kRead, 2).size(), 2u);
  EXPECT_EQ(Pass(bytes, Reader::kRead, 2)[1].path, sub2[1].path);
  EXPECT_EQ(Pass(bytes, Reader::kRead, 0)[0].path, sub0[0].path);
}

// The empty record is given the fields of a clip, which must not make a reader report it. Statuses
// 2 and 255 come back as stored, so neither reader may insist on status 1.
TEST_F(ClipReadersTest, EmptyRecordsAreSkippedAndOtherStatusesPassThrough) {
  const Bytes bytes = DbBuilder()
                          .AppendEmptyRecord(Clip(kStampA))
                          .AppendRecord(Clip(kStampB, 0, 2))
                          .AppendRecord(Clip(kStampC, 0, 0xFF))
                          .Bytes();
  for (Reader reader : {Reader::kSeek, Reader::kRead}) {
    SCOPED_TRACE(reader == Reader::kSeek ? "SeekNextClip" : "ReadNextClip");
    const std::vector<Found> found = Pass(bytes, reader, 0);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].status, 2);
    EXPECT_EQ(found[1].status, 0xFF);
  }
}

// One record and the path both readers must form from it. In an audio case sub_index is also the
// channel the database is attached with.
struct PathCase {
  const char* name;
  bool audio;
  std::string directory;
  uint8_t file_type;
  uint8_t sub_index;
  std::string expected;
};

// Trailing backslashes are dropped and one is put before the prefix: Event for sub-index 0, QzDST
// for the others tried here (1, 3 and 5). In a video database file type 0 gives .avi, and 1, 2 and
// 7 give .m1v; an audio database gives .wav whatever the type.
TEST_F(ClipReadersTest, ClipPathsFollowDirectoryPrefixAndContainer) {
  const std::string s = kStampA;
  // The first directory really ends in two backslashes, and its path still has one. The leading
  // pair of a server share must survive, while a directory of nothing but backslashes counts as
  // empty.
  const PathCase cases[] = {
      {"two trailing backslashes", false, "D:\\Rec\\\\", 0, 0, "D:\\Rec\\Event" + s + ".avi"},
      {"no trailing backslash", false, "D:\\Rec", 0, 0, "D:\\Rec\\Event" + s + ".avi"},
      {"FileType 1", false, "D:\\Rec", 1, 0, "D:\\Rec\\Event" + s + ".m1v"},
      {"FileType 2", false, "D:\\Rec", 2, 0, "D:\\Rec\\Event" + s + ".m1v"},
      {"FileType 7", false, "D:\\Rec", 7, 3, "D:\\Rec\\QzDST" + s + ".m1v"},
      {"audio", true, "D:\\Rec\\\\", 0, 0, "D:\\Rec\\Event" + s + ".wav"},
      {"audio ignores FileType", true, "D:\\Rec", 2, 0, "D:\\Rec\\Event" + s + ".wav"},
      {"audio channel", true, "D:\\Aud", 0, 1, "D:\\Aud\\QzDST" + s + ".wav"},
      {"empty directory", false, "", 0, 0, "\\Event" + s + ".avi"},
      {"only backslashes", false, "\\\\\\", 0, 0, "\\Event" + s + ".avi"},
      {"server share", false, "\\\\srv\\share\\clips\\", 0, 5,
       "\\\\srv\\share\\clips\\QzDST" + s + ".avi"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes =
        DbBuilder().AppendRecord(Clip(kStampA, c.sub_index, 1, c.directory, c.file_type)).Bytes();
    const uint16_t channel = c.audio ? c.sub_index : kVideoChannel;
    for (Reader reader : {Reader::kSeek, Reader::kRead}) {
      const std::vector<Found> found = Pass(bytes, reader, c.sub_index, channel);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].path, c.expected);
    }
  }
}

// The records start at 64, 416 and 768, and the one at 416 is empty. SeekNextClip therefore
// answers 64 and 768, and ReadNextClip, which answers the place after the record, 416 and 1120.
TEST_F(ClipReadersTest, SeekReportsTheRecordAndReadThePlaceAfterIt) {
  const Bytes bytes = DbBuilder()
                          .WithDataOffset(64)
                          .AppendRecord(Clip(kStampA))
                          .AppendEmptyRecord()
                          .AppendRecord(Clip(kStampC))
                          .Bytes();
  const std::vector<Found> seek = Pass(bytes, Reader::kSeek, 0);
  const std::vector<Found> read = Pass(bytes, Reader::kRead, 0);
  ASSERT_EQ(seek.size(), 2u);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(seek[0].offset, 64u);
  EXPECT_EQ(seek[1].offset, 64u + 2 * 352);
  EXPECT_EQ(read[0].offset, 64u + 352);
  EXPECT_EQ(read[1].offset, 64u + 3 * 352);
}

// The path names the clip by its full stamp, so it cannot be rebuilt from the stamp ReadNextClip
// returns: that ends in 100, the path in 123.avi.
TEST_F(ClipReadersTest, ReadCutsTheMillisecondsToTenthsButNotThePath) {
  const Bytes bytes = DbBuilder().AppendRecord(Clip(kStampA)).Bytes();
  const std::vector<Found> seek = Pass(bytes, Reader::kSeek, 0);
  const std::vector<Found> read = Pass(bytes, Reader::kRead, 0);
  ASSERT_EQ(seek.size(), 1u);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(seek[0].stamp, "20240102030405123");
  EXPECT_EQ(read[0].stamp, "20240102030405100");
  EXPECT_EQ(read[0].path, seek[0].path);
  EXPECT_EQ(read[0].path, std::string("D:\\Rec\\Event") + kStampA + ".avi");
}

// The 16th and 17th characters become 0 where they exist. Of 16 characters only the final 2
// changes; with 15 or fewer nothing does, and the stamp must not grow. A record with an empty
// stamp is still a clip.
TEST_F(ClipReadersTest, ReadCutsOnlyTheCharactersAShortStampHas) {
  const struct {
    const char* stored;
    const char* returned;
  } cases[] = {
      {"2024010203040512", "2024010203040510"},
      {"202401020304051", "202401020304051"},
      {"12345", "12345"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::vector<Found> read =
        Pass(DbBuilder().AppendRecord(Clip(c.stored)).Bytes(), Reader::kRead, 0);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].stamp, c.returned);
    EXPECT_EQ(read[0].path, std::string("D:\\Rec\\Event") + c.stored + ".avi");
  }
}

// The third record begins at 736 and the file ends at 1036, 52 bytes short of a whole record.
// SeekNextClip reports it from the bytes that are there; ReadNextClip ends after the two whole
// ones.
TEST_F(ClipReadersTest, PartialLastRecordIsReadOnlyBySeek) {
  // Two whole records and 300 bytes of a third, all live, sub-index 0.
  const Bytes bytes = DbBuilder()
                          .AppendRecord(Clip(kStampA))
                          .AppendRecord(Clip(kStampB))
                          .AppendPartial(300, Clip(kStampC))
                          .Bytes();
  ASSERT_EQ(bytes.size(), 32u + 2 * 352 + 300);
  const std::vector<Found> seek = Pass(bytes, Reader::kSeek, 0);
  ASSERT_EQ(seek.size(), 3u);
  EXPECT_EQ(seek[2],
            (Found{kStampC, std::string("D:\\Rec\\Event") + kStampC + ".avi", 32 + 2 * 352, 1}));
  EXPECT_EQ(Pass(bytes, Reader::kRead, 0).size(), 2u);
}

// A copy that ran on to the next zero byte would carry the X into the stamp and the file type into
// the directory, so both must stop at the field's size.
TEST_F(ClipReadersTest, FieldsWithoutZeroBytesEndAtTheirField) {
  // Stamp and Directory fill their fields; the bytes after them (the
  // stamp's terminator and FileType) are not zero either.
  const std::string directory(260, 'D');
  // The stamp takes bytes 1 to 17 of the record, so its terminator is byte 18, at 32 + 18 in the
  // file. File type 1 supplies the nonzero byte after the 260 characters of the directory.
  const Bytes bytes =
      DbBuilder().AppendRecord(Clip(kStampA, 0, 1, directory, 1)).SetByte(32 + 18, 'X').Bytes();
  for (Reader reader : {Reader::kSeek, Reader::kRead}) {
    const std::vector<Found> found = Pass(bytes, reader, 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, directory + "\\Event" + kStampA + ".m1v");
    EXPECT_EQ(found[0].stamp.size(), 17u);
  }
}

TEST_F(ClipReadersTest, NoClipEmptiesPathAndStatusAndKeepsStampAndOffset) {
  const Bytes all_empty =
      DbBuilder().AppendEmptyRecord(Clip(kStampA)).AppendEmptyRecord(Clip(kStampB)).Bytes();
  for (const Bytes& bytes : {all_empty, DbBuilder::FreshHeader()}) {
    for (Reader reader : {Reader::kSeek, Reader::kRead}) {
      DBFile& db = Open(bytes);
      // The start values are neither empty nor zero, so a cleared variable can be told from an
      // untouched one.
      std::string stamp = "kept", path = "to be emptied";
      uint32_t offset = 77;
      uint8_t status = 9;
      EXPECT_EQ(Next(db, reader, &stamp, &path, &offset, &status, 0), NextClip::kEnd);
      EXPECT_EQ(stamp, "kept");
      EXPECT_EQ(path, "");
      EXPECT_EQ(offset, 77u);
      EXPECT_EQ(status, 0);
      db.CloseDB();
    }
  }
}

// The empty record makes the third call pass over one more record before it answers kEnd, and its
// position must not leak out: ReadNextClip keeps 736, the place after the second clip, though the
// file runs on to 1088.
TEST_F(ClipReadersTest, StampOfTheLastClipStaysAfterTheEnd) {
  const Bytes bytes = DbBuilder()
                          .AppendRecord(Clip(kStampA))
                          .AppendRecord(Clip(kStampB))
                          .AppendEmptyRecord()
                          .Bytes();
  for (Reader reader : {Reader::kSeek, Reader::kRead}) {
    DBFile& db = Open(bytes);
    std::string stamp, path;
    uint32_t offset = 0;
    uint8_t status = 0;
    ASSERT_EQ(Next(db, reader, &stamp, &path, &offset, &status, 0), NextClip::kFound);
    ASSERT_EQ(Next(db, reader, &stamp, &path, &offset, &status, 0), NextClip::kFound);
    const std::string last_stamp = stamp;
    const uint32_t last_offset = offset;
    EXPECT_EQ(Next(db, reader, &stamp, &path, &offset, &status, 0), NextClip::kEnd);
    EXPECT_EQ(stamp, last_stamp);
    EXPECT_EQ(offset, last_offset);
    EXPECT_EQ(path, "");
    EXPECT_EQ(status, 0);
    db.CloseDB();
  }
}

// Each reader reads a record with one positioned read and no seek, so a
// failure of that read is what ends the pass, for the two alike.
TEST_F(ClipReadersTest, ReadErrorEndsThePassAsFileError) {
  const Bytes bytes = DbBuilder().AppendRecord(Clip(kStampA)).AppendRecord(Clip(kStampB)).Bytes();
  const struct {
    const char* name;
    Reader reader;
  } cases[] = {
      {"read of SeekNextClip", Reader::kSeek},
      {"read of ReadNextClip", Reader::kRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyPlatform faulty(Platform::Default());
    DBFile& db = Open(bytes, faulty);
    std::string stamp, path;
    uint32_t offset = 0;
    uint8_t status = 0;
    ASSERT_EQ(Next(db, c.reader, &stamp, &path, &offset, &status, 0), NextClip::kFound);
    // Counted after the open and the first clip, so seeks made by those do not matter; the failing
    // call may add none.
    const int seeks = faulty.calls(FileOp::kSeek);
    faulty.FailFileOp(FileOp::kReadAt, 1, Status::kIoError);
    EXPECT_EQ(Next(db, c.reader, &stamp, &path, &offset, &status, 0), NextClip::kFileError);
    EXPECT_EQ(faulty.calls(FileOp::kSeek), seeks);
    // A failed read is told apart from a file that ended early, and records counts the one record
    // read before the failure.
    EXPECT_FALSE(db.read_failure().early_end);
    EXPECT_EQ(db.read_failure().status, Status::kIoError);
    EXPECT_EQ(db.read_failure().records, 1u);
    EXPECT_EQ(stamp, c.reader == Reader::kSeek ? kStampA : "20240102030405100");
    EXPECT_EQ(path, "");
    EXPECT_EQ(status, 0);
    db.CloseDB();
    EXPECT_EQ(faulty.held_levels(), 0);
    EXPECT_EQ(faulty.open_files(), 0);
  }
}

// A file of 4 GiB - 1 bytes whose DataOffset puts one live record near the
// top of the offset range, zeros elsewhere. Reads fail after a few, so a
// reader whose position wraps around ends instead of running through the
// whole range.
TopOfRangePlatform TopOfRange() {
  return TopOfRangePlatform(
      DbBuilder().SetFixed32(kHeaderDataOffsetOffset, TopOfRangePlatform::kDataOffset).Bytes(),
      DbBuilder::RecordBytes(Clip(kStampA)), 0, 10);
}

// Adding 352 to a 32-bit position near the top could pass 2^32 and start again at a small offset.
// Each reader must answer kEnd instead of reading there.
TEST(ClipReadersTopOfRangeTest, ReadPositionNeverWrapsAroundFourGiB) {
  for (Reader reader : {Reader::kSeek, Reader::kRead}) {
    SCOPED_TRACE(reader == Reader::kSeek ? "SeekNextClip" : "ReadNextClip");
    TopOfRangePlatform top = TopOfRange();
    DBFile db(top, kWritesAllowed);
    EXPECT_EQ(db.AttachDB("\\top\\Cam1.db", 1, kVideoChannel, UniqueName("readers-")),
              AttachResult::kPartialRecord);
    ASSERT_TRUE(db.LockAndOpenDB());
    ASSERT_EQ(db.read_position(), TopOfRangePlatform::kDataOffset);
    std::string stamp, path;
    uint32_t offset = 0;
    uint8_t status = 0;
    ASSERT_EQ(Next(db, reader, &stamp, &path, &offset, &status, 0), NextClip::kFound);
    // A reader that wrapped would run through the zeros until a read failed, and would show up
    // here by its answer or below by its number of reads.
    EXPECT_EQ(Next(db, reader, &stamp, &path, &offset, &status, 0), NextClip::kEnd);
    EXPECT_LE(top.reads(), 10);
    db.CloseDB();
  }
}

}  // namespace
}  // namespace torvane::dbfile
