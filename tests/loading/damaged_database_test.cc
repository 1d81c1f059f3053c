// Damaged database files, each attached and loaded by both loads: nothing
// crashes or hangs, and each file has one documented outcome, in one table:
// what AttachDB answers, the entries (clip name, record offset, kind) that
// the full load and the refresh load give, and what the file holds
// afterwards. The only byte the library may write is the header of the
// documented repair (record count behind the file) or the fresh header of an
// empty file.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dbfile/db_file.h"
#include "dbfile/db_format.h"
#include "dbfile/db_lock.h"
#include "exports/camera_calls.h"
#include "slots/slot_registry.h"
#include "support/db_builder.h"
#include "support/faulty_platform.h"
#include "support/library_fixture.h"

namespace torvane::testing {
namespace {

using dbfile::AttachResult;
using Bytes = std::vector<uint8_t>;

constexpr char kA[] = "20240102030405123";
constexpr char kB[] = "20240102030406456";
constexpr char kC[] = "20240102030407789";
constexpr char kD[] = "20240102030408999";
// The same stamps as the refresh load hands them out: milliseconds cut to
// tenths.
constexpr char kCutA[] = "20240102030405100";
constexpr char kCutB[] = "20240102030406400";
constexpr char kCutC[] = "20240102030407700";

// The offset of record i when the records start at 32, and the offset just
// past it, as the refresh load reports it.
uint32_t At(int i) { return 32 + 352 * static_cast<uint32_t>(i); }
uint32_t Past(int i) { return At(i + 1); }

struct Entry {
  Entry(std::string text, uint32_t at, uint8_t status = 1, std::string clip_path = "")
      : name(std::move(text)), offset(at), kind(status), path(std::move(clip_path)) {}

  std::string name;
  uint32_t offset;
  uint8_t kind;
  std::string path;  // compared only where the table gives one

