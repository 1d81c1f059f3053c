// Builds a database file byte by byte for tests: a header, records placed
// from DataOffset on, an optional partial record, then damage applied in the
// order asked (TruncateBy, SetByte, ...). The header counts follow the
// records appended unless a test sets them.
//
//   std::vector<uint8_t> bytes = DbBuilder()
//                                    .WithRecordCount(5)
//                                    .AppendRecord({1, "20240102030405123", "D:\\Rec", 0, 0})
//                                    .AppendPartial(100)
//                                    .Bytes();
#ifndef TORVANE_TESTS_SUPPORT_DB_BUILDER_H_
#define TORVANE_TESTS_SUPPORT_DB_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvane::testing {

// One record, as the recorder writes it.
struct RecordFields {
  uint8_t status = 1;
  std::string stamp;      // up to 17 characters; 17 fill the field
  std::string directory;  // up to 260 characters; 260 fill the field, leaving no zero byte
  uint8_t file_type = 0;
  uint8_t sub_index = 0;
  uint32_t file_size = 0;
};

class DbBuilder {
 public:
  DbBuilder() = default;

  // Header fields. Unless set, RecordCount is the number of whole records
  // appended, LiveCount the number of them whose status is not 0, Written 1,
  // DataOffset 32 and LatestStamp all zero.
  DbBuilder& WithRecordCount(int32_t count);
  DbBuilder& WithLiveCount(int32_t count);
  DbBuilder& WithLatestStamp(const std::string& stamp);
  DbBuilder& WithWritten(uint8_t written);
  // Records then start at `offset`; the bytes between the header and it are
  // zero. An offset below 32 lets records overwrite the header's tail.
  DbBuilder& WithDataOffset(uint32_t offset);

  DbBuilder& AppendRecord(const RecordFields& record);
  // A record place emptied by the recorder: status 0, other fields kept.
  DbBuilder& AppendEmptyRecord(const RecordFields& record = RecordFields());
  // The first `bytes` bytes of `record` after the whole records (a record
  // the recorder was writing). Not counted in RecordCount or LiveCount.
  DbBuilder& AppendPartial(uint32_t bytes, const RecordFields& record = DefaultRecord());

  // Damage, applied to the laid-out bytes in the order given.
  DbBuilder& TruncateBy(uint32_t bytes);             // drops bytes from the end
  DbBuilder& SetByte(size_t offset, uint8_t value);  // REQUIRES: offset inside the file then
  // A little-endian 32-bit value over four bytes (a header field overwritten
  // without moving the records: SetFixed32(28, 5000) for DataOffset 5000).
  DbBuilder& SetFixed32(size_t offset, uint32_t value);
  DbBuilder& AppendBytes(const std::vector<uint8_t>& bytes);

  std::vector<uint8_t> Bytes() const;

  // The 352 bytes of one record.
  static std::vector<uint8_t> RecordBytes(const RecordFields& record);
  // A live record of sub-index 0 in "D:\Rec".
  static RecordFields DefaultRecord();
  // The header of a fresh empty database: 26 zero bytes, 01, 00, 20 00 00 00.
  static std::vector<uint8_t> FreshHeader();

 private:
  struct Damage {
    enum Kind { kTruncate, kSetByte, kAppend } kind;
    size_t offset;
    uint8_t value;
    std::vector<uint8_t> bytes;
  };

  std::optional<int32_t> record_count_;
  std::optional<int32_t> live_count_;
  std::string latest_stamp_;
  uint8_t written_ = 1;
  uint32_t data_offset_ = 32;
  std::vector<RecordFields> records_;
  std::vector<uint8_t> partial_;
  std::vector<Damage> damage_;
};

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_DB_BUILDER_H_
