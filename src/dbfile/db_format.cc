#include "dbfile/db_format.h"

#include <algorithm>
#include <cstring>

namespace torvane::dbfile {

namespace {

uint32_t DecodeFixed32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void EncodeFixed32(uint32_t value, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
  bytes[2] = static_cast<uint8_t>(value >> 16);
  bytes[3] = static_cast<uint8_t>(value >> 24);
}

// Copies at most `max_length` characters of `text` into the field; the rest
// of the field is left as the caller zero-filled it.
void EncodeText(const std::string& text, size_t max_length, uint8_t* field) {
  std::memcpy(field, text.data(), std::min(text.size(), max_length));
}

}  // namespace

DBHeader DecodeHeader(const HeaderBytes& bytes) {
  DBHeader header;
  header.record_count = static_cast<int32_t>(DecodeFixed32(bytes + kHeaderRecordCountOffset));
  header.live_count = static_cast<int32_t>(DecodeFixed32(bytes + kHeaderLiveCountOffset));
  // The stamp field is kept byte for byte, so that a header written back
  // holds exactly what was read.
  std::memcpy(header.latest_stamp, bytes + kHeaderLatestStampOffset, kHeaderLatestStampWidth);
  header.written = bytes[kHeaderWrittenOffset];
  header.reserved = bytes[kHeaderReservedOffset];
  header.data_offset = DecodeFixed32(bytes + kHeaderDataOffsetOffset);
  return header;
}

void EncodeHeader(const DBHeader& header, HeaderBytes& bytes) {
  EncodeFixed32(static_cast<uint32_t>(header.record_count), bytes + kHeaderRecordCountOffset);
  EncodeFixed32(static_cast<uint32_t>(header.live_count), bytes + kHeaderLiveCountOffset);
  std::memcpy(bytes + kHeaderLatestStampOffset, header.latest_stamp, kHeaderLatestStampWidth);
  bytes[kHeaderWrittenOffset] = header.written;
  bytes[kHeaderReservedOffset] = header.reserved;
  EncodeFixed32(header.data_offset, bytes + kHeaderDataOffsetOffset);
}

DBRecord DecodeRecord(const RecordBytes& bytes) {
  DBRecord record;
  record.status = RecordStatus(bytes);
  record.stamp = RecordStamp(bytes);
  record.directory = RecordDirectory(bytes);
  record.file_type = RecordFileType(bytes);
  record.sub_index = RecordSubIndex(bytes);
  record.file_size = DecodeFixed32(bytes + kRecordFileSizeOffset);
  return record;
}

void EncodeRecord(const DBRecord& record, RecordBytes& bytes) {
  std::memset(bytes, 0, sizeof(bytes));
  bytes[kRecordStatusOffset] = record.status;
  // The stamp's terminating zero has a byte of its own after the field.
  EncodeText(record.stamp, kRecordStampWidth, bytes + kRecordStampOffset);
  EncodeText(record.directory, kRecordDirectoryWidth - 1, bytes + kRecordDirectoryOffset);
  bytes[kRecordFileTypeOffset] = record.file_type;
  bytes[kRecordSubIndexOffset] = record.sub_index;
  EncodeFixed32(record.file_size, bytes + kRecordFileSizeOffset);
}

}  // namespace torvane::dbfile
