#include "bench_database.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dbfile/db_format.h"

namespace torvane::bench {
namespace {

// Records encoded per write.
constexpr int32_t kRecordsPerWrite = 4096;

// The civil date of a day count from 1 January 1970 (proleptic Gregorian).
void CivilFromDays(int64_t days, int* year, int* month, int* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  *month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  *year = static_cast<int>(year_of_era + era * 400 + (*month <= 2 ? 1 : 0));
}

}  // namespace

std::string RecordStamp(int32_t index) {
  // 2 January 2024 is day 19724 from 1970.
  constexpr int64_t kFirstDay = 19724;
  const int64_t seconds = index;
  int year = 0, month = 0, day = 0;
  CivilFromDays(kFirstDay + seconds / 86400, &year, &month, &day);
  const int64_t in_day = seconds % 86400;
  const int millisecond = (index % 10) * 100 + 25;
  char text[32];
  std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d%03d", year, month, day,
                static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                static_cast<int>(in_day % 60), millisecond);
  return text;
}

bool EncodeDatabase(const DatabaseContent& content,
                    const std::function<bool(const uint8_t*, size_t)>& write) {
  dbfile::DBHeader header;
  header.record_count = content.records;
  header.live_count = content.records;
  header.written = 1;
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
  for (int32_t done = 0; ok && done < content.records; done += kRecordsPerWrite) {
    const int32_t count = std::min(kRecordsPerWrite, content.records - done);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t index = content.first + done + i;
      record.stamp = RecordStamp(index);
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
