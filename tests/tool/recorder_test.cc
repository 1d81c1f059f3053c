// The tool's recorder when a write fails part way: every write and every
// read it makes before one is failed in turn, and the database file must be
// left byte for byte as it was (absent when it was), the lock given back
// and no file left open.
#include "recorder/recorder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "support/db_builder.h"
#include "support/faulty_platform.h"
#include "support/temp_dir.h"
#include "support/unique_name.h"

namespace torvane::testing {
namespace {

using platform::Status;
using tool::Recorder;

constexpr char kFile[] = "Cam1.db";

RecordFields Clip(const std::string& stamp) {
  RecordFields record;
  record.stamp = stamp;
  record.directory = "D:\\Rec\\Cam1";
  return record;
}

// Turns the builder's fields into the record Append takes, so that Clip describes stored and added
// clips alike.
dbfile::DBRecord Record(const RecordFields& fields) {
  dbfile::DBRecord record;
  record.status = fields.status;
  record.stamp = fields.stamp;
  record.directory = fields.directory;
  record.sub_index = fields.sub_index;
  return record;
}

// A consistent database of three clips.
std::vector<uint8_t> ThreeClips() {
  return DbBuilder()
      .AppendRecord(Clip("20240301120000000"))
      .AppendRecord(Clip("20240301120100000"))
      .AppendRecord(Clip("20240301120200000"))
      .WithLatestStamp("20240301120200000")
      .Bytes();
}

// The change under test, through a recorder over `platform`.
using Change = bool (*)(Recorder& recorder, std::string* error);

bool AppendClip(Recorder& recorder, std::string* error) {
  return recorder.Append(Record(Clip("20240301120300000")), nullptr, error);
}

// Requires `found` too: a call that succeeds without meeting the clip counts as no change and
// fails the fault-free round.
bool RemoveSecondClip(Recorder& recorder, std::string* error) {
  bool found = false;
  return recorder.Remove("20240301120100000", 0, &found, error) && found;
}

bool RemoveSecondClipAt(Recorder& recorder, std::string* error) {
  bool found = false;
  return recorder.RemoveAt(1, "20240301120100000", 0, &found, error) && found;
}

bool RecoverHeader(Recorder& recorder, std::string* error) {
  std::string newest;
  return recorder.Recover(&newest, error);
}

struct UndoCase {
  const char* name;
  // The file before the change; absent when null.
  std::vector<uint8_t> (*before)();
  Change change;
};

// Two records under a header that counts one and names the first clip's stamp as latest, as if the
// header update had been missed.
std::vector<uint8_t> HeaderBehind() {
  return DbBuilder()
      .AppendRecord(Clip("20240301120000000"))
      .AppendRecord(Clip("20240301120100000"))
      .WithRecordCount(1)
      .WithLiveCount(1)
      .WithLatestStamp("20240301120000000")
      .Bytes();
}

std::vector<uint8_t> PartialAtTheEnd() {
  return DbBuilder()
      .AppendRecord(Clip("20240301120000000"))
      .AppendPartial(300, Clip("20240301120100000"))
      .Bytes();
}

// A file that exists without bytes is compared by content afterwards; a null `before` is checked
// for absence instead.
std::vector<uint8_t> Empty() { return {}; }

const UndoCase kUndoCases[] = {
    {"append to a consistent database", ThreeClips, AppendClip},
    {"append after records without their header", HeaderBehind, AppendClip},
    {"append over a partial record", PartialAtTheEnd, AppendClip},
    {"append to an empty file", Empty, AppendClip},
    {"append to a missing file", nullptr, AppendClip},
    {"remove by stamp", ThreeClips, RemoveSecondClip},
    {"remove by place", ThreeClips, RemoveSecondClipAt},
    {"recover a header behind its records", HeaderBehind, RecoverHeader},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UndoCase; without it, failures print the struct's raw bytes.
void PrintTo(const UndoCase& c, std::ostream* out) { *out << c.name; }

class RecorderUndoTest : public ::testing::TestWithParam<UndoCase> {};

TEST_P(RecorderUndoTest, AFailedWriteLeavesTheFileAsItWas) {
  const UndoCase& c = GetParam();
  const std::vector<uint8_t> before = c.before != nullptr ? c.before() : std::vector<uint8_t>();
  int walked = 0;
  // A failed close is reported, not undone: what it lost is unknown.
  for (FileOp op : {FileOp::kOpen, FileOp::kLength, FileOp::kSeek, FileOp::kRead, FileOp::kWrite}) {
    // Raises `nth` until the change makes fewer calls of this operation than that. If a change
    // reads three times, rounds 1 to 3 each fail one read, and round 4 fires no fault, expects
    // success and ends the loop.
    for (int nth = 1;; ++nth) {
      TempDir dir;
      if (c.before != nullptr) dir.WriteFile(kFile, before);
      FaultyPlatform faulty(platform::Platform::Default());
      // A new name on every round, so a lock left held by a failed round cannot disturb the next
      // one.
      const std::string lock_name = UniqueName("recorder-undo");
      Recorder recorder(faulty, dir.HostPath(kFile), dir.WinPath(kFile), lock_name);
      std::string error;
      ASSERT_TRUE(recorder.Open(&error)) << error;
      // Set only after Open has succeeded, so that the fault strikes during the change and not
      // while the recorder opens.
      faulty.FailFileOp(op, nth, Status::kIoError);
      const bool changed = c.change(recorder, &error);
      if (faulty.faults_fired() == 0) {
        // Fewer calls than `nth`: the change went through.
        EXPECT_TRUE(changed) << error;
        break;
      }
      ++walked;
      SCOPED_TRACE(std::string(c.name) + ", call " + std::to_string(nth) + " of op " +
                   std::to_string(static_cast<int>(op)) + " failed");
      EXPECT_FALSE(changed);
      EXPECT_FALSE(error.empty());
      // The change has to fail, but its undo must not: an error with this text would report a
      // second failure.
      EXPECT_EQ(error.find("undoing the change failed"), std::string::npos) << error;
      if (c.before != nullptr) {
        EXPECT_EQ(dir.ReadFile(kFile), before);
      } else {
        EXPECT_FALSE(dir.Exists(kFile));
      }
      // Checked while the recorder is still alive, so the failed change itself must have released
      // the lock and closed the file; the destructor cannot hide a leak.
      EXPECT_EQ(faulty.held_levels(), 0);
      EXPECT_EQ(faulty.open_files(), 0);
    }
  }
  // If no fault ever fired, every loop would end in its first round and no undo would have been
  // checked.
  EXPECT_GT(walked, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, RecorderUndoTest, ::testing::ValuesIn(kUndoCases),
                         [](const ::testing::TestParamInfo<UndoCase>& param_info) {
                           // GoogleTest refuses spaces in parameter names, so only letters and
                           // digits stay: "remove by stamp" becomes "removebystamp". Case names
                           // must still differ after that, since duplicates are refused too.
                           std::string name;
                           for (const char* p = param_info.param.name; *p != '\0'; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

}  // namespace
}  // namespace torvane::testing
