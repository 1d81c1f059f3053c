/*
 * Reads one database file at rising levels of cost, so that a real load can be timed against them:
 * adding up one byte per record, copying raw bytes into prepared tables, or decoding records into
 * strings. Each pass opens the file itself and walks the records in file order. The passes share
 * no state and can run in any order, but StoringPass needs a StoredTables built beforehand with
 * enough room.
 */
#include "baseline_loads.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "dbfile/db_format.h"

namespace torvane::bench {
namespace {

using platform::Status;

// StoringPass copies these byte counts without a check at run time. A longer kClipDirectory raises
// kStoredPathBytes, and this stops the build before a copy could run past its record.
static_assert(dbfile::kRecordStampOffset + kStoredNameBytes <= dbfile::kRecordSize &&
                  dbfile::kRecordDirectoryOffset + kStoredPathBytes <= dbfile::kRecordSize,
              "the stored bytes are copied from one record");

}  // namespace

int64_t FloorPass(platform::Platform& platform, const std::string& path, uint32_t block_size) {
  std::unique_ptr<platform::File> file;
  if (platform.OpenFile(path, platform::OpenMode::kRead, &file) != Status::kOk) return -1;
  uint64_t length = 0;
  if (file->Length(&length) != Status::kOk) return -1;
  std::vector<uint8_t> block(block_size);
  int64_t sum = 0;
  uint32_t data_offset = dbfile::kDefaultDataOffset;
  uint64_t next_record = data_offset;  // file offset of the next Status byte
  for (uint64_t at = 0; at < length;) {
    uint32_t got = 0;
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(block_size, length - at));
    // Getting no bytes before the known length is reached counts as a failure; otherwise `at`
    // would stand still and the loop would not end.
    if (file->Read(block.data(), want, &got) != Status::kOk || got == 0) return -1;
    if (at == 0 && got >= dbfile::kHeaderSize) {
      dbfile::HeaderBytes header;
      std::memcpy(header, block.data(), dbfile::kHeaderSize);
      data_offset = dbfile::DecodeHeader(header).data_offset;
      next_record = data_offset;
    }
    // next_record carries over from block to block, so block_size need not be a multiple of the
    // record size. With 352-byte records from offset 32 and blocks of 1,000 bytes, the first block
    // gives 32, 384 and 736; next_record is then 1,088, byte 88 of the second block.
    for (; next_record < at + got; next_record += dbfile::kRecordSize) {
      sum += block[static_cast<size_t>(next_record - at)];
    }
    at += got;
  }
  static_cast<void>(file->Close());
  return sum;
}

// Sizing the vectors fills them with zeroes, and that write is what brings the pages in; reserve()
// would leave the cost to the timed pass.
StoredTables::StoredTables(size_t clips)
    : names(clips),
      kinds(clips),
      starts(clips),
      ends(clips),
      offsets(clips),
      paths(clips),
      texts(clips * (kStoredNameBytes + kStoredPathBytes)) {}

