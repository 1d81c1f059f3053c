/*
 * Tests that pin how a slot registry turns a camera, sub-index, kind and mode into a database file
 * name, a slot number, a DBFile and a set of tables. The fixture builds the registry over a
 * temporary folder and a recording platform, so a test controls which files exist and can count
 * searches, configuration reads and lock requests. A typical test calls CreateSlot or
 * GetSlotDBFile before and after writing a file, then checks the slot number, the parallel lists
 * and the recorded calls. A failed first attempt must leave those lists empty, and ReleaseAllSlots
 * must empty them again.
 */
#include "slots/slot_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/locations.h"
#include "dbfile/db_format.h"
#include "platform/platform.h"
#include "support/fixed_bytes.h"
#include "support/profile_platform.h"
#include "support/temp_dir.h"

namespace torvane::slots {
namespace {

constexpr int32_t kVideo = 1;
constexpr int32_t kAudio = kAudioKind;

// One row of the naming rules, used twice: against the pure name function and against a real
// CreateSlot call. The camera is zero-based, while the number in the file name is one higher.
struct FileNameCase {
  int32_t camera;
  int32_t sub_index;
  int32_t kind;
  uint16_t mode;
  const char* file;
};

// Mode 1 rows give the Cam and Aud names, and the other modes shown give Backup and BackupA. An
// audio sub-index of 0 ends in .db and a higher one in .dst with two digits, so camera 4,
// sub-index 10, audio, mode 3 becomes BackupA5.dst10.
const FileNameCase kFileNameCases[] = {
    {0, 0, kVideo, 1, "Cam1.db"},
    {3, 7, kVideo, 1, "Cam4.db"},  // the video file carries no sub-index
    {63, 0, kVideo, 1, "Cam64.db"},
    {0, 0, kAudio, 1, "Aud1.db"},
    {0, 5, kAudio, 1, "Aud1.dst05"},
    {0, 12, kAudio, 1, "Aud1.dst12"},
    {63, 99, kAudio, 1, "Aud64.dst99"},
    {9, 0, kVideo, 0, "Backup10.db"},
    {9, 42, -3, 0, "Backup10.db"},  // any nonzero kind is video
    {0, 0, kAudio, 0, "BackupA1.db"},
    {0, 3, kAudio, 0, "BackupA1.dst03"},
    {4, 0, kVideo, 2, "Backup5.db"},
    {4, 10, kAudio, 3, "BackupA5.dst10"},
};

TEST(DatabaseFileNameTest, FollowsKindSubIndexAndMode) {
  for (const FileNameCase& c : kFileNameCases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(std::string("D:\\Rec\\") + c.file,
              DatabaseFileName("D:\\Rec\\", c.camera, c.sub_index, c.kind, c.mode));
    // The directory is put in front as it stands: an empty one yields the bare name, with no
    // separator added.
    EXPECT_EQ(c.file, DatabaseFileName("", c.camera, c.sub_index, c.kind, c.mode));
  }
  // The result is 259 + 15 = 274 characters long, so a name cut off at a shorter length fails
  // here.
  const std::string long_directory(259, 'd');
  EXPECT_EQ(long_directory + "BackupA64.dst99",
            DatabaseFileName(long_directory, 63, 99, kAudio, 0));
}

// The machine as the registry sees it: "DOM" names a chosen folder, the
// program may sit in a chosen place, lock creation can be refused, and every
// lock handle's close is recorded.
class RegistryPlatform : public testing::ProfilePlatform {
 public:
  RegistryPlatform() : ProfilePlatform(platform::Platform::Default(), Others::kDefault) {}

  std::string executable;  // empty: the real one
  bool refuse_mutexes = false;
  int finds = 0;
  // Each requested name, recorded even when the request is refused, so failed attempts can be
  // counted.
  std::vector<std::string> mutex_names;
  // Filled by the destructors of the lock handles through a raw pointer, so this object must
  // outlive each handle it gave out.
  std::vector<std::string> closed_mutexes;

  std::string ExecutablePath() override {
    return executable.empty() ? target().ExecutablePath() : executable;
  }
  bool FindFirstExists(const std::string& path) override {
    ++finds;
    return target().FindFirstExists(path);
  }
  platform::Status CreateNamedMutex(const std::string& name,
                                    std::unique_ptr<platform::NamedMutex>* mutex) override {
    mutex_names.push_back(name);
    // The caller's pointer is cleared first, so a refusal or a failed real call hands back null.
    mutex->reset();
    if (refuse_mutexes) return platform::Status::kAccessDenied;
    std::unique_ptr<platform::NamedMutex> real;
    const platform::Status status = target().CreateNamedMutex(name, &real);
    if (status == platform::Status::kOk) {
      *mutex = std::make_unique<RecordingMutex>(std::move(real), name, &closed_mutexes);
    }
    return status;
  }

