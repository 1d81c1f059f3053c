// The library beside a recorder that writes at full speed: two processes of
// the real tool (`torvane record`, one per sub-index of one camera's video
// database) append clips and remove old ones, one database lock hold per
// clip, while this process runs refresh loads and full loads of both
// sub-indices. Every table a load leaves must describe the file exactly as
// the recorder wrote it at some moment during the load, the library must
// write nothing, and at the end the database must pass the recorder's own
// check.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clips/time_stamp.h"
#include "dbfile/db_format.h"
#include "dbfile/db_lock.h"
#include "exports/camera_calls.h"
#include "live/tool_path.h"
#include "slots/record_array.h"
#include "slots/slot_registry.h"
#include "support/child_process.h"
#include "support/faulty_platform.h"
#include "support/fixed_bytes.h"
#include "support/library_fixture.h"

namespace torvane::testing {
namespace {

using dbfile::kHeaderSize;
using dbfile::kRecordSize;

// A camera that no other test program uses, so that its database lock is
// this test's alone.
constexpr int32_t kCamera = 40;
constexpr int kCameraNumber = kCamera + 1;
constexpr char kDatabase[] = "Cam41.db";

// Each iteration runs one refresh load and one full load (ReLoadDB, then
// LoadDB) of each sub-index.
constexpr int kIterations = 1000;
// Clips in all, half of them of each sub-index.
constexpr int kClips = 20000;
// Every load reads the whole file, so most loads are spent while it is
// small: up to this iteration the recorders append one clip per iteration,
// while its loads run; after it the file grows geometrically to kClips.
constexpr int kSlowIterations = 900;
// A recorder that has not answered a step by then has hung.
constexpr int kStepTimeoutMs = 120000;
// Failures reported one by one before the rest are only counted.
constexpr int kMaxReported = 20;

// "R records, L live: VERDICT" of the row that the check of a database
// writes under the table's `header`. The cells are told apart by blanks,
// which none holds for a database with live clips in a folder without
// blanks.
std::string CheckVerdict(const std::string& header, const std::string& row) {
  std::istringstream names(header);
  std::istringstream cells(row);
  std::map<std::string, std::string> by_name;
  std::string name;
  std::string cell;
  while (names >> name && cells >> cell) by_name[name] = cell;
  return by_name["records"] + " records, " + by_name["live"] + " live: " + by_name["verdict"];
}

// What the recorder of each sub-index writes.
struct Stream {
  int sub_index;
  uint8_t status;     // --status: tells the streams' clips apart in the kind table
  const char* start;  // --start
  int remove_every;   // --remove-every
};
constexpr Stream kStreams[] = {
    {0, 1, "20240301000000000", 7},
    {1, 2, "20240301120000000", 5},
};

// The clips the database holds in all after iteration `i` (0: before the
// first): two, then one more per iteration, then geometric growth that ends
// at kClips with the last iteration.
int ClipsAfter(int i) {
  if (i <= kSlowIterations) return i + 2;
  const double first = kSlowIterations + 2;
  const double fraction =
      static_cast<double>(i - kSlowIterations) / (kIterations - kSlowIterations);
  return static_cast<int>(std::lround(first * std::pow(kClips / first, fraction)));
}

// Of those, the ones of stream `s`: the first stream gets the odd one.
int StreamClipsAfter(int i, int s) {
  const int all = ClipsAfter(i);
  return s == 0 ? (all + 1) / 2 : all / 2;
}

// The file as the test reads it, without the lock: records never move and
// only their Status byte changes, so every record a load saw is there.
class FileImage {
 public:
  explicit FileImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  int32_t records() const {
    return bytes_.size() < kHeaderSize
               ? 0
               : static_cast<int32_t>((bytes_.size() - kHeaderSize) / kRecordSize);
  }
  // REQUIRES: 0 <= index < records().
  dbfile::DBRecord Record(int32_t index) const {
    return dbfile::DecodeRecord(
        FixedBytes<kRecordSize>(bytes_, kHeaderSize + size_t{kRecordSize} * index));
  }
  uint8_t Status(int32_t index) const {
    return bytes_[kHeaderSize + size_t{kRecordSize} * index + dbfile::kRecordStatusOffset];
  }
  uint8_t SubIndex(int32_t index) const {
    return bytes_[kHeaderSize + size_t{kRecordSize} * index + dbfile::kRecordSubIndexOffset];
  }