  bool operator==(const Entry& other) const {
    return name == other.name && offset == other.offset && kind == other.kind &&
           (path.empty() || other.path.empty() || path == other.path);
  }
};

void PrintTo(const Entry& entry, std::ostream* out) {
  *out << "{\"" << entry.name << "\" @" << entry.offset << " kind " << int{entry.kind};
  if (!entry.path.empty()) *out << " " << entry.path;
  *out << "}";
}

// What the file holds after the attachment and both loads.
struct After {
  enum Kind { kUnchanged, kRepaired, kFreshHeader } kind = kUnchanged;
  int32_t record_count = 0;  // kRepaired: the counts written back, every
  int32_t live_count = 0;    // other byte of the header as it was read
};
const After kUnchanged = {};
After Repaired(int32_t record_count, int32_t live_count) {
  return {After::kRepaired, record_count, live_count};
}
const After kFreshHeader = {After::kFreshHeader};

struct DamagedCase {
  std::string name;
  Bytes bytes;
  AttachResult attach;
  std::vector<Entry> full;
  std::vector<Entry> refresh;
  After after;
};

// The three records of sub-index 0 that most cases damage, in `rec`. Their
// clip files exist, so the refresh keeps them.
RecordFields Clip(const std::string& rec, const char* stamp) {
  RecordFields fields;
  fields.stamp = stamp;
  fields.directory = rec;
  return fields;
}

DbBuilder ThreeClips(const std::string& rec) {
  DbBuilder builder;
  builder.AppendRecord(Clip(rec, kA)).AppendRecord(Clip(rec, kB)).AppendRecord(Clip(rec, kC));
  return builder;
}

// ThreeClips with record 1 (B) replaced.
DbBuilder WithMiddle(const std::string& rec, const RecordFields& middle) {
  DbBuilder builder;
  builder.AppendRecord(Clip(rec, kA)).AppendRecord(middle).AppendRecord(Clip(rec, kC));
  return builder;
}

std::vector<Entry> FullABC() { return {{kA, At(0)}, {kB, At(1)}, {kC, At(2)}}; }
std::vector<Entry> RefreshABC() { return {{kCutA, Past(0)}, {kCutB, Past(1)}, {kCutC, Past(2)}}; }

// The bytes of `builder` with the 32-bit header field at `offset` set to
// `value`, nothing else moved.
Bytes Patched(const DbBuilder& builder, size_t offset, uint32_t value) {
  return DbBuilder(builder).SetFixed32(offset, value).Bytes();
}

Bytes Filled(size_t count, uint8_t value) { return Bytes(count, value); }

std::vector<DamagedCase> Corpus(const std::string& rec) {
  const DbBuilder three = ThreeClips(rec);
  RecordFields no_stamp = Clip(rec, "");
  RecordFields short_stamp = Clip(rec, "2024010203");
  RecordFields letters = Clip(rec, "2024ABCD030406456");
  RecordFields high_bytes =
      Clip(rec, "\xff\xfe\xfd\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d");
  RecordFields long_directory = Clip(rec, kB);
  long_directory.directory = std::string(260, 'D');
  RecordFields backslashes_259 = Clip(rec, kB);
  backslashes_259.directory = std::string(259, '\\');
  RecordFields backslashes_260 = Clip(rec, kB);
  backslashes_260.directory = std::string(260, '\\');
  RecordFields no_directory = Clip(rec, kB);
  no_directory.directory = "";
  RecordFields status_2 = Clip(rec, kB);
  status_2.status = 2;
  RecordFields status_255 = Clip(rec, kB);
  status_255.status = 255;
  RecordFields sub_1 = Clip(rec, kB);
  sub_1.sub_index = 1;
  RecordFields sub_255 = Clip(rec, kB);
  sub_255.sub_index = 255;
  RecordFields m1v = Clip(rec, kC);
  m1v.file_type = 2;
  RecordFields other_type = Clip(rec, kC);
  other_type.file_type = 255;
  RecordFields live_zeros;  // Status 1 and nothing else
  RecordFields repeat_a = Clip(rec, kA);
  RecordFields d = Clip(rec, kD);

  // Record 1 with its reserved bytes, its size and the byte after the
  // stamp all set: none of them is read.
  Bytes reserved = three.Bytes();
  for (size_t i : {size_t{18}, size_t{280}, size_t{282}, size_t{283}}) reserved[At(1) + i] = 0xFF;
  for (size_t i = 284; i < 352; ++i) reserved[At(1) + i] = 0xEE;

  // A header whose other fields are odd: Written 0, the reserved byte set
  // and a LatestStamp of letters without its zero byte.
  auto odd_header = [&](DbBuilder builder) {
    Bytes bytes = builder.Bytes();
    bytes[26] = 0;
    bytes[27] = 0xFF;
    for (size_t i = 8; i < 26; ++i) bytes[i] = static_cast<uint8_t>('a' + i);
    return bytes;
  };

  Bytes one_byte = {0x01};
  // Headers cut short whose bytes would make a clip if read as a record:
  // Status 1, a stamp of 0x01 bytes, SubIndex 0 from the missing bytes, a
  // RecordCount of 16,843,009 and whatever DataOffset the cut leaves.
  auto cut_header = [](size_t length) { return Filled(length, 0x01); };
  // DataOffset reads 29: the length minus DataOffset is a whole number (0)
  // of records, which a repair would take for a header to rewrite.
  Bytes cut_29_at_its_end = cut_header(29);
  cut_29_at_its_end[28] = 29;
  Bytes header_31 = three.Bytes();
  header_31.resize(31);
  Bytes header_33 = DbBuilder().Bytes();
  header_33.push_back(0x01);
  Bytes counted_33 = DbBuilder().WithRecordCount(3).Bytes();
  counted_33.push_back(0x01);

  // DataOffset 33 reads every record one byte late: its first stamp digit
  // ('2', 50) as Status, the rest of the stamp as the stamp.
  const std::vector<Entry> one_late = {{"0240102030405123", 33, '2'},
                                       {"0240102030406456", 385, '2'},
                                       {"0240102030407789", 737, '2'}};

  return {
      // --- Sound files, for reference.
      {"consistent", three.Bytes(), AttachResult::kConsistent, FullABC(), RefreshABC(), kUnchanged},
      {"header only", DbBuilder().Bytes(), AttachResult::kConsistent, {}, {}, kUnchanged},
      {"DataOffset 64 honoured",
       DbBuilder(three).WithDataOffset(64).Bytes(),
       AttachResult::kConsistent,
       {{kA, 64}, {kB, 416}, {kC, 768}},
       {{kCutA, 416}, {kCutB, 768}, {kCutC, 1120}},
       kUnchanged},

      // --- Record counts.
      {"RecordCount behind the file", DbBuilder(three).WithRecordCount(1).Bytes(),
       AttachResult::kConsistent, FullABC(), RefreshABC(), Repaired(3, 3)},
      {"RecordCount ahead of the file", DbBuilder(three).WithRecordCount(5).Bytes(),
       AttachResult::kConsistent, FullABC(), RefreshABC(), Repaired(3, 3)},
      {"RecordCount -1", DbBuilder(three).WithRecordCount(-1).Bytes(), AttachResult::kConsistent,
       FullABC(), RefreshABC(), Repaired(3, 3)},
      {"RecordCount INT32_MIN", DbBuilder(three).WithRecordCount(INT32_MIN).Bytes(),
       AttachResult::kConsistent, FullABC(), RefreshABC(), Repaired(3, 3)},
      {"RecordCount INT32_MAX", DbBuilder(three).WithRecordCount(INT32_MAX).Bytes(),
       AttachResult::kConsistent, FullABC(), RefreshABC(), Repaired(3, 3)},
      // 3 + 2^27 records of 352 bytes wrap to the same 32-bit length.
      {"RecordCount that wraps to the length",
       DbBuilder(three).WithRecordCount(3 + (1 << 27)).Bytes(), AttachResult::kConsistent,
       FullABC(), RefreshABC(), kUnchanged},
      {"LiveCount above a consistent RecordCount", DbBuilder(three).WithLiveCount(7).Bytes(),
       AttachResult::kConsistent, FullABC(), RefreshABC(), kUnchanged},
      {"LiveCount above RecordCount, behind",
       DbBuilder(three).WithRecordCount(1).WithLiveCount(7).Bytes(), AttachResult::kConsistent,
       FullABC(), RefreshABC(), Repaired(3, 3)},
      {"LiveCount negative, behind", DbBuilder(three).WithRecordCount(1).WithLiveCount(-5).Bytes(),
       AttachResult::kConsistent, FullABC(), RefreshABC(), Repaired(3, -5)},
      {"LiveCount 0 with live records", DbBuilder(three).WithLiveCount(0).Bytes(),
       AttachResult::kConsistent, FullABC(), RefreshABC(), kUnchanged},
      {"odd header fields, consistent", odd_header(three), AttachResult::kConsistent, FullABC(),
       RefreshABC(), kUnchanged},
      {"odd header fields, behind", odd_header(DbBuilder(three).WithRecordCount(2)),
       AttachResult::kConsistent, FullABC(), RefreshABC(), Repaired(3, 3)},

      // --- DataOffset, overwritten in the header; the records stay at 32.
      // Below 32 the first record place lies inside the header and is never
      // read; the later places hold record tails.
      {"DataOffset 0", Patched(three, 28, 0), AttachResult::kPartialRecord, {}, {}, kUnchanged},
      {"DataOffset 31", Patched(three, 28, 31), AttachResult::kPartialRecord, {}, {}, kUnchanged},
      // The records on the places of DataOffset 16, the first of them over
      // the header's end: it is not read, the two after it are.
      {"DataOffset 16, records on its places",
       DbBuilder(three).WithDataOffset(16).SetFixed32(28, 16).Bytes(),
       AttachResult::kConsistent,
       {{kB, 368}, {kC, 720}},
       {{kCutB, 720}, {kCutC, 1072}},
       kUnchanged},
      // One byte late: the second stamp digit reads as Status. The paths
      // lose their first character, so the refresh finds no clip file.
      {"DataOffset 33",
       Patched(three, 28, 33),
       AttachResult::kPartialRecord,
       one_late,
       {},
       kUnchanged},
      // At record 1: the two records from there are the whole file.
      {"DataOffset at record 1",
       Patched(three, 28, At(1)),
       AttachResult::kConsistent,
       {{kB, At(1)}, {kC, At(2)}},
       {{kCutB, Past(1)}, {kCutC, Past(2)}},
       Repaired(2, 2)},
      {"DataOffset at the end of the file",
       Patched(three, 28, At(3)),
       AttachResult::kConsistent,
       {},
       {},
       Repaired(0, 0)},
      {"DataOffset beyond the end",
       Patched(three, 28, 5000),
       AttachResult::kPartialRecord,
       {},
       {},
       kUnchanged},
      {"DataOffset 0xFFFFFF00",
       Patched(three, 28, 0xFFFFFF00u),
       AttachResult::kPartialRecord,
       {},
       {},
       kUnchanged},
      {"DataOffset 0xFFFFFFFF",
       Patched(three, 28, 0xFFFFFFFFu),
       AttachResult::kPartialRecord,
       {},
       {},
       kUnchanged},
      {"header all 0xFF",
       [&] {
         Bytes bytes = three.Bytes();
         for (size_t i = 0; i < 32; ++i) bytes[i] = 0xFF;
         return bytes;
       }(),
       AttachResult::kPartialRecord,
       {},
       {},
       kUnchanged},

      // --- Lengths.
      {"0 bytes", {}, AttachResult::kConsistent, {}, {}, kFreshHeader},
      // A file shorter than a header holds no record: nothing below offset
      // 32 is ever read as one, and such a file is never repaired.
      {"1 byte", one_byte, AttachResult::kPartialRecord, {}, {}, kUnchanged},
      {"header cut to 1 byte", cut_header(1), AttachResult::kPartialRecord, {}, {}, kUnchanged},
      {"header cut to 20 bytes", cut_header(20), AttachResult::kPartialRecord, {}, {}, kUnchanged},
      {"header cut to 28 bytes", cut_header(28), AttachResult::kPartialRecord, {}, {}, kUnchanged},
      {"header cut to 29 bytes", cut_header(29), AttachResult::kPartialRecord, {}, {}, kUnchanged},
      {"header cut to 29 bytes, DataOffset 29",
       cut_29_at_its_end,
       AttachResult::kPartialRecord,
       {},
       {},
       kUnchanged},
      {"header cut to 31 bytes", cut_header(31), AttachResult::kPartialRecord, {}, {}, kUnchanged},
      {"1 byte of 0xFF", Filled(1, 0xFF), AttachResult::kPartialRecord, {}, {}, kUnchanged},
      {"31 bytes", header_31, AttachResult::kPartialRecord, {}, {}, kUnchanged},
      {"31 bytes of 0xFF", Filled(31, 0xFF), AttachResult::kPartialRecord, {}, {}, kUnchanged},
      {"33 bytes", header_33, AttachResult::kPartialRecord, {}, {}, kUnchanged},
      {"33 bytes, RecordCount 3", counted_33, AttachResult::kPartialRecord, {}, {}, kUnchanged},
      // DataOffset 0: one whole record from offset 0, so the counts are
      // repaired in place, in the header that is also that record.
      {"352 bytes of zeros", Filled(352, 0), AttachResult::kConsistent, {}, {}, Repaired(1, 0)},
      // The full load reads a partial last record zero-filled; the refresh
      // never reads it.
      {"partial record of 100 bytes",
       DbBuilder(three).AppendPartial(100, d).Bytes(),
       AttachResult::kPartialRecord,
       {{kA, At(0)}, {kB, At(1)}, {kC, At(2)}, {kD, At(3)}},
       RefreshABC(),
       kUnchanged},
      // Only its Status byte: a live clip with an empty stamp for the full
      // load.
      {"partial record of 1 byte",
       DbBuilder(three).AppendPartial(1, d).Bytes(),
       AttachResult::kPartialRecord,
       {{kA, At(0)}, {kB, At(1)}, {kC, At(2)}, {"", At(3)}},
       RefreshABC(),
       kUnchanged},
      {"partial record of 351 bytes",
       DbBuilder(three).AppendPartial(351, d).Bytes(),
       AttachResult::kPartialRecord,
       {{kA, At(0)}, {kB, At(1)}, {kC, At(2)}, {kD, At(3)}},
       RefreshABC(),
       kUnchanged},
      {"partial record, behind",
       DbBuilder(three).WithRecordCount(1).AppendPartial(100, d).Bytes(),
       AttachResult::kPartialRecord,
       {{kA, At(0)}, {kB, At(1)}, {kC, At(2)}, {kD, At(3)}},
       RefreshABC(),
       kUnchanged},

      // --- Record fields.
      {"stamp without its zero byte", DbBuilder(three).SetByte(At(1) + 18, 'X').Bytes(),
       AttachResult::kConsistent, FullABC(), RefreshABC(), kUnchanged},
      {"stamp of 10 digits",
       WithMiddle(rec, short_stamp).Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {"2024010203", At(1)}, {kC, At(2)}},
       {{kCutA, Past(0)}, {"2024010203", Past(1)}, {kCutC, Past(2)}},
       kUnchanged},
      {"stamp with letters",
       WithMiddle(rec, letters).Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {"2024ABCD030406456", At(1)}, {kC, At(2)}},
       {{kCutA, Past(0)}, {"2024ABCD030406400", Past(1)}, {kCutC, Past(2)}},
       kUnchanged},
      {"stamp of high bytes",
       WithMiddle(rec, high_bytes).Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {high_bytes.stamp, At(1)}, {kC, At(2)}},
       {{kCutA, Past(0)}, {high_bytes.stamp.substr(0, 15) + "00", Past(1)}, {kCutC, Past(2)}},
       kUnchanged},
      // An empty stamp first equals the empty previous stamp and is dropped;
      // after a clip it is a clip of its own.
      {"empty stamp first",
       DbBuilder(three).SetByte(At(0) + 1, 0).Bytes(),
       AttachResult::kConsistent,
       {{kB, At(1)}, {kC, At(2)}},
       {{kCutB, Past(1)}, {kCutC, Past(2)}},
       kUnchanged},
      {"empty stamp after a clip",
       WithMiddle(rec, no_stamp).Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {"", At(1)}, {kC, At(2)}},
       {{kCutA, Past(0)}, {"", Past(1)}, {kCutC, Past(2)}},
       kUnchanged},
      {"live record of zeros",
       WithMiddle(rec, live_zeros).Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {"", At(1)}, {kC, At(2)}},
       {{kCutA, Past(0)}, {"", Past(1)}, {kCutC, Past(2)}},
       kUnchanged},
      {"Directory of 260 characters, no zero byte",
       WithMiddle(rec, long_directory).Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {kB, At(1), 1, std::string(260, 'D') + "\\Event" + kB + ".avi"}, {kC, At(2)}},
       {{kCutA, Past(0)},
        {kCutB, Past(1), 1, std::string(260, 'D') + "\\Event" + kB + ".avi"},
        {kCutC, Past(2)}},
       kUnchanged},
      {"Directory of 259 backslashes",
       WithMiddle(rec, backslashes_259).Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {kB, At(1), 1, std::string("\\Event") + kB + ".avi"}, {kC, At(2)}},
       {{kCutA, Past(0)},
        {kCutB, Past(1), 1, std::string("\\Event") + kB + ".avi"},
        {kCutC, Past(2)}},
       kUnchanged},
      {"Directory of 260 backslashes",
       WithMiddle(rec, backslashes_260).Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {kB, At(1), 1, std::string("\\Event") + kB + ".avi"}, {kC, At(2)}},
       {{kCutA, Past(0)},
        {kCutB, Past(1), 1, std::string("\\Event") + kB + ".avi"},
        {kCutC, Past(2)}},
       kUnchanged},
      {"empty Directory",
       WithMiddle(rec, no_directory).Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {kB, At(1), 1, std::string("\\Event") + kB + ".avi"}, {kC, At(2)}},
       {{kCutA, Past(0)},
        {kCutB, Past(1), 1, std::string("\\Event") + kB + ".avi"},
        {kCutC, Past(2)}},
       kUnchanged},
      {"Status 2",
       WithMiddle(rec, status_2).Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {kB, At(1), 2}, {kC, At(2)}},
       {{kCutA, Past(0)}, {kCutB, Past(1), 2}, {kCutC, Past(2)}},
       kUnchanged},
      {"Status 255",
       WithMiddle(rec, status_255).Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {kB, At(1), 255}, {kC, At(2)}},
       {{kCutA, Past(0)}, {kCutB, Past(1), 255}, {kCutC, Past(2)}},
       kUnchanged},
      {"every Status 0",
       [&] {
         Bytes bytes = three.Bytes();
         for (int i = 0; i < 3; ++i) bytes[At(i)] = 0;
         return bytes;
       }(),
       AttachResult::kConsistent,
       {},
       {},
       kUnchanged},
      {"SubIndex 1",
       WithMiddle(rec, sub_1).Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {kC, At(2)}},
       {{kCutA, Past(0)}, {kCutC, Past(2)}},
       kUnchanged},
      {"SubIndex 255",
       WithMiddle(rec, sub_255).Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {kC, At(2)}},
       {{kCutA, Past(0)}, {kCutC, Past(2)}},
       kUnchanged},
      {"FileType 2 last",
       DbBuilder()
           .AppendRecord(Clip(rec, kA))
           .AppendRecord(Clip(rec, kB))
           .AppendRecord(m1v)
           .Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {kB, At(1)}, {kC, At(2), 1, rec + "\\Event" + kC + ".m1v"}},
       {{kCutA, Past(0)}, {kCutB, Past(1)}, {kCutC, Past(2), 1, rec + "\\Event" + kC + ".m1v"}},
       kUnchanged},
      {"FileType 255 last",
       DbBuilder()
           .AppendRecord(Clip(rec, kA))
           .AppendRecord(Clip(rec, kB))
           .AppendRecord(other_type)
           .Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {kB, At(1)}, {kC, At(2), 1, rec + "\\Event" + kC + ".m1v"}},
       {{kCutA, Past(0)}, {kCutB, Past(1)}, {kCutC, Past(2), 1, rec + "\\Event" + kC + ".m1v"}},
       kUnchanged},
      {"repeated stamp",
       WithMiddle(rec, repeat_a).Bytes(),
       AttachResult::kConsistent,
       {{kA, At(0)}, {kC, At(2)}},
       {{kCutA, Past(0)}, {kCutC, Past(2)}},
       kUnchanged},
      {"reserved bytes and FileSize set", reserved, AttachResult::kConsistent, FullABC(),
       RefreshABC(), kUnchanged},
  };
}