 private:
  // Passes waiting and releasing on to the real lock and logs its name on destruction. The log
  // entry is made before real_ is destroyed, because a destructor body runs ahead of its members'
  // destructors.
  class RecordingMutex : public platform::NamedMutex {
   public:
    RecordingMutex(std::unique_ptr<platform::NamedMutex> real, std::string name,
                   std::vector<std::string>* closed)
        : real_(std::move(real)), name_(std::move(name)), closed_(closed) {}
    ~RecordingMutex() override { closed_->push_back(name_); }
    platform::WaitResult Wait(uint32_t timeout_ms) override { return real_->Wait(timeout_ms); }
    bool Release() override { return real_->Release(); }

   private:
    std::unique_ptr<platform::NamedMutex> real_;
    std::string name_;
    std::vector<std::string>* closed_;
  };
};

// The expected name of a video lock; the number is the one-based camera number, so camera 0 uses
// VideoLock(1).
std::string VideoLock(int number) {
  return "BrelvanorUpdateDatabaseHeaderByQev " + std::to_string(number) + " local";
}
std::string AudioLock(int number) {
  return "BrelvanorUpdateAudioDatabaseHeaderByQev " + std::to_string(number) + " local";
}

class SlotRegistryTest : public ::testing::Test {
 protected:
  SlotRegistryTest()
      : locations_(platform_), registry_(platform_, locations_, read_only_, db_files_, tables_) {
    platform_.set_dom(dir_.win());
  }

  // A database with a consistent header and no record.
  void WriteDatabase(const std::string& name) {
    dbfile::DBHeader header;
    header.written = 1;
    std::vector<uint8_t> bytes(dbfile::kHeaderSize);
    dbfile::EncodeHeader(header, testing::FixedBytes<dbfile::kHeaderSize>(bytes));
    dir_.WriteFile(name, bytes);
  }

  // Checks the seven lists as well as the count, so a failed creation that left an entry behind in
  // just one of them shows up.
  void ExpectNoSlots() {
    EXPECT_EQ(0, registry_.slot_count());
    EXPECT_TRUE(db_files_.empty());
    EXPECT_TRUE(tables_.names.empty());
    EXPECT_TRUE(tables_.kinds.empty());
    EXPECT_TRUE(tables_.starts.empty());
    EXPECT_TRUE(tables_.ends.empty());
    EXPECT_TRUE(tables_.offsets.empty());
    EXPECT_TRUE(tables_.paths.empty());
  }

  // The lists run in parallel with one entry per slot; unequal lengths would pair a file with
  // another slot's tables.
  void ExpectListsOfLength(std::size_t length) {
    EXPECT_EQ(length, db_files_.size());
    EXPECT_EQ(length, tables_.names.size());
    EXPECT_EQ(length, tables_.kinds.size());
    EXPECT_EQ(length, tables_.starts.size());
    EXPECT_EQ(length, tables_.ends.size());
    EXPECT_EQ(length, tables_.offsets.size());
    EXPECT_EQ(length, tables_.paths.size());
  }