 private:
  std::vector<uint8_t> bytes_;
};

enum class Load { kRefresh, kFull };

class LiveRecorderTest : public LibraryTest {
 protected:
  LiveRecorderTest() : counting_(test_platform()) {}
  // The library goes before the platform it uses.
  ~LiveRecorderTest() override { StopLibrary(); }

  // The whole records in the file, measured under the database lock: every
  // one of them was complete before the load that follows began.
  int32_t RecordsNow() {
    if (snapshot_lock_ == nullptr) {
      snapshot_lock_ =
          dbfile::DBLock::Create(platform::Platform::Default(),
                                 dbfile::VideoLockName(kCameraNumber, slots::kLocalLocation));
    }
    uint32_t size = 0;
    EXPECT_TRUE(snapshot_lock_->Lock(platform::kInfiniteWait));
    const platform::Status status =
        platform::Platform::Default().FileSize(dir().WinPath(kDatabase), &size);
    snapshot_lock_->Unlock();
    EXPECT_EQ(status, platform::Status::kOk);
    return size < kHeaderSize ? 0 : static_cast<int32_t>((size - kHeaderSize) / kRecordSize);
  }

  // Reports one inconsistency of a load.
  void Inconsistent(Load load, int sub_index, int iteration, const std::string& what) {
    ++inconsistencies_;
    if (inconsistencies_ <= kMaxReported) {
      ADD_FAILURE() << (load == Load::kFull ? "full" : "refresh") << " load of sub-index "
                    << sub_index << " in iteration " << iteration << ": " << what;
    }
  }

  // Checks the tables that `load` of `stream` left against the file: equal
  // lengths, every entry the record the recorder wrote at its offset, file
  // order, and every clip that was complete before the load began
  // (`records_before`) and is still live now present.
  void CheckLoad(Load load, const Stream& stream, int iteration, int32_t records_before,
                 const FileImage& image) {
    const int sub = stream.sub_index;
    const slots::SlotTables t = Tables(kCamera, sub, kVideo);
    const int32_t n = t.names->GetSize();
    if (!EqualLengths(kCamera, sub, kVideo)) {
      Inconsistent(load, sub, iteration, "table lengths differ");
      return;
    }
    if (counting_.held_levels() != 0 || counting_.open_files() != 0) {
      Inconsistent(load, sub, iteration, "a lock level or a file is still held after the call");
    }
    const char* prefix = sub == 0 ? "\\Event" : "\\QzDST";
    std::vector<int32_t> indices;
    for (int32_t j = 0; j < n; ++j) {
      const uint32_t offset = t.offsets->GetAt(j);
      const std::string where =
          "entry " + std::to_string(j) + " (offset " + std::to_string(offset) + ")";
      if (offset < kHeaderSize || (offset - kHeaderSize) % kRecordSize != 0) {
        Inconsistent(load, sub, iteration, where + ": not the offset of a record");
        return;
      }
      // A refresh reports the offset just past the record.
      const int32_t index = static_cast<int32_t>((offset - kHeaderSize) / kRecordSize) -
                            (load == Load::kRefresh ? 1 : 0);
      if (index < 0 || index >= image.records()) {
        Inconsistent(load, sub, iteration, where + ": no such record in the file");
        return;
      }
      if (!indices.empty() && index <= indices.back()) {
        Inconsistent(load, sub, iteration, where + ": out of file order");
      }
      indices.push_back(index);
      const dbfile::DBRecord record = image.Record(index);
      std::string name = record.stamp;
      if (load == Load::kRefresh && name.size() == dbfile::kRecordStampWidth) {
        name.replace(15, 2, "00");
      }
      if (record.sub_index != sub) {
        Inconsistent(load, sub, iteration,
                     where + ": a record of sub-index " + std::to_string(record.sub_index));
      }
      if (t.kinds->GetAt(j) != stream.status ||
          (record.status != 0 && record.status != stream.status)) {
        Inconsistent(load, sub, iteration, where + ": status " + std::to_string(t.kinds->GetAt(j)));
      }
      if (name != t.names->GetAt(j)) {
        Inconsistent(load, sub, iteration,
                     where + ": clip name " + t.names->GetAt(j) + ", the record says " + name);
      }
      if (record.directory + prefix + record.stamp + ".avi" != t.paths->GetAt(j)) {
        Inconsistent(load, sub, iteration, where + ": clip path " + t.paths->GetAt(j));
      }
      if (j + 1 < n) {
        if (name != t.starts->GetAt(j) || name != t.ends->GetAt(j)) {
          Inconsistent(load, sub, iteration, where + ": start or end is not the clip name");
        }
      } else {
        // The last clip's times come from its file: the name's time to the
        // second, and one second more for its single text sample.
        const std::string start = record.stamp.substr(0, 14) + "000";
        if (start != t.starts->GetAt(j) ||
            clips::NextSecondStamp(platform::Platform::Default(), start) != t.ends->GetAt(j)) {
          Inconsistent(
              load, sub, iteration,
              where + ": last entry runs from " + t.starts->GetAt(j) + " to " + t.ends->GetAt(j));
        }
      }
    }
    // A clip live now was live during the load: a removed clip never comes
    // back.
    size_t next = 0;
    for (int32_t index = 0; index < records_before && index < image.records(); ++index) {
      if (image.SubIndex(index) != sub || image.Status(index) == 0) continue;
      while (next < indices.size() && indices[next] < index) ++next;
      if (next == indices.size() || indices[next] != index) {
        Inconsistent(load, sub, iteration,
                     "record " + std::to_string(index) + ", written before the load, is missing");
        return;
      }
    }
  }