class DamagedDatabaseTest : public LibraryTest {
 protected:
  // The library goes before the platform it uses.
  ~DamagedDatabaseTest() override { StopLibrary(); }

  // A fresh library over a fresh counting platform.
  FaultyPlatform& Restart() {
    StopLibrary();
    counting_ = std::make_unique<FaultyPlatform>(test_platform());
    StartLibrary(*counting_);
    return *counting_;
  }

  std::vector<Entry> Entries() {
    const slots::SlotTables t = Tables(0, 0, kVideo);
    std::vector<Entry> entries;
    for (int32_t i = 0; i < t.names->GetSize(); ++i) {
      entries.push_back(
          {t.names->GetAt(i), t.offsets->GetAt(i), t.kinds->GetAt(i), t.paths->GetAt(i)});
    }
    return entries;
  }

  // What the file must hold after the attachment.
  static Bytes Expected(const DamagedCase& c) {
    switch (c.after.kind) {
      case After::kUnchanged:
        break;
      case After::kFreshHeader:
        return DbBuilder::FreshHeader();
      case After::kRepaired: {
        Bytes bytes = c.bytes;
        for (int i = 0; i < 4; ++i) {
          bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(c.after.record_count) >> (8 * i));
          bytes[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.after.live_count) >> (8 * i));
        }
        return bytes;
      }
    }
    return c.bytes;
  }

  std::unique_ptr<FaultyPlatform> counting_;
};

