/*
 * Pins the byte layout of the database's 32-byte header and 352-byte record. Decoders are checked
 * against bytes placed at literal offsets, and encoders against whole expected buffers or single
 * bytes, so a layout mistake made alike in both directions still shows. The record tests also fix
 * where the two text fields end: at a zero byte, at the field's end, or where the encoder cuts
 * them.
 */
#include "dbfile/db_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/db_builder.h"
#include "support/fixed_bytes.h"

namespace torvane::dbfile {
namespace {

using torvane::testing::DbBuilder;
using torvane::testing::FixedBytes;
using torvane::testing::RecordFields;

// Seventeen digits. The copies below take 17 bytes and so leave out the literal's own zero; a
// terminator has to come from the buffer's fill.
constexpr char kStamp[] = "20240102030405123";

// A header written out by hand, field by field at its file offset.
std::vector<uint8_t> HandMadeHeader() {
  std::vector<uint8_t> bytes(32, 0);
  const uint8_t record_count[] = {0x01, 0x02, 0x03, 0x04};
  const uint8_t live_count[] = {0xFE, 0xFF, 0xFF, 0xFF};  // -2
  // The top bit is set, so 40 00 00 80 must come out as the unsigned 0x80000040.
  const uint8_t data_offset[] = {0x40, 0x00, 0x00, 0x80};
  std::memcpy(&bytes[0], record_count, 4);
  std::memcpy(&bytes[4], live_count, 4);
  std::memcpy(&bytes[8], kStamp, 17);
  bytes[26] = 1;
  bytes[27] = 0x7F;
  std::memcpy(&bytes[28], data_offset, 4);
  return bytes;
}

TEST(DbFormatTest, HeaderFieldsDecodeLittleEndianAtTheirOffsets) {
  const std::vector<uint8_t> bytes = HandMadeHeader();
  const DBHeader header = DecodeHeader(FixedBytes<kHeaderSize>(bytes));
  EXPECT_EQ(header.record_count, 0x04030201);
  EXPECT_EQ(header.live_count, -2);
  EXPECT_EQ(std::string(header.latest_stamp), kStamp);
  EXPECT_EQ(header.written, 1);
  EXPECT_EQ(header.reserved, 0x7F);
  EXPECT_EQ(header.data_offset, 0x80000040u);

  // The 0xCC fill makes a byte that the encoder leaves unwritten differ from the expected header.
  std::vector<uint8_t> encoded(32, 0xCC);
  EncodeHeader(header, FixedBytes<kHeaderSize>(encoded));
  EXPECT_EQ(encoded, bytes);
}

TEST(DbFormatTest, HeaderKeepsEveryByteThroughDecodeAndEncode) {
  // The write-back must hold exactly what was read, reserved byte and the
  // stamp field's tail included.
  std::vector<uint8_t> bytes(32);
  // The factor 37 is odd, so all 32 values differ, and none of them is zero. Byte 25, right after
  // the 17 stamp characters, gets 25 * 37 + 11 = 936, which the cast makes 168; code that forced a
  // terminator there would fail.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  std::vector<uint8_t> encoded(32, 0);
  EncodeHeader(DecodeHeader(FixedBytes<kHeaderSize>(bytes)), FixedBytes<kHeaderSize>(encoded));
  EXPECT_EQ(encoded, bytes);
}

TEST(DbFormatTest, FreshHeaderIsAllZeroButWrittenAndDataOffset) {
  DBHeader header;
  // The data offset and the zeros must come from DBHeader's own defaults.
  header.written = 1;
  std::vector<uint8_t> encoded(32, 0xCC);
  EncodeHeader(header, FixedBytes<kHeaderSize>(encoded));
  EXPECT_EQ(encoded, testing::DbBuilder::FreshHeader());
}

TEST(DbFormatTest, RecordFieldsDecodeAtTheirOffsets) {
  std::vector<uint8_t> bytes(352, 0);
  bytes[0] = 2;
  std::memcpy(&bytes[1], kStamp, 17);
  std::memcpy(&bytes[19], "D:\\Rec\\Cam1", 11);
  bytes[279] = 2;
  bytes[280] = 0x55;  // reserved bytes are not looked at
  bytes[281] = 42;
  const uint8_t file_size[] = {0x04, 0x03, 0x02, 0x81};
  std::memcpy(&bytes[284], file_size, 4);
  // The file size ends at byte 287, so a read that is shifted upwards picks up 0xEE.
  std::memset(&bytes[288], 0xEE, 64);

  const DBRecord record = DecodeRecord(FixedBytes<kRecordSize>(bytes));
  EXPECT_EQ(record.status, 2);
  EXPECT_EQ(record.stamp, kStamp);
  EXPECT_EQ(record.directory, "D:\\Rec\\Cam1");
  EXPECT_EQ(record.file_type, 2);
  EXPECT_EQ(record.sub_index, 42);
  EXPECT_EQ(record.file_size, 0x81020304u);
}

TEST(DbFormatTest, TextFieldsWithoutZeroByteEndAtTheirField) {
  std::vector<uint8_t> bytes(352, 0);
  bytes[0] = 1;
  std::memcpy(&bytes[1], kStamp, 17);
  bytes[18] = 'X';  // no terminator after the stamp
  // Fills bytes 19 to 278, the whole field; a decoder that ran on would append the 1 at byte 279.
  std::memset(&bytes[19], 'D', 260);
  bytes[279] = 1;  // the byte after a full Directory

  const DBRecord record = DecodeRecord(FixedBytes<kRecordSize>(bytes));
  EXPECT_EQ(record.stamp, kStamp);
  EXPECT_EQ(record.directory, std::string(260, 'D'));
}

TEST(DbFormatTest, TextFieldsEndAtTheirFirstZeroByte) {
  std::vector<uint8_t> bytes(352, 0);
  // The literal is split because \0 followed by 01 would be read as one octal escape, \001.
  std::memcpy(&bytes[1],
              "2024\0"
              "0102",
              9);
  std::memcpy(&bytes[20], "ignored", 7);  // Directory starts with a zero byte
  const DBRecord record = DecodeRecord(FixedBytes<kRecordSize>(bytes));
  EXPECT_EQ(record.stamp, "2024");
  EXPECT_EQ(record.directory, "");
}

TEST(DbFormatTest, EncodedRecordMatchesTheFileLayout) {
  DBRecord record;
  record.status = 1;
  record.stamp = kStamp;
  record.directory = "D:\\Rec";
  record.file_type = 2;
  record.sub_index = 7;
  record.file_size = 123456;
  std::vector<uint8_t> encoded(352, 0xCC);
  EncodeRecord(record, FixedBytes<kRecordSize>(encoded));

  RecordFields fields{1, kStamp, "D:\\Rec", 2, 7, 123456};
  EXPECT_EQ(encoded, DbBuilder::RecordBytes(fields));
  const DBRecord decoded = DecodeRecord(FixedBytes<kRecordSize>(encoded));
  EXPECT_EQ(decoded.stamp, record.stamp);
  EXPECT_EQ(decoded.directory, record.directory);
  EXPECT_EQ(decoded.file_size, record.file_size);
}

TEST(DbFormatTest, EncodeCutsTextLongerThanItsField) {
  DBRecord record;
  record.stamp = std::string(20, '9');
  // Cut to 259 characters, which puts the zero at 19 + 259 = 278. Decoding takes up to 260, so the
  // last byte is given up only when writing.
  record.directory = std::string(300, 'x');
  std::vector<uint8_t> encoded(352, 0xCC);
  EncodeRecord(record, FixedBytes<kRecordSize>(encoded));
  EXPECT_EQ(encoded[18], 0) << "the stamp's terminator";
  EXPECT_EQ(encoded[278], 0) << "the directory keeps its terminating zero";
  const DBRecord decoded = DecodeRecord(FixedBytes<kRecordSize>(encoded));
  EXPECT_EQ(decoded.stamp, std::string(17, '9'));
  EXPECT_EQ(decoded.directory, std::string(259, 'x'));
}

}  // namespace
}  // namespace torvane::dbfile