  // Destroyed last: the slots' files are closed before the folder goes.
  testing::TempDir dir_;
  // Declared before db_files_ and so destroyed after it: closing a slot's lock during teardown
  // still writes to closed_mutexes in here.
  RegistryPlatform platform_;
  config::Locations locations_;
  dbfile::ReadOnlySwitch read_only_;
  DBFileList db_files_;
  RecordTableLists tables_;
  SlotRegistry registry_;
};

TEST_F(SlotRegistryTest, CreatesEachFileOfTheTable) {
  // Mode 2 looks beside the program: put the program in the same folder.
  platform_.executable = dir_.WinPath("Player.exe");
  for (const FileNameCase& c : kFileNameCases) {
    SCOPED_TRACE(c.file);
    // A registry of its own: some rows share a key in different modes.
    DBFileList db_files;
    RecordTableLists tables;
    SlotRegistry registry(platform_, locations_, read_only_, db_files, tables);
    // The file does not exist yet, so this must fail without using up number 0, which the call
    // after WriteDatabase expects.
    EXPECT_EQ(kNoSlot, registry.CreateSlot(c.camera, c.sub_index, c.kind, c.mode));
    WriteDatabase(c.file);
    ASSERT_EQ(0, registry.CreateSlot(c.camera, c.sub_index, c.kind, c.mode));
    EXPECT_EQ(0, registry.SlotIndex(c.camera, c.sub_index, c.kind));
    ASSERT_NE(nullptr, registry.db_file(0));
    EXPECT_EQ(dir_.WinPath(c.file), registry.db_file(0)->path());
    // The row with kind -3 expects false here: only kAudio makes an audio file.
    EXPECT_EQ(c.kind == kAudio, registry.db_file(0)->audio());
    EXPECT_EQ(1, registry.slot_count());
    // Two rows use Backup10.db; if the first left it behind, the second row's opening kNoSlot
    // check would fail.
    dir_.Remove(c.file);
  }
}

TEST_F(SlotRegistryTest, VideoAndAudioShareOneNumbering) {
  WriteDatabase("Cam1.db");
  WriteDatabase("Aud6.db");
  EXPECT_EQ(0, registry_.CreateSlot(0, 0, kVideo, config::kRecorderMode));
  // The audio map is apart from the video map.
  EXPECT_EQ(kNoSlot, registry_.SlotIndex(0, 0, kAudio));
  EXPECT_EQ(1, registry_.CreateSlot(5, 0, kAudio, config::kRecorderMode));
  EXPECT_EQ(0, registry_.SlotIndex(0, 0, kVideo));
  EXPECT_EQ(1, registry_.SlotIndex(5, 0, kAudio));
  EXPECT_EQ(kNoSlot, registry_.SlotIndex(5, 0, kVideo));
  EXPECT_EQ(2, registry_.slot_count());
  ExpectListsOfLength(2);
  // The lock names carry the camera number: the video one, and the audio
  // one with the camera number as its channel.
  EXPECT_EQ((std::vector<std::string>{VideoLock(1), AudioLock(6)}), platform_.mutex_names);
  for (int32_t slot = 0; slot < 2; ++slot) {
    const SlotTables tables = registry_.tables(slot);
    EXPECT_EQ(0, tables.names->GetSize());
    EXPECT_EQ(0, tables.kinds->GetSize());
    EXPECT_EQ(0, tables.starts->GetSize());
    EXPECT_EQ(0, tables.ends->GetSize());
    EXPECT_EQ(0, tables.offsets->GetSize());
    EXPECT_EQ(0, tables.paths->GetSize());
  }
}

TEST_F(SlotRegistryTest, SubIndicesOfOneCameraAreSeparateSlotsOnOneFile) {
  WriteDatabase("Cam4.db");
  ASSERT_EQ(0, registry_.CreateSlot(3, 0, kVideo, config::kRecorderMode));
  ASSERT_EQ(1, registry_.CreateSlot(3, 7, kVideo, config::kRecorderMode));
  EXPECT_NE(registry_.db_file(0), registry_.db_file(1));
  EXPECT_EQ(dir_.WinPath("Cam4.db"), registry_.db_file(0)->path());
  EXPECT_EQ(dir_.WinPath("Cam4.db"), registry_.db_file(1)->path());
  const SlotTables first = registry_.tables(0);
  const SlotTables second = registry_.tables(1);
  // A set drops duplicates, so two slots with six tables each give 12 only if no table is shared.
  const std::set<const void*> addresses = {
      first.names,  first.kinds,  first.starts,  first.ends,  first.offsets,  first.paths,
      second.names, second.kinds, second.starts, second.ends, second.offsets, second.paths};
  EXPECT_EQ(12u, addresses.size());
  // Asking again for an existing key makes no second slot.
  EXPECT_EQ(1, registry_.CreateSlot(3, 7, kVideo, config::kRecorderMode));
  ExpectListsOfLength(2);
  // Filling one slot's table leaves the other's alone.
  ASSERT_EQ(0, first.names->Add("20150302143005250"));
  EXPECT_EQ(0, second.names->GetSize());
}

TEST_F(SlotRegistryTest, TableAddressesStayWhileSlotsAreAdded) {
  WriteDatabase("Cam1.db");
  ASSERT_EQ(0, registry_.CreateSlot(0, 0, kVideo, config::kRecorderMode));
  const SlotTables first = registry_.tables(0);
  dbfile::DBFile* const first_file = registry_.db_file(0);
  // Each round lengthens the lists, which may move their elements in memory. Pointers taken before
  // the loop stay valid only if the tables and files are held apart from that storage. Sub-index 0
  // took slot 0, so each sub-index here equals its slot number.
  for (int32_t sub = 1; sub < kSubIndexCount; ++sub) {
    ASSERT_EQ(sub, registry_.CreateSlot(0, sub, kVideo, config::kRecorderMode));
  }
  EXPECT_EQ(first.names, registry_.tables(0).names);
  EXPECT_EQ(first.paths, registry_.tables(0).paths);
  EXPECT_EQ(first_file, registry_.db_file(0));
}

TEST_F(SlotRegistryTest, MissingFileLeavesNothingAndIsFoundOnceItAppears) {
  EXPECT_EQ(kNoSlot, registry_.CreateSlot(2, 0, kVideo, config::kRecorderMode));
  // GetSlotDBFile tries to create a missing slot by itself, so this is a second full attempt,
  // which explains the counts of 2 below.
  EXPECT_EQ(nullptr, registry_.GetSlotDBFile(2, 0, kVideo, config::kRecorderMode));
  ExpectNoSlots();
  EXPECT_EQ(kNoSlot, registry_.SlotIndex(2, 0, kVideo));
  // The search comes before the lock: with no file found, no lock is requested.
  EXPECT_TRUE(platform_.mutex_names.empty());
  // Every attempt reads "DOM" and searches again.
  EXPECT_EQ(2, platform_.profile_reads());
  EXPECT_EQ(2, platform_.finds);

  WriteDatabase("Cam3.db");
  dbfile::DBFile* const file = registry_.GetSlotDBFile(2, 0, kVideo, config::kRecorderMode);
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(dir_.WinPath("Cam3.db"), file->path());
  EXPECT_EQ(0, registry_.SlotIndex(2, 0, kVideo));
  ExpectListsOfLength(1);

  // An existing slot is one map read: no configuration read, no search.
  const int reads = platform_.profile_reads();
  const int finds = platform_.finds;
  EXPECT_EQ(file, registry_.GetSlotDBFile(2, 0, kVideo, config::kRecorderMode));
  EXPECT_EQ(reads, platform_.profile_reads());
  EXPECT_EQ(finds, platform_.finds);
  ExpectListsOfLength(1);
}

TEST_F(SlotRegistryTest, ChangedDomCountsAtTheNextAttempt) {
  testing::TempDir elsewhere;
  WriteDatabase("Cam1.db");
  // Cam1.db exists only in dir_, so the next attempt fails because of the configured folder alone.
  platform_.set_dom(elsewhere.win());
  EXPECT_EQ(kNoSlot, registry_.CreateSlot(0, 0, kVideo, config::kRecorderMode));
  // Without its trailing backslash the folder is found all the same.
  platform_.set_dom(dir_.win().substr(0, dir_.win().size() - 1));
  EXPECT_EQ(0, registry_.CreateSlot(0, 0, kVideo, config::kRecorderMode));
  EXPECT_EQ(dir_.WinPath("Cam1.db"), registry_.db_file(0)->path());
}

TEST_F(SlotRegistryTest, ModeDecidesTheFile) {
  WriteDatabase("Cam1.db");
  EXPECT_EQ(kNoSlot, registry_.CreateSlot(0, 0, kVideo, 0));  // Backup1.db is missing
  WriteDatabase("Backup1.db");
  EXPECT_EQ(0, registry_.CreateSlot(0, 0, kVideo, 0));
  EXPECT_EQ(dir_.WinPath("Backup1.db"), registry_.db_file(0)->path());
}

TEST_F(SlotRegistryTest, BesideProgramModeLooksInTheProgramDirectory) {
  testing::TempDir program;
  platform_.executable = program.WinPath("Player.exe");
  WriteDatabase("Backup1.db");  // in the "DOM" folder: not looked at
  EXPECT_EQ(kNoSlot, registry_.CreateSlot(0, 0, kVideo, config::kBesideProgramMode));
  dbfile::DBHeader header;
  std::vector<uint8_t> bytes(dbfile::kHeaderSize);
  dbfile::EncodeHeader(header, testing::FixedBytes<dbfile::kHeaderSize>(bytes));
  program.WriteFile("Backup1.db", bytes);
  EXPECT_EQ(0, registry_.CreateSlot(0, 0, kVideo, config::kBesideProgramMode));
  EXPECT_EQ(program.WinPath("Backup1.db"), registry_.db_file(0)->path());
  // The directory comes from ExecutablePath, so neither attempt reads "DOM".
  EXPECT_EQ(0, platform_.profile_reads());
}

TEST_F(SlotRegistryTest, AFolderOfThatNameCountsAsFound) {
  dir_.MakeDir("Cam1.db");
  // The search result alone decides; whether the match can be opened as a database plays no part
  // in getting a slot.
  EXPECT_EQ(0, registry_.CreateSlot(0, 0, kVideo, config::kRecorderMode));
  EXPECT_EQ(0, registry_.tables(0).names->GetSize());
}

TEST_F(SlotRegistryTest, OutOfRangeArgumentsMakeNoSlot) {
  struct RangeCase {
    int32_t camera;
    int32_t sub_index;
    const char* file;  // what the file would be called without the check
  };
  // Each row names the file that the arithmetic would lead to, such as camera -1 giving number 0
  // and Cam0.db. As that file exists, the video calls can fail only because of the range check.
  // Valid cameras are 0 to 63 and valid sub-indices 0 to 99.
  const RangeCase cases[] = {
      {-1, 0, "Cam0.db"},
      {64, 0, "Cam65.db"},
      {0, -1, "Cam1.db"},
      {0, 100, "Cam1.db"},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.camera) + "/" + std::to_string(c.sub_index));
    WriteDatabase(c.file);
    EXPECT_EQ(kNoSlot, registry_.CreateSlot(c.camera, c.sub_index, kVideo, 1));
    EXPECT_EQ(nullptr, registry_.GetSlotDBFile(c.camera, c.sub_index, kVideo, 1));
    EXPECT_EQ(nullptr, registry_.GetSlotDBFile(c.camera, c.sub_index, kAudio, 1));
  }
  ExpectNoSlots();
}