// Fills the tables from index 0 on each call without resizing them, so only entries below the
// returned count belong to this pass.
int64_t StoringPass(platform::Platform& platform, const std::string& path, uint32_t block_size,
                    int sub_index, StoredTables* tables) {
  std::unique_ptr<platform::File> file;
  if (platform.OpenFile(path, platform::OpenMode::kRead, &file) != Status::kOk) return -1;
  uint64_t length = 0;
  if (file->Length(&length) != Status::kOk || length < dbfile::kHeaderSize) return -1;
  dbfile::HeaderBytes header;
  uint32_t got = 0;
  if (file->Read(header, dbfile::kHeaderSize, &got) != Status::kOk || got != dbfile::kHeaderSize) {
    return -1;
  }
  const uint32_t data_offset = dbfile::DecodeHeader(header).data_offset;
  // Reading the header leaves the file just past it, so a seek is needed only when the records
  // start elsewhere.
  if (data_offset != dbfile::kHeaderSize && file->Seek(data_offset) != Status::kOk) return -1;
  // Whole records per read, so that every record lies in one block.
  const uint32_t block_records = std::max<uint32_t>(1, block_size / dbfile::kRecordSize);
  std::vector<dbfile::RecordBytes> block(block_records);
  const size_t capacity = tables->names.size();
  size_t clips = 0;
  char* text = tables->texts.data();
  uint64_t offset = data_offset;
  while (offset + dbfile::kRecordSize <= length) {
    const uint64_t left = (length - offset) / dbfile::kRecordSize;
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(block_records, left));
    if (file->Read(block.data(), want * dbfile::kRecordSize, &got) != Status::kOk ||
        got != want * dbfile::kRecordSize) {
      return -1;
    }
    for (uint32_t i = 0; i < want; ++i, offset += dbfile::kRecordSize) {
      const dbfile::RecordBytes& record = block[i];
      if (dbfile::RecordStatus(record) == 0 || dbfile::RecordSubIndex(record) != sub_index) {
        continue;
      }
      // Tested only when a further clip turns up, so a file that fills the tables exactly still
      // succeeds.
      if (clips == capacity) return -1;
      // The stamp and the directory stand for the texts' bytes.
      std::memcpy(text, record + dbfile::kRecordStampOffset, kStoredNameBytes);
      std::memcpy(text + kStoredNameBytes, record + dbfile::kRecordDirectoryOffset,
                  kStoredPathBytes);
      // Name, start and end share one text. The pointers lead into tables->texts and hold only
      // while that vector is not resized.
      tables->names[clips] = text;
      tables->starts[clips] = text;
      tables->ends[clips] = text;
      tables->paths[clips] = text + kStoredNameBytes;
      tables->kinds[clips] = dbfile::RecordStatus(record);
      tables->offsets[clips] = static_cast<uint32_t>(offset);
      text += kStoredNameBytes + kStoredPathBytes;
      ++clips;
    }
  }
  static_cast<void>(file->Close());
  return static_cast<int64_t>(clips);
}

bool NaiveLoad(platform::Platform& platform, const std::string& path, int sub_index,
               NaiveTables* tables) {
  *tables = NaiveTables();
  std::unique_ptr<platform::File> file;
  if (platform.OpenFile(path, platform::OpenMode::kRead, &file) != Status::kOk) return false;
  uint64_t length = 0;
  if (file->Length(&length) != Status::kOk) return false;
  uint8_t header_bytes[dbfile::kHeaderSize] = {};
  uint32_t got = 0;
  if (file->Read(header_bytes, dbfile::kHeaderSize, &got) != Status::kOk) return false;
  const dbfile::DBHeader header = dbfile::DecodeHeader(header_bytes);
  uint32_t position = header.data_offset;

  std::string previous;
  while (uint64_t{position} + dbfile::kRecordSize <= length) {
    // Positioned, as SeekNextClip reads.
    if (file->Seek(position) != Status::kOk) return false;
    uint8_t bytes[dbfile::kRecordSize] = {};
    if (file->Read(bytes, dbfile::kRecordSize, &got) != Status::kOk) return false;
    const uint32_t offset = position;
    position += dbfile::kRecordSize;
    const dbfile::DBRecord record = dbfile::DecodeRecord(bytes);
    if (record.status == 0 || record.sub_index != sub_index) continue;
    // A matching record with the same stamp as the matching record before it adds no clip: stamps
    // A, A, B give two clips, but A, B, A give three.
    if (record.stamp != previous) {
      // With trailing backslashes gone, the join below puts exactly one before the file name.
      std::string directory = record.directory;
      while (!directory.empty() && directory.back() == '\\') directory.pop_back();
      const std::string prefix = sub_index == 0 ? "Event" : "QzDST";
      const std::string extension = record.file_type == 0 ? ".avi" : ".m1v";
      tables->names.push_back(record.stamp);
      tables->starts.push_back(record.stamp);
      tables->ends.push_back(record.stamp);
      tables->kinds.push_back(record.status);
      tables->offsets.push_back(offset);
      tables->paths.push_back(directory + "\\" + prefix + record.stamp + extension);
    }
    previous = record.stamp;
  }
  static_cast<void>(file->Close());
  return true;
}

}  // namespace torvane::bench
