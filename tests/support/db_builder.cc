/*
 * Encodes a database file in memory: a header, fixed-size records from the data offset on, and an
 * optional partial record at the end. The calls just collect settings; Bytes() builds the whole
 * file from them and then applies the damage steps in the order they were requested. A damage
 * offset therefore refers to the file as earlier steps left it. The header's counts follow from
 * the records unless set by hand, so a test can make the two disagree.
 */
#include "support/db_builder.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "dbfile/db_format.h"

namespace torvane::testing {

namespace {

// Least significant byte first: 0x01020304 is stored as 04 03 02 01.
void PutFixed32(uint32_t value, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Longer text is cut to `width`. Shorter text leaves the rest of the field as it was, which is
// zero in the buffers used here.
void PutText(const std::string& text, size_t width, uint8_t* field) {
  std::memcpy(field, text.data(), std::min(text.size(), width));
}

}  // namespace

DbBuilder& DbBuilder::WithRecordCount(int32_t count) {
  record_count_ = count;
  return *this;
}

DbBuilder& DbBuilder::WithLiveCount(int32_t count) {
  live_count_ = count;
  return *this;
}

DbBuilder& DbBuilder::WithLatestStamp(const std::string& stamp) {
  latest_stamp_ = stamp;
  return *this;
}

DbBuilder& DbBuilder::WithWritten(uint8_t written) {
  written_ = written;
  return *this;
}

DbBuilder& DbBuilder::WithDataOffset(uint32_t offset) {
  data_offset_ = offset;
  return *this;
}

DbBuilder& DbBuilder::AppendRecord(const RecordFields& record) {
  records_.push_back(record);
  return *this;
}

DbBuilder& DbBuilder::AppendEmptyRecord(const RecordFields& record) {
  RecordFields empty = record;
  // Status 0 keeps the record in the record count but out of the computed live count.
  empty.status = 0;
  records_.push_back(empty);
  return *this;
}

DbBuilder& DbBuilder::AppendPartial(uint32_t bytes, const RecordFields& record) {
  // Has to be shorter than a whole record. A second call replaces the first partial record, and
  // neither computed count includes it.
  assert(bytes < dbfile::kRecordSize);
  std::vector<uint8_t> whole = RecordBytes(record);
  partial_.assign(whole.begin(), whole.begin() + bytes);
  return *this;
}

DbBuilder& DbBuilder::TruncateBy(uint32_t bytes) {
  // For a truncation the offset member holds the number of bytes to remove.
  damage_.push_back(Damage{Damage::kTruncate, bytes, 0, {}});
  return *this;
}

DbBuilder& DbBuilder::SetByte(size_t offset, uint8_t value) {
  damage_.push_back(Damage{Damage::kSetByte, offset, value, {}});
  return *this;
}

DbBuilder& DbBuilder::SetFixed32(size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) SetByte(offset + i, static_cast<uint8_t>(value >> (8 * i)));
  return *this;
}

DbBuilder& DbBuilder::AppendBytes(const std::vector<uint8_t>& bytes) {
  damage_.push_back(Damage{Damage::kAppend, 0, 0, bytes});
  return *this;
}

std::vector<uint8_t> DbBuilder::Bytes() const {
  const size_t records_end = data_offset_ + records_.size() * dbfile::kRecordSize;
  // At least a full header, so that the fields below can be stored when the data offset is small.
  // A gap between header and records stays zero.
  std::vector<uint8_t> out(std::max<size_t>(dbfile::kHeaderSize, records_end), 0);

  int32_t live = 0;
  for (const RecordFields& record : records_) live += record.status != 0 ? 1 : 0;
  PutFixed32(static_cast<uint32_t>(record_count_.value_or(static_cast<int32_t>(records_.size()))),
             &out[dbfile::kHeaderRecordCountOffset]);
  PutFixed32(static_cast<uint32_t>(live_count_.value_or(live)),
             &out[dbfile::kHeaderLiveCountOffset]);
  // One byte less than the field, so the text is followed by at least one zero.
  PutText(latest_stamp_, dbfile::kHeaderLatestStampWidth - 1,
          &out[dbfile::kHeaderLatestStampOffset]);
  out[dbfile::kHeaderWrittenOffset] = written_;
  PutFixed32(data_offset_, &out[dbfile::kHeaderDataOffsetOffset]);

  for (size_t i = 0; i < records_.size(); ++i) {
    std::vector<uint8_t> record = RecordBytes(records_[i]);
    // Copied after the header fields, so with a data offset inside the header the records
    // overwrite them.
    std::copy(record.begin(), record.end(), out.begin() + data_offset_ + i * dbfile::kRecordSize);
  }
  out.insert(out.end(), partial_.begin(), partial_.end());

  for (const Damage& damage : damage_) {
    switch (damage.kind) {
      case Damage::kTruncate:
        // Cutting more than there is leaves an empty file instead of wrapping below zero.
        out.resize(out.size() - std::min(out.size(), damage.offset));
        break;
      case Damage::kSetByte:
        // The offset must lie inside the file as it is at this step, after earlier cuts and
        // additions.
        assert(damage.offset < out.size());
        out[damage.offset] = damage.value;
        break;
      case Damage::kAppend:
        out.insert(out.end(), damage.bytes.begin(), damage.bytes.end());
        break;
    }
  }
  return out;
}

std::vector<uint8_t> DbBuilder::RecordBytes(const RecordFields& record) {
  std::vector<uint8_t> out(dbfile::kRecordSize, 0);
  out[dbfile::kRecordStatusOffset] = record.status;
  // The full width is used here, unlike the header's stamp, so text that fills the field has no
  // zero after it.
  PutText(record.stamp, dbfile::kRecordStampWidth, &out[dbfile::kRecordStampOffset]);
  PutText(record.directory, dbfile::kRecordDirectoryWidth, &out[dbfile::kRecordDirectoryOffset]);
  out[dbfile::kRecordFileTypeOffset] = record.file_type;
  out[dbfile::kRecordSubIndexOffset] = record.sub_index;
  PutFixed32(record.file_size, &out[dbfile::kRecordFileSizeOffset]);
  return out;
}

RecordFields DbBuilder::DefaultRecord() {
  RecordFields record;
  record.stamp = "20240102030405123";
  record.directory = "D:\\Rec";
  return record;
}

// Size and positions are literals, so this result does not move along with the dbfile constants
// that Bytes() uses.
std::vector<uint8_t> DbBuilder::FreshHeader() {
  // 26 zero bytes, then 01 00 20 00 00 00, spelt out rather than encoded.
  std::vector<uint8_t> out(32, 0);
  out[26] = 0x01;
  out[28] = 0x20;
  return out;
}

}  // namespace torvane::testing