  FileImage ReadImage() const { return FileImage(dir().ReadFile(kDatabase)); }

  // The file's size now, without the lock.
  uint32_t SizeNow() const {
    uint32_t size = 0;
    (void)platform::Platform::Default().FileSize(dir().WinPath(kDatabase), &size);
    return size;
  }

  // Runs one export call and counts it among the loads that the recorders
  // wrote during when the file grew meanwhile.
  template <typename Call>
  bool CountedLoad(Call call) {
    const uint32_t before = SizeNow();
    const bool answer = call();
    if (SizeNow() != before) ++loads_met_;
    return answer;
  }

  // Starts the recorder of `stream`, driven step by step.
  std::unique_ptr<ChildProcess> StartRecorder(const Stream& stream) {
    return ChildProcess::StartProgram(ToolPath(), {"record",
                                                   "--db-dir",
                                                   dir().host(),
                                                   "--camera",
                                                   std::to_string(kCameraNumber),
                                                   "--sub",
                                                   std::to_string(stream.sub_index),
                                                   "--status",
                                                   std::to_string(stream.status),
                                                   "--start",
                                                   stream.start,
                                                   "--every",
                                                   "0.1",
                                                   "--clips",
                                                   "avi",
                                                   "--remove-every",
                                                   std::to_string(stream.remove_every),
                                                   "--count",
                                                   std::to_string(kClips / 2),
                                                   "--steps"});
  }