TEST_F(SlotRegistryTest, LockThatCannotBeCreatedMakesNoSlot) {
  WriteDatabase("Cam1.db");
  platform_.refuse_mutexes = true;
  EXPECT_EQ(kNoSlot, registry_.CreateSlot(0, 0, kVideo, config::kRecorderMode));
  EXPECT_EQ(nullptr, registry_.GetSlotDBFile(0, 0, kVideo, config::kRecorderMode));
  ExpectNoSlots();
  EXPECT_EQ(kNoSlot, registry_.SlotIndex(0, 0, kVideo));
  // One request from each of the two calls: a refusal is neither retried within a call nor
  // remembered for the next.
  EXPECT_EQ(2u, platform_.mutex_names.size());
  // The next call tries again.
  platform_.refuse_mutexes = false;
  EXPECT_EQ(0, registry_.CreateSlot(0, 0, kVideo, config::kRecorderMode));
  ExpectListsOfLength(1);
}

TEST_F(SlotRegistryTest, ReleaseAllSlotsDestroysEveryFileInSlotOrderAndEveryTable) {
  WriteDatabase("Cam1.db");
  WriteDatabase("Aud2.dst03");
  WriteDatabase("Cam3.db");
  ASSERT_EQ(0, registry_.CreateSlot(0, 0, kVideo, config::kRecorderMode));
  ASSERT_EQ(1, registry_.CreateSlot(1, 3, kAudio, config::kRecorderMode));
  ASSERT_EQ(2, registry_.CreateSlot(2, 0, kVideo, config::kRecorderMode));
  ASSERT_EQ(3, registry_.CreateSlot(0, 9, kVideo, config::kRecorderMode));
  for (int32_t slot = 0; slot < 4; ++slot) {
    const SlotTables tables = registry_.tables(slot);
    ASSERT_EQ(0, tables.names->Add("20150302143005250"));
    ASSERT_EQ(0, tables.kinds->Add(1));
    ASSERT_EQ(0, tables.starts->Add("20150302143005250"));
    ASSERT_EQ(0, tables.ends->Add("20150302143010000"));
    ASSERT_EQ(0, tables.offsets->Add(32));
    ASSERT_EQ(0, tables.paths->Add("D:\\Rec\\Event20150302143005250.avi"));
  }
  ASSERT_TRUE(platform_.closed_mutexes.empty());
  registry_.ReleaseAllSlots();
  // Slots 0 and 3 both belong to camera 0, so VideoLock(1) appears twice, first and last. The lock
  // name ignores the sub-index, but each slot has a handle of its own, closed when the slot is
  // released.
  EXPECT_EQ((std::vector<std::string>{VideoLock(1), AudioLock(2), VideoLock(3), VideoLock(1)}),
            platform_.closed_mutexes);
  ExpectNoSlots();
  // Releasing twice is harmless.
  registry_.ReleaseAllSlots();
  ExpectNoSlots();
}

}  // namespace
}  // namespace torvane::slots
