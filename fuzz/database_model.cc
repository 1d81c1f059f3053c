/*
 * Works out from a database file's bytes what the loads should deliver, and checks what they leave
 * in the file. Described walks the records and builds the expected entries; Delivered copies a
 * slot's tables into the same Entry form, so that a caller can compare the two with ==.
 * CheckFileAfterLoads needs the ExpandedFile recorded before the loads, against which it holds the
 * file's present length and header. A mismatch ends in TORVANE_FUZZ_CHECK.
 */
#include "fuzz/database_model.h"

#include <cstring>

#include "dbfile/db_format.h"
#include "fuzz/fuzz_support.h"

namespace torvane::fuzz {

namespace {

constexpr uint64_t kFormatLimit = uint64_t{1} << 32;

// A field filled to its full width has no terminator, so the scan stops at the width too.
std::string FieldText(const uint8_t* field, size_t width) {
  size_t length = 0;
  while (length < width && field[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(field), length);
}

// Little-endian and signed: FF FF FF FF reads as -1, which the live count check below leaves as it
// is.
int32_t Fixed32(const uint8_t* bytes) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t{bytes[i]} << (8 * i);
  return static_cast<int32_t>(value);
}

}  // namespace

std::vector<Entry> Described(const MemoryFile& file, int32_t sub, bool audio, Load load) {
  std::vector<Entry> entries;
  if (file.length() < dbfile::kHeaderSize) return entries;
  uint8_t header[dbfile::kHeaderSize];
  file.Read(0, header, sizeof(header));
  const uint32_t first = FirstRecordOffset(dbfile::DecodeHeader(header).data_offset);
  const uint64_t end = ReadableLength(file.length(), first);
  std::string previous;
  uint8_t record[dbfile::kRecordSize];
  // The full load takes a record that merely starts before the end, the refresh only one that also
  // finishes by it. The 64-bit position cannot wrap near 4 GiB.
  for (uint64_t at = first; load == Load::kFull ? at < end : at + dbfile::kRecordSize <= end;
       at += dbfile::kRecordSize) {
    file.Read(at, record, sizeof(record));
    if (record[dbfile::kRecordStatusOffset] == 0 || record[dbfile::kRecordSubIndexOffset] != sub) {
      continue;
    }
    const std::string stamp =
        FieldText(record + dbfile::kRecordStampOffset, dbfile::kRecordStampWidth);
    std::string delivered = stamp;
    // Zeroes the last two millisecond digits: 20240102030405123 becomes 20240102030405100, so
    // records of the same tenth compare equal below.
    if (load == Load::kRefresh) {
      for (size_t i = 15; i < 17 && i < delivered.size(); ++i) delivered[i] = '0';
    }
    // Only neighbours among the matching records count as repeats; a stamp that returns after a
    // different one is kept. As previous starts empty, leading records with an empty stamp are
    // dropped too.
    if (delivered == previous) continue;
    previous = delivered;
    std::string folder =
        FieldText(record + dbfile::kRecordDirectoryOffset, dbfile::kRecordDirectoryWidth);
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    const uint8_t file_type = record[dbfile::kRecordFileTypeOffset];
    Entry entry;
    entry.name = delivered;
    entry.kind = record[dbfile::kRecordStatusOffset];
    // The full load gives a record's start, the refresh its end: 32 and 384 for a 352-byte record
    // at 32.
    entry.offset = static_cast<uint32_t>(load == Load::kFull ? at : at + dbfile::kRecordSize);
    // The path keeps the uncut stamp even where the name was cut to tenths.
    entry.path = folder + "\\" + (sub == 0 ? "Event" : "QzDST") + stamp +
                 (audio            ? ".wav"
                  : file_type == 0 ? ".avi"
                                   : ".m1v");
    entries.push_back(entry);
  }
  return entries;
}

std::vector<Entry> Delivered(const slots::SlotTables& tables) {
  const int32_t n = tables.names->GetSize();
  // Comes before the loop, which indexes all six tables by the names' count.
  TORVANE_FUZZ_CHECK(tables.kinds->GetSize() == n && tables.starts->GetSize() == n &&
                     tables.ends->GetSize() == n && tables.offsets->GetSize() == n &&
                     tables.paths->GetSize() == n);
  std::vector<Entry> entries(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    Entry& entry = entries[static_cast<size_t>(i)];
    entry.name = tables.names->GetAt(i);
    entry.kind = tables.kinds->GetAt(i);
    entry.offset = tables.offsets->GetAt(i);
    entry.path = tables.paths->GetAt(i);
    // Only the last entry gets the times of its clip file.
    if (i + 1 < n) {
      TORVANE_FUZZ_CHECK(entry.name == tables.starts->GetAt(i));
      TORVANE_FUZZ_CHECK(entry.name == tables.ends->GetAt(i));
    }
  }
  return entries;
}

void CheckFileAfterLoads(const ExpandedFile& before, const MemoryFile& now) {
  uint8_t header[dbfile::kHeaderSize];
  now.Read(0, header, sizeof(header));
  if (before.length == 0) {
    dbfile::DBHeader fresh;
    fresh.written = 1;
    uint8_t expected[dbfile::kHeaderSize];
    dbfile::EncodeHeader(fresh, expected);
    TORVANE_FUZZ_CHECK(now.length() == dbfile::kHeaderSize &&
                       std::memcmp(header, expected, sizeof(header)) == 0);
    return;
  }
  TORVANE_FUZZ_CHECK(now.length() == before.length);
  const size_t counts_end = dbfile::kHeaderLiveCountOffset + dbfile::kHeaderLiveCountWidth;
  TORVANE_FUZZ_CHECK(std::memcmp(header + counts_end, before.header + counts_end,
                                 sizeof(header) - counts_end) == 0);
  if (std::memcmp(header, before.header, counts_end) == 0) return;
  // A repair: RecordCount is the number of whole records from DataOffset in
  // a file that holds a header and nothing but whole records after it,
  // LiveCount at most that.
  TORVANE_FUZZ_CHECK(before.length >= dbfile::kHeaderSize && before.length < kFormatLimit);
  const uint32_t data_offset = dbfile::DecodeHeader(before.header).data_offset;
  // Must precede the unsigned subtraction below, which would otherwise wrap.
  TORVANE_FUZZ_CHECK(data_offset <= before.length);
  TORVANE_FUZZ_CHECK((before.length - data_offset) % dbfile::kRecordSize == 0);
  const int32_t records = static_cast<int32_t>((before.length - data_offset) / dbfile::kRecordSize);
  const int32_t old_live = Fixed32(before.header + dbfile::kHeaderLiveCountOffset);
  TORVANE_FUZZ_CHECK(Fixed32(header + dbfile::kHeaderRecordCountOffset) == records);
  // With DataOffset 32 and a length of 1088, records is 3: an old live count of 5 must become 3,
  // while 2 stays.
  TORVANE_FUZZ_CHECK(Fixed32(header + dbfile::kHeaderLiveCountOffset) ==
                     (old_live > records ? records : old_live));
}

}  // namespace torvane::fuzz