  FaultyPlatform counting_;  // counts the library's file operations; no fault is armed
  std::unique_ptr<dbfile::DBLock> snapshot_lock_;
  int inconsistencies_ = 0;
  int loads_met_ = 0;  // loads during which a recorder appended
};

// The answer of a recorder to one step: "appended A removed R".
bool ReadStepAnswer(ChildProcess& recorder, int64_t* appended, int64_t* removed) {
  std::string line;
  if (!recorder.ReadLine(&line, kStepTimeoutMs)) return false;
  long long a = 0;
  long long r = 0;
  if (std::sscanf(line.c_str(), "appended %lld removed %lld", &a, &r) != 2) return false;
  *appended = a;
  *removed = r;
  return true;
}

TEST_F(LiveRecorderTest, LoadsBesideARecorderWritingAtFullSpeed) {
  ASSERT_TRUE(ToolExists()) << ToolPath();
  const auto started = std::chrono::steady_clock::now();
  StartLibrary(counting_);

  std::vector<std::unique_ptr<ChildProcess>> recorders;
  for (const Stream& stream : kStreams) {
    recorders.push_back(StartRecorder(stream));
    ASSERT_NE(recorders.back(), nullptr);
  }
  // The database exists, with a clip of each sub-index, before the first
  // load, which creates the slots.
  int64_t appended[2] = {0, 0};
  int64_t removed[2] = {0, 0};
  for (int s = 0; s < 2; ++s) {
    ASSERT_TRUE(recorders[s]->WriteLine(std::to_string(StreamClipsAfter(0, s))));
    ASSERT_TRUE(ReadStepAnswer(*recorders[s], &appended[s], &removed[s]));
  }

  int loads = 0;
  int attaches = 0;
  std::chrono::steady_clock::duration waited{};
  for (int i = 1; i <= kIterations; ++i) {
    // The library starts afresh now and then, so that slot creation (the
    // header check) meets the recorders too.
    if (i % 50 == 0) {
      StartLibrary(counting_);
      ++attaches;
    }
    // The recorders append this step while the loads run.
    bool stepped[2] = {false, false};
    for (int s = 0; s < 2; ++s) {
      const int64_t step = StreamClipsAfter(i, s) - appended[s];
      if (step <= 0) continue;
      ASSERT_TRUE(recorders[s]->WriteLine(std::to_string(step)));
      stepped[s] = true;
    }

    const int32_t before = RecordsNow();
    for (const Stream& stream : kStreams) {
      ASSERT_TRUE(CountedLoad(
          [&] { return exports::LoadDBNoReLoad(state(), kCamera, stream.sub_index, kVideo); }));
    }
    loads += 2;
    {
      const FileImage image = ReadImage();
      for (const Stream& stream : kStreams) CheckLoad(Load::kRefresh, stream, i, before, image);
    }
    for (const Stream& stream : kStreams) {
      ASSERT_TRUE(exports::ReLoadDB(state(), kCamera, stream.sub_index));
      ASSERT_TRUE(
          CountedLoad([&] { return exports::LoadDB(state(), kCamera, stream.sub_index, kVideo); }));
    }
    loads += 2;
    {
      const FileImage image = ReadImage();
      for (const Stream& stream : kStreams) CheckLoad(Load::kFull, stream, i, before, image);
    }

    const auto waiting = std::chrono::steady_clock::now();
    for (int s = 0; s < 2; ++s) {
      if (!stepped[s]) continue;
      ASSERT_TRUE(ReadStepAnswer(*recorders[s], &appended[s], &removed[s]))
          << "recorder of sub-index " << kStreams[s].sub_index << " in iteration " << i;
      ASSERT_EQ(appended[s], StreamClipsAfter(i, s));
    }
    waited += std::chrono::steady_clock::now() - waiting;
  }
  // Both have appended their --count and end by themselves.
  for (auto& recorder : recorders) EXPECT_EQ(recorder->Wait(), 0);

  EXPECT_EQ(appended[0] + appended[1], kClips);
  EXPECT_EQ(inconsistencies_, 0);
  // The recorders never leave a header behind its records, so the library
  // has nothing to repair and nothing to write.
  EXPECT_EQ(counting_.calls(FileOp::kWrite), 0);

  std::unique_ptr<ChildProcess> check = ChildProcess::StartProgram(
      ToolPath(),
      {"record", "--db-dir", dir().host(), "--camera", std::to_string(kCameraNumber), "--check"});
  ASSERT_NE(check, nullptr);
  std::string header;
  std::string row;
  EXPECT_TRUE(check->ReadLine(&header, kStepTimeoutMs));
  EXPECT_TRUE(check->ReadLine(&row, kStepTimeoutMs));
  EXPECT_EQ(check->Wait(), 0) << row;
  const std::string consistent = std::to_string(kClips) + " records, " +
                                 std::to_string(kClips - removed[0] - removed[1]) +
                                 " live: consistent";
  EXPECT_EQ(CheckVerdict(header, row), consistent) << row;

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "live recorder: %d clips appended, %lld removed; %d refresh and %d full loads (%d of "
      "them while a recorder appended), %d slot creations during the recording; %d "
      "inconsistencies; %.1f s (%.1f s waiting for the recorders to finish a step)\n",
      static_cast<int>(appended[0] + appended[1]), static_cast<long long>(removed[0] + removed[1]),
      loads / 2, loads / 2, loads_met_, attaches + 1, inconsistencies_, seconds,
      std::chrono::duration<double>(waited).count());
}

}  // namespace
}  // namespace torvane::testing