TEST_F(DamagedDatabaseTest, EachHasItsDocumentedOutcome) {
  const std::string rec = dir().WinPath("Rec");
  for (const char* stamp : {kA, kB, kC, kD}) {
    Write(std::string("Rec\\Event") + stamp + ".avi", Bytes{0});
  }
  const std::vector<DamagedCase> corpus = Corpus(rec);
  ASSERT_GE(corpus.size(), 40u);
  const std::string lock_name = dbfile::VideoLockName(1, slots::kLocalLocation);
  for (const DamagedCase& c : corpus) {
    SCOPED_TRACE(c.name);
    const Bytes expected = Expected(c);
    // One write for a header the library documents, none otherwise.
    const int writes = c.after.kind == After::kUnchanged ? 0 : 1;

    Write("Cam1.db", c.bytes);
    {
      FaultyPlatform counting(test_platform());
      dbfile::DBFile db(counting, state().read_only());
      EXPECT_EQ(
          db.AttachDB(dir().WinPath("Cam1.db"), 1, dbfile::kVideoChannel, slots::kLocalLocation),
          c.attach);
      EXPECT_EQ(dir().ReadFile("Cam1.db"), expected) << "after AttachDB";
      EXPECT_EQ(counting.calls(FileOp::kWrite), writes);
      EXPECT_EQ(counting.held_levels(), 0);
      EXPECT_EQ(counting.open_files(), 0);
    }

    // Through the exports, from the same file: LoadDB creates the slot (the
    // same attachment) and runs the full load, LoadDBNoReLoad the refresh.
    Write("Cam1.db", c.bytes);
    FaultyPlatform& counting = Restart();
    ASSERT_TRUE(exports::LoadDB(state(), 0, 0, kVideo));
    ASSERT_TRUE(EqualLengths(0, 0, kVideo));
    EXPECT_EQ(Entries(), c.full) << "full load";
    ASSERT_TRUE(exports::LoadDBNoReLoad(state(), 0, 0, kVideo));
    ASSERT_TRUE(EqualLengths(0, 0, kVideo));
    EXPECT_EQ(Entries(), c.refresh) << "refresh load";
    EXPECT_EQ(dir().ReadFile("Cam1.db"), expected) << "after the loads";
    EXPECT_EQ(counting.calls(FileOp::kWrite), writes);
    EXPECT_EQ(counting.held_levels(), 0);
    EXPECT_EQ(counting.open_files(), 0);
    EXPECT_TRUE(LockIsFree(platform::Platform::Default(), lock_name));
  }
}

}  // namespace
}  // namespace torvane::testing
