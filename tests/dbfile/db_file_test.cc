/*
 * Takes a DBFile through its life on files in a temporary directory: AttachDB checks the header
 * and repairs it where it can, LockAndOpenDB takes the named lock and opens the file, and CloseDB
 * gives both back. Typically a test writes bytes with DbBuilder, attaches, perhaps changes the
 * file behind the object's back, then compares the bytes on disk and asks whether the lock is
 * free. FaultyPlatform wraps the real platform to make a chosen call fail and to count open files
 * and held lock levels. The last two tests put the lock into a helper process.
 */
#include "dbfile/db_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/database_test.h"
#include "support/library_fixture.h"
#include "support/wait_until.h"

namespace torvane::dbfile {
namespace {

using platform::OpenMode;
using platform::WaitResult;
using torvane::testing::ChildProcess;
using torvane::testing::kHungTestBound;
using torvane::testing::LockIsFree;
using torvane::testing::WaitUntil;

constexpr int kHelperTimeoutMs = 30000;
constexpr char kDbName[] = "Cam1.db";

// The header agrees with the records, so the result serves both as a file that needs no repair and
// as the one expected after a repair. Records(2) has 32 + 2 * 352 = 736 bytes, Records(2, 64) has
// 768.
Bytes Records(int count, uint32_t data_offset = 32) {
  DbBuilder builder;
  builder.WithDataOffset(data_offset);
  for (int i = 0; i < count; ++i) builder.AppendRecord(DbBuilder::DefaultRecord());
  return builder.Bytes();
}

// Each test has its own directory and lock name, so tests running side by side do not wait for
// each other.
class DbFileTest : public ::testing::Test {
 protected:
  // Writes the database and answers its Windows-form path.
  std::string WriteDb(const Bytes& bytes) {
    dir_.WriteFile(kDbName, bytes);
    return dir_.WinPath(kDbName);
  }
  Bytes ReadDb() const { return dir_.ReadFile(kDbName); }

  // Hands back the object whatever the result, since tests of a failed attachment go on to call
  // it. For a video database the 1 and location_ must match those in LockName.
  std::unique_ptr<DBFile> Attach(Platform& platform, AttachResult* result,
                                 uint16_t audio_channel = kVideoChannel) {
    auto db = std::make_unique<DBFile>(platform, kWritesAllowed);
    *result = db->AttachDB(dir_.WinPath(kDbName), 1, audio_channel, location_);
    return db;
  }
  // Rules out only a missing file; kPartialRecord and kNoLock pass, so this says nothing about the
  // header.
  std::unique_ptr<DBFile> AttachOk(Platform& platform) {
    AttachResult result;
    std::unique_ptr<DBFile> db = Attach(platform, &result);
    EXPECT_NE(result, AttachResult::kMissing);
    return db;
  }

  std::string LockName() const { return VideoLockName(1, location_); }

  // Whether another thread can take the database lock at once.
  bool LockFree() const { return LockIsFree(Platform::Default(), LockName()); }

