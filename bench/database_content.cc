/*
 * Generates the bytes of a database from a record range alone, so the same content gives the same
 * file each time. EncodeDatabase sends the header and then the records in chunks to the caller's
 * `write`, taking each stamp from RecordStamp, which also names the clip files.
 */
#include "bench_database.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "clips/stamp.h"
#include "dbfile/db_format.h"

namespace torvane::bench {
namespace {

// Records encoded per write.
constexpr int32_t kRecordsPerWrite = 4096;

}  // namespace

std::string RecordStamp(int32_t index) {
  // One clip a second from 2 January 2024, with milliseconds that vary.
  const int64_t first = clips::StampMilliseconds(2024, 1, 2, 0, 0, 0, 0);
  // Runs from 25 to 925 and starts over every ten records. Stamps still rise: index 9 lies 9,925
  // ms after the start, index 10 lies 10,025 ms.
  const int millisecond = (index % 10) * 100 + 25;
  std::string stamp;
  (void)clips::FormatStamp(first + int64_t{index} * 1000 + millisecond, &stamp);
  return stamp;
}

bool EncodeDatabase(const DatabaseContent& content,
                    const std::function<bool(const uint8_t*, size_t)>& write) {
  dbfile::DBHeader header;
  header.record_count = content.records;
  header.live_count = content.records;
  header.written = 1;
  // Stamps rise with the index, so the last record has the newest; an empty database has none to
  // copy.
  if (content.records > 0) {
    const std::string last = RecordStamp(content.first + content.records - 1);
    std::memcpy(header.latest_stamp, last.data(), last.size());
  }
  uint8_t header_bytes[dbfile::kHeaderSize];
  dbfile::EncodeHeader(header, header_bytes);
  bool ok = write(header_bytes, sizeof(header_bytes));

  std::unique_ptr<dbfile::RecordBytes[]> chunk(new dbfile::RecordBytes[kRecordsPerWrite]);
  dbfile::DBRecord record;
  record.status = 1;
  record.directory = content.clip_directory;
  record.file_type = 0;
  // 10,000 records go out as 4,096, 4,096 and 1,808; a failed write ends the loop.
  for (int32_t done = 0; ok && done < content.records; done += kRecordsPerWrite) {
    const int32_t count = std::min(kRecordsPerWrite, content.records - done);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t index = content.first + done + i;
      record.stamp = RecordStamp(index);
      // Follows the record's index, not its place in the file: with `first` 1, the file opens with
      // sub-index 1.
      record.sub_index = static_cast<uint8_t>(content.alternate_sub_indices ? index % 2 : 0);
      record.file_size = 1000000u + static_cast<uint32_t>(index);
      dbfile::EncodeRecord(record, chunk[i]);
    }
    ok = write(reinterpret_cast<const uint8_t*>(chunk.get()),
               static_cast<size_t>(count) * dbfile::kRecordSize);
  }
  return ok;
}

}  // namespace torvane::bench