  Platform& platform_ = Platform::Default();
  TempDir dir_;
  // The last part of the lock name, which no other run uses.
  std::string location_ = UniqueName("test-");
};

struct AttachCase {
  const char* name;
  Bytes before;
  AttachResult result;
  Bytes after;
};

TEST_F(DbFileTest, AttachChecksAndRepairsTheHeader) {
  const RecordFields clip = DbBuilder::DefaultRecord();
  // Gives a new builder per call, so each case changes only its own header fields. Seven records
  // make 32 + 7 * 352 = 2496 bytes.
  auto seven = [&] {
    DbBuilder builder;
    for (int i = 0; i < 7; ++i) builder.AppendRecord(clip);
    return builder;
  };
  // The record count follows the file: (2496 - 32) / 352 = 7 replaces 5, 9 or 1. The live count is
  // changed only when it exceeds that, so 9 and 8 become 7 and 5 stays. The comparison is signed:
  // -1 is below 7 and stays, while read as unsigned it would be clipped. Where the rest is no
  // whole number of records, as with 3 * 352 + 100 bytes, the header is left untouched.
  const AttachCase cases[] = {
      {"consistent file", Records(3), AttachResult::kConsistent, Records(3)},
      {"header only", DbBuilder::FreshHeader(), AttachResult::kConsistent,
       DbBuilder::FreshHeader()},
      {"0-byte file gets a fresh header", {}, AttachResult::kConsistent, DbBuilder::FreshHeader()},
      {"header behind the file, live count kept",
       seven().WithRecordCount(5).WithLiveCount(5).Bytes(), AttachResult::kConsistent,
       seven().WithRecordCount(7).WithLiveCount(5).Bytes()},
      {"header behind the file, live count clipped",
       seven().WithRecordCount(5).WithLiveCount(9).Bytes(), AttachResult::kConsistent,
       seven().WithRecordCount(7).WithLiveCount(7).Bytes()},
      {"header ahead of the file", seven().WithRecordCount(9).WithLiveCount(8).Bytes(),
       AttachResult::kConsistent, seven().WithRecordCount(7).WithLiveCount(7).Bytes()},
      {"negative live count compared signed", seven().WithRecordCount(5).WithLiveCount(-1).Bytes(),
       AttachResult::kConsistent, seven().WithRecordCount(7).WithLiveCount(-1).Bytes()},
      {"other header fields written back as read",
       seven()
           .WithRecordCount(1)
           .WithLatestStamp("20231231235959999")
           .WithWritten(0)
           .SetByte(27, 0x55)
           .SetByte(25, 0x66)
           .Bytes(),
       AttachResult::kConsistent,
       seven()
           .WithRecordCount(7)
           .WithLatestStamp("20231231235959999")
           .WithWritten(0)
           .SetByte(27, 0x55)
           .SetByte(25, 0x66)
           .Bytes()},
      {"partial record left alone",
       DbBuilder()
           .AppendRecord(clip)
           .AppendRecord(clip)
           .AppendRecord(clip)
           .AppendPartial(100)
           .Bytes(),
       AttachResult::kPartialRecord,
       DbBuilder()
           .AppendRecord(clip)
           .AppendRecord(clip)
           .AppendRecord(clip)
           .AppendPartial(100)
           .Bytes()},
      {"data offset 64 consistent", Records(2, 64), AttachResult::kConsistent, Records(2, 64)},
      {"data offset 64 repaired",
       DbBuilder()
           .WithDataOffset(64)
           .WithRecordCount(0)
           .AppendRecord(clip)
           .AppendRecord(clip)
           .Bytes(),
       AttachResult::kConsistent, Records(2, 64)},
      {"data offset beyond the end", DbBuilder().AppendRecord(clip).SetFixed32(28, 5000).Bytes(),
       AttachResult::kPartialRecord, DbBuilder().AppendRecord(clip).SetFixed32(28, 5000).Bytes()},
      // 384 - 608 wraps to 2^32 - 224, a multiple of 352.
      {"data offset beyond the end whose unsigned rest fits whole records",
       DbBuilder().AppendRecord(clip).SetFixed32(28, 608).Bytes(), AttachResult::kPartialRecord,
       DbBuilder().AppendRecord(clip).SetFixed32(28, 608).Bytes()},
      {"file of 10 bytes", Bytes(10, 0), AttachResult::kPartialRecord, Bytes(10, 0)},
      {"header cut inside DataOffset", DbBuilder().TruncateBy(2).Bytes(),
       AttachResult::kPartialRecord, DbBuilder().TruncateBy(2).Bytes()},
  };
  for (const AttachCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDb(c.before);
    AttachResult result;
    std::unique_ptr<DBFile> db = Attach(platform_, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(ReadDb(), c.after);
    EXPECT_TRUE(LockFree());
  }
}

// Unlike a file of 0 bytes, which gets a fresh header, a missing file must not be brought into
// being by attaching to it.
TEST_F(DbFileTest, AttachToAMissingFileAnswersTwoAndCreatesNothing) {
  AttachResult result;
  std::unique_ptr<DBFile> db = Attach(platform_, &result);
  EXPECT_EQ(result, AttachResult::kMissing);
  EXPECT_FALSE(dir_.Exists(kDbName));
  EXPECT_TRUE(LockFree());
}

// The video lock is named from the number 1, the audio lock from its channel, here 3. Each
// attachment creates one mutex, hence two names in the order of the calls.
TEST_F(DbFileTest, AttachFormsTheLockNameOfTheDatabaseKind) {
  WriteDb(Records(1));
  FaultyPlatform faulty(platform_);
  AttachResult result;
  std::unique_ptr<DBFile> video = Attach(faulty, &result);
  EXPECT_FALSE(video->audio());
  std::unique_ptr<DBFile> audio = Attach(faulty, &result, 3);
  EXPECT_TRUE(audio->audio());
  const std::vector<std::string> expected = {VideoLockName(1, location_),
                                             AudioLockName(3, location_)};
  EXPECT_EQ(faulty.mutex_names(), expected);
}

// The header says 0 records while the file holds one, which attachment would normally repair. The
// unchanged bytes show that it gives up before touching the file when the mutex cannot be created.
TEST_F(DbFileTest, AttachWithoutALockKeepsNothingAndTouchesNoFile) {
  const Bytes before =
      DbBuilder().AppendRecord(DbBuilder::DefaultRecord()).WithRecordCount(0).Bytes();
  WriteDb(before);
  FaultyPlatform faulty(platform_);
  faulty.FailCreateMutex(1, Status::kAccessDenied);
  AttachResult result;
  std::unique_ptr<DBFile> db = Attach(faulty, &result);
  EXPECT_EQ(result, AttachResult::kNoLock);
  // Without a lock the object keeps no path. LockAndOpenDB then refuses, and ReopenDBForReading
  // still answers true though it opens no file.
  EXPECT_EQ(db->path(), "");
  EXPECT_FALSE(db->LockAndOpenDB());
  db->CloseDB();
  EXPECT_TRUE(db->ReopenDBForReading());
  EXPECT_EQ(faulty.calls(FileOp::kFileSize), 0);
  EXPECT_EQ(faulty.calls(FileOp::kOpen), 1) << "only the reopen, of an empty path";
  EXPECT_EQ(faulty.open_files(), 0);
  EXPECT_EQ(ReadDb(), before);
}

// The first record has a stamp of its own, so a read from any other place would show. Its
// milliseconds are 000, which the cut in ReadNextClip leaves as they are.
TEST_F(DbFileTest, LockAndOpenHonoursDataOffset) {
  DbBuilder builder;
  builder.WithDataOffset(64);
  RecordFields first = DbBuilder::DefaultRecord();
  first.stamp = "20240101000000000";
  builder.AppendRecord(first).AppendRecord(DbBuilder::DefaultRecord());
  const Bytes bytes = builder.Bytes();
  WriteDb(bytes);
  std::unique_ptr<DBFile> db = AttachOk(platform_);

  ASSERT_TRUE(db->LockAndOpenDB());
  // Has to be asked from another thread, because a mutex lets the thread that owns it take it
  // again.
  EXPECT_FALSE(LockFree());
  EXPECT_EQ(db->header().data_offset, 64u);
  EXPECT_EQ(db->read_position(), 64u);
  EXPECT_EQ(db->file_length(), bytes.size());
  // ReadNextClip reads on from the file pointer: the first record shows it
  // stands at 64.
  std::string stamp, path;
  uint32_t offset = 0;
  uint8_t status = 0;
  ASSERT_EQ(db->ReadNextClip(&stamp, &path, &offset, &status, 0), NextClip::kFound);
  EXPECT_EQ(stamp, "20240101000000000");
  EXPECT_EQ(offset, 64u + 352u);
  db->CloseDB();
  EXPECT_TRUE(LockFree());
  EXPECT_EQ(ReadDb(), bytes);
}

// Attachment has left a header with DataOffset 64 and a stamp in the object. Once the file is
// emptied, that copy must neither be written back nor set the read position.
TEST_F(DbFileTest, EmptiedFileGetsAFreshHeaderNotTheCopyReadBefore) {
  WriteDb(DbBuilder()
              .WithDataOffset(64)
              .WithLatestStamp("20240102030405123")
              .AppendRecord(DbBuilder::DefaultRecord())
              .AppendEmptyRecord()
              .Bytes());
  std::unique_ptr<DBFile> db = AttachOk(platform_);
  ASSERT_EQ(db->header().data_offset, 64u);

  WriteDb({});
  ASSERT_TRUE(db->LockAndOpenDB());
  EXPECT_EQ(ReadDb(), DbBuilder::FreshHeader());
  const DBHeader& header = db->header();
  EXPECT_EQ(header.record_count, 0);
  EXPECT_EQ(header.live_count, 0);
  EXPECT_EQ(header.written, 1);
  EXPECT_EQ(header.data_offset, 32u);
  EXPECT_EQ(std::string(header.latest_stamp, sizeof(header.latest_stamp)),
            std::string(sizeof(header.latest_stamp), '\0'));
  // The length is the one found at opening, before the 32 header bytes were written, so it stays 0
  // although the file has grown. The read position 32 lies beyond it, and SeekNextClip ends at
  // once.
  EXPECT_EQ(db->file_length(), 0u);
  EXPECT_EQ(db->read_position(), 32u);
  std::string stamp, path;
  uint32_t offset = 0;
  uint8_t status = 0;
  EXPECT_EQ(db->SeekNextClip(&stamp, &path, &offset, &status, 0), NextClip::kEnd);
  db->CloseDB();
  EXPECT_TRUE(LockFree());
}

TEST_F(DbFileTest, FileShorterThanAHeaderGivesNoClipToEitherReader) {
  // The object has read a header with DataOffset 64 before the file was cut.
  WriteDb(DbBuilder()
              .WithDataOffset(64)
              .WithLatestStamp("20240102030405123")
              .AppendRecord(DbBuilder::DefaultRecord())
              .Bytes());
  std::unique_ptr<DBFile> db = AttachOk(platform_);
  ASSERT_EQ(db->header().data_offset, 64u);

  // Each a header cut short whose bytes read as a live record of
  // sub-index 0 with a stamp of 0x01 bytes, wherever a reader would start.
  for (size_t length : {size_t{1}, size_t{10}, size_t{28}, size_t{29}, size_t{31}}) {
    SCOPED_TRACE(length);
    const Bytes short_file(length, 0x01);
    WriteDb(short_file);
    for (bool seek : {true, false}) {
      ASSERT_TRUE(db->LockAndOpenDB());
      std::string stamp, path;
      uint32_t offset = 0;
      uint8_t status = 0;
      EXPECT_EQ(seek ? db->SeekNextClip(&stamp, &path, &offset, &status, 0)
                     : db->ReadNextClip(&stamp, &path, &offset, &status, 0),
                NextClip::kEnd)
          << (seek ? "SeekNextClip " : "ReadNextClip ") << stamp << " at " << offset;
      db->CloseDB();
    }
    EXPECT_EQ(ReadDb(), short_file);
  }
}

// A failure after the lock was taken: LockAndOpenDB answers false with the
// file closed and the lock released, and the file keeps every byte.
struct OpenFault {
  const char* name;
  Bytes file;         // the file LockAndOpenDB meets
  bool reopen_first;  // a file left open by ReopenDBForReading
  // Called after attachment and any reopen, so call 1 is the first such call that LockAndOpenDB
  // itself makes.
  std::function<void(FaultyPlatform&)> arm;
  int opens;  // OpenFile calls LockAndOpenDB may make
};

TEST_F(DbFileTest, FileErrorsAfterTheLockMakeLockAndOpenFail) {
  const OpenFault faults[] = {
      {"open refused", Records(2), false,
       [](FaultyPlatform& f) { f.FailFileOp(FileOp::kOpen, 1, Status::kSharingViolation); }, 1},
      {"length fails", Records(2), false,
       [](FaultyPlatform& f) { f.FailFileOp(FileOp::kLength, 1, Status::kIoError); }, 1},
      {"header read fails", Records(2), false,
       [](FaultyPlatform& f) { f.FailFileOp(FileOp::kRead, 1, Status::kIoError); }, 1},
      {"seek to DataOffset fails", Records(2, 64), false,
       [](FaultyPlatform& f) { f.FailFileOp(FileOp::kSeek, 1, Status::kIoError); }, 1},
      {"pointer move for the header write fails",
       {},
       false,
       [](FaultyPlatform& f) { f.FailFileOp(FileOp::kSeek, 1, Status::kIoError); },
       1},
      {"closing the reopened file fails", Records(2), true,
       [](FaultyPlatform& f) { f.FailFileOp(FileOp::kClose, 1, Status::kIoError); }, 0},
      {"lock wait fails", Records(2), true,
       [](FaultyPlatform& f) { f.FailWait(1, WaitResult::kFailed); }, 0},
      {"lock wait times out", Records(2), false,
       [](FaultyPlatform& f) { f.FailWait(1, WaitResult::kTimedOut); }, 0},
  };
  for (const OpenFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // Attachment gets a good file and the one under test replaces it afterwards; otherwise
    // AttachDB would already give the empty file its header.
    WriteDb(Records(2));
    FaultyPlatform faulty(platform_);
    std::unique_ptr<DBFile> db = AttachOk(faulty);
    WriteDb(fault.file);
    if (fault.reopen_first) {
      ASSERT_TRUE(db->ReopenDBForReading());
    }
    const int opens_before = faulty.calls(FileOp::kOpen);
    fault.arm(faulty);

    EXPECT_FALSE(db->LockAndOpenDB());
    EXPECT_EQ(faulty.faults_fired(), 1);
    // Where no open is allowed, the call has to give up at the lock or at closing the old file,
    // before it opens the database.
    EXPECT_EQ(faulty.calls(FileOp::kOpen) - opens_before, fault.opens);
    // A file left by ReopenDBForReading must be closed too, even when the lock was never obtained.
    EXPECT_EQ(faulty.open_files(), 0);
    EXPECT_EQ(faulty.held_levels(), 0);
    EXPECT_TRUE(LockFree());
    EXPECT_EQ(ReadDb(), fault.file);
    db->CloseDB();  // harmless after the failure
    EXPECT_EQ(faulty.held_levels(), 0);
  }
}

// Unlike a failed pointer move, a failed write of the fresh header does not stop the open: the
// object goes on with the new header in memory while the file stays at 0 bytes.
TEST_F(DbFileTest, FailedHeaderWriteIsDropped) {
  WriteDb(Records(1));
  FaultyPlatform faulty(platform_);
  std::unique_ptr<DBFile> db = AttachOk(faulty);
  WriteDb({});
  faulty.FailFileOp(FileOp::kWrite, 1, Status::kIoError);
  ASSERT_TRUE(db->LockAndOpenDB());
  EXPECT_EQ(faulty.faults_fired(), 1);
  EXPECT_EQ(ReadDb(), Bytes());
  EXPECT_EQ(db->header().written, 1);
  db->CloseDB();
  EXPECT_EQ(faulty.held_levels(), 0);
  EXPECT_EQ(faulty.open_files(), 0);
}

// An abandoned wait means that the previous owner ended without releasing and that the waiting
// thread now owns the lock. It must count as success with one level to give back; taken as a
// failure, it would leave the lock held.
TEST_F(DbFileTest, AbandonedLockIsTakenAndReleasedOnce) {
  WriteDb(Records(1));
  FaultyPlatform faulty(platform_);
  std::unique_ptr<DBFile> db = AttachOk(faulty);
  faulty.FailWait(1, WaitResult::kAbandoned);
  ASSERT_TRUE(db->LockAndOpenDB());
  EXPECT_EQ(faulty.held_levels(), 1);
  db->CloseDB();
  EXPECT_EQ(faulty.held_levels(), 0);
  EXPECT_TRUE(LockFree());
}

// Every failure point of every file operation of AttachDB, one at a time: the
// answer is one of the documented ones, nothing stays open or locked, and the
// file is either left alone or correctly repaired.
TEST_F(DbFileTest, AttachSurvivesAFailureOfAnyFileOperation) {
  DbBuilder seven;
  seven.WithDataOffset(64);
  for (int i = 0; i < 7; ++i) seven.AppendRecord(DbBuilder::DefaultRecord());
  const Bytes repaired = seven.Bytes();
  // The header says 5 records where 7 exist, so attachment has a repair to write and the write can
  // be made to fail.
  const Bytes behind = DbBuilder(seven).WithRecordCount(5).Bytes();
  for (FileOp op : {FileOp::kFileSize, FileOp::kOpen, FileOp::kLength, FileOp::kSeek, FileOp::kRead,
                    FileOp::kWrite, FileOp::kClose}) {
    // Fails the first call of the operation, then the second, and so on. Once n exceeds the number
    // of calls made, the fault no longer fires, the repair must be complete and the inner loop
    // ends.
    for (int n = 1;; ++n) {
      SCOPED_TRACE(::testing::Message() << "operation " << static_cast<int>(op) << ", call " << n);
      WriteDb(behind);
      FaultyPlatform faulty(platform_);
      faulty.FailFileOp(op, n, Status::kIoError);
      AttachResult result;
      std::unique_ptr<DBFile> db = Attach(faulty, &result);
      if (faulty.faults_fired() == 0) {
        EXPECT_EQ(result, AttachResult::kConsistent);
        EXPECT_EQ(ReadDb(), repaired);
        break;
      }
      // A size that cannot be read is taken for a missing file. A failure of the other operations
      // still answers kConsistent, even if the repair did not reach the file.
      EXPECT_EQ(result,
                op == FileOp::kFileSize ? AttachResult::kMissing : AttachResult::kConsistent);
      const Bytes after = ReadDb();
      EXPECT_TRUE(after == behind || after == repaired);
      EXPECT_EQ(faulty.open_files(), 0);
      EXPECT_EQ(faulty.held_levels(), 0);
      ASSERT_LT(n, 20);
    }
  }
}

TEST_F(DbFileTest, CloseWithoutOpenIsHarmless) {
  const Bytes bytes = Records(2);
  WriteDb(bytes);
  std::unique_ptr<DBFile> db = AttachOk(platform_);
  db->CloseDB();
  db->CloseDB();
  EXPECT_TRUE(LockFree());

  // Not even to a level this thread holds through another object of the
  // same lock.
  std::unique_ptr<DBFile> other = AttachOk(platform_);
  ASSERT_TRUE(other->LockAndOpenDB());
  // This object shares its lock name and thread with other, so a release without a level of its
  // own would take away the one other holds.
  db->CloseDB();
  EXPECT_FALSE(LockFree());
  other->CloseDB();
  EXPECT_TRUE(LockFree());
  EXPECT_EQ(ReadDb(), bytes);
}

// The file disappears between attachment and opening. LockAndOpenDB must not create it, and must
// have given the lock back before CloseDB is called.
TEST_F(DbFileTest, CloseAfterAFailedOpenChangesNothing) {
  WriteDb(Records(2));
  std::unique_ptr<DBFile> db = AttachOk(platform_);
  dir_.Remove(kDbName);
  EXPECT_FALSE(db->LockAndOpenDB());
  EXPECT_TRUE(LockFree());
  db->CloseDB();
  EXPECT_TRUE(LockFree());
  EXPECT_FALSE(dir_.Exists(kDbName));
}

// The mutex counts levels for its owner, so a second level would outlast the single CloseDB and
// keep other threads out.
TEST_F(DbFileTest, SecondLockAndOpenTakesNoSecondLevel) {
  WriteDb(Records(2));
  FaultyPlatform faulty(platform_);
  std::unique_ptr<DBFile> db = AttachOk(faulty);
  ASSERT_TRUE(db->LockAndOpenDB());
  ASSERT_TRUE(db->LockAndOpenDB());
  EXPECT_EQ(faulty.held_levels(), 1);
  EXPECT_EQ(faulty.open_files(), 1);
  db->CloseDB();
  EXPECT_EQ(faulty.held_levels(), 0);
  EXPECT_TRUE(LockFree());
}

TEST_F(DbFileTest, ReopenForReadingOpensWithoutTheLock) {
  const Bytes bytes = Records(2, 64);
  WriteDb(bytes);
  FaultyPlatform faulty(platform_);
  std::unique_ptr<DBFile> db = AttachOk(faulty);
  ASSERT_TRUE(db->LockAndOpenDB());
  db->CloseDB();
  const uint32_t length = db->file_length();
  const uint32_t position = db->read_position();

  ASSERT_TRUE(db->ReopenDBForReading());
  EXPECT_EQ(faulty.open_files(), 1);
  // Without the lock the file is opened for reading only, and the length and position stay those
  // of the last LockAndOpenDB.
  EXPECT_EQ(faulty.open_modes().back(), OpenMode::kRead);
  EXPECT_EQ(faulty.held_levels(), 0);
  EXPECT_TRUE(LockFree());
  EXPECT_EQ(db->file_length(), length);
  EXPECT_EQ(db->read_position(), position);
  EXPECT_EQ(db->header().data_offset, 64u);

  // The next LockAndOpenDB closes it before opening read/write.
  ASSERT_TRUE(db->LockAndOpenDB());
  EXPECT_EQ(faulty.open_files(), 1);
  EXPECT_EQ(faulty.open_modes().back(), OpenMode::kReadWrite);
  db->CloseDB();
  EXPECT_EQ(faulty.open_files(), 0);
  EXPECT_EQ(ReadDb(), bytes);
}

// True does not mean that a file is open: the answer is the same when the file is gone.
TEST_F(DbFileTest, ReopenForReadingAMissingFileAnswersTrue) {
  WriteDb(Records(1));
  FaultyPlatform faulty(platform_);
  std::unique_ptr<DBFile> db = AttachOk(faulty);
  dir_.Remove(kDbName);
  EXPECT_TRUE(db->ReopenDBForReading());
  EXPECT_EQ(faulty.open_files(), 0);
  EXPECT_FALSE(dir_.Exists(kDbName));
}

TEST_F(DbFileTest, DestructionClosesTheFileAndGivesTheLockBack) {
  WriteDb(Records(1));
  FaultyPlatform faulty(platform_);
  std::unique_ptr<DBFile> db = AttachOk(faulty);
  ASSERT_TRUE(db->LockAndOpenDB());
  // The object still has the file open and holds the lock, and its destructor releases the lock on
  // the thread that owns it.
  db.reset();
  EXPECT_EQ(faulty.open_files(), 0);
  EXPECT_EQ(faulty.held_levels(), 0);
  EXPECT_TRUE(LockFree());
}

TEST_F(DbFileTest, LockAndOpenWaitsForAnotherProcessHoldingTheLock) {
  WriteDb(Records(1));
  // Its waits are counted, to see the loader reach its wait.
  FaultyPlatform counting(platform_);
  std::unique_ptr<DBFile> db = AttachOk(counting);
  // The helper appends a record and rewrites the header just before it
  // releases, as the recorder does; a LockAndOpenDB that did not wait would
  // see the old file.
  std::unique_ptr<ChildProcess> holder =
      ChildProcess::Start("dbfile_hold_lock", {LockName(), dir_.HostPath(kDbName)});
  ASSERT_NE(holder, nullptr);
  std::string line;
  // Without this answer the loader might take the lock before the helper does, and nothing about
  // waiting would be shown.
  ASSERT_TRUE(holder->ReadLine(&line, kHelperTimeoutMs));
  ASSERT_EQ(line, "held");

  // The lock is owned per thread: the loader thread opens and closes.
  const int waits_before = counting.waits();
  // Atomic because the main thread polls it while the loader runs. The two plain values are read
  // only after join, which makes the loader's writes visible.
  std::atomic<bool> opened{false};
  int32_t record_count = 0;
  uint32_t file_length = 0;
  std::thread loader([&] {
    opened = db->LockAndOpenDB();
    if (!opened) return;
    record_count = db->header().record_count;
    file_length = db->file_length();
    db->CloseDB();
  });
  // The loader's wait has begun while the helper holds the lock; one that
  // did not wait would open the file at once, and read the old one.
  const bool waiting = WaitUntil([&] { return counting.waits() > waits_before; }, kHungTestBound);
  // A failure is only recorded, so the helper is still told to release and the loader can be
  // joined.
  EXPECT_TRUE(waiting) << "the loader never reached its wait";
  if (waiting) {
    EXPECT_FALSE(WaitUntil([&] { return opened.load(); }, std::chrono::milliseconds(200)));
  }
  ASSERT_TRUE(holder->WriteLine("release"));
  loader.join();
  ASSERT_TRUE(opened.load());
  // These are the values after the helper's append, 2 records and 736 bytes, so header and length
  // were read once the lock was obtained.
  EXPECT_EQ(record_count, 2);
  EXPECT_EQ(file_length, 32u + 2 * 352u);
  EXPECT_EQ(holder->Wait(), 0);
  EXPECT_EQ(ReadDb(), Records(2));
  EXPECT_TRUE(LockFree());
}

TEST_F(DbFileTest, LockOfAKilledHolderIsTakenOver) {
  const Bytes bytes = Records(1);
  WriteDb(bytes);
  std::unique_ptr<DBFile> db = AttachOk(platform_);
  std::unique_ptr<ChildProcess> holder = ChildProcess::Start("dbfile_hold_lock", {LockName()});
  ASSERT_NE(holder, nullptr);
  std::string line;
  ASSERT_TRUE(holder->ReadLine(&line, kHelperTimeoutMs));
  ASSERT_EQ(line, "held");
  holder->Kill();
  // Waits until the process is gone, so that its lock is abandoned before the open below.
  holder->Wait();

  // The killed process never released the lock; the open must succeed all the same, and CloseDB
  // must leave the lock free for others.
  ASSERT_TRUE(db->LockAndOpenDB());
  EXPECT_EQ(db->header().record_count, 1);
  db->CloseDB();
  EXPECT_TRUE(LockFree());
  EXPECT_EQ(ReadDb(), bytes);
}

}  // namespace
}  // namespace torvane::dbfile
