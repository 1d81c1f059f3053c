// The database file: a 32-byte header, then fixed 352-byte records from
// DataOffset on. All integers little-endian; text fields zero-terminated
// inside their fixed width. This file alone knows the layout.
#ifndef TORVANE_DBFILE_DB_FORMAT_H_
#define TORVANE_DBFILE_DB_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace torvane::dbfile {

inline constexpr uint32_t kHeaderSize = 32;
inline constexpr uint32_t kRecordSize = 352;
// DataOffset of every header a writer creates.
inline constexpr uint32_t kDefaultDataOffset = kHeaderSize;
// The longest file that 32-bit offsets and lengths describe; a longer one
// is outside the format.
inline constexpr uint64_t kMaxFileLength = 0xFFFFFFFFu;

// Header fields, in file order.
inline constexpr size_t kHeaderRecordCountOffset = 0;   // signed: record places, live and empty
inline constexpr size_t kHeaderRecordCountWidth = 4;
inline constexpr size_t kHeaderLiveCountOffset = 4;     // signed: records whose Status is not 0
inline constexpr size_t kHeaderLiveCountWidth = 4;
inline constexpr size_t kHeaderLatestStampOffset = 8;   // stamp of the newest clip, zero-terminated
inline constexpr size_t kHeaderLatestStampWidth = 18;
inline constexpr size_t kHeaderWrittenOffset = 26;      // 1 once a writer created or appended
inline constexpr size_t kHeaderWrittenWidth = 1;
inline constexpr size_t kHeaderReservedOffset = 27;
inline constexpr size_t kHeaderReservedWidth = 1;
inline constexpr size_t kHeaderDataOffsetOffset = 28;   // unsigned: file offset of record 0
inline constexpr size_t kHeaderDataOffsetWidth = 4;

// Record fields, in file order.
inline constexpr size_t kRecordStatusOffset = 0;      // 0 = empty place, other = live clip
inline constexpr size_t kRecordStatusWidth = 1;
inline constexpr size_t kRecordStampOffset = 1;       // 17 digits of the clip's start
inline constexpr size_t kRecordStampWidth = 17;
inline constexpr size_t kRecordStampEndOffset = 18;   // zero byte after the stamp
inline constexpr size_t kRecordStampEndWidth = 1;
inline constexpr size_t kRecordDirectoryOffset = 19;  // folder of the clip file, zero-terminated
inline constexpr size_t kRecordDirectoryWidth = 260;
inline constexpr size_t kRecordFileTypeOffset = 279;  // 0 = .avi, 2 = .m1v, 1 = other (video)
inline constexpr size_t kRecordFileTypeWidth = 1;
inline constexpr size_t kRecordReserved1Offset = 280;
inline constexpr size_t kRecordReserved1Width = 1;
inline constexpr size_t kRecordSubIndexOffset = 281;  // stream of the clip, 0..99
inline constexpr size_t kRecordSubIndexWidth = 1;
inline constexpr size_t kRecordReserved2Offset = 282;
inline constexpr size_t kRecordReserved2Width = 2;
inline constexpr size_t kRecordFileSizeOffset = 284;  // unsigned: clip file size when written
inline constexpr size_t kRecordFileSizeWidth = 4;
inline constexpr size_t kRecordReserved3Offset = 288;
inline constexpr size_t kRecordReserved3Width = 64;

static_assert(kHeaderRecordCountOffset + kHeaderRecordCountWidth == kHeaderLiveCountOffset);
static_assert(kHeaderLiveCountOffset + kHeaderLiveCountWidth == kHeaderLatestStampOffset);
static_assert(kHeaderLatestStampOffset + kHeaderLatestStampWidth == kHeaderWrittenOffset);
static_assert(kHeaderWrittenOffset + kHeaderWrittenWidth == kHeaderReservedOffset);
static_assert(kHeaderReservedOffset + kHeaderReservedWidth == kHeaderDataOffsetOffset);
static_assert(kHeaderDataOffsetOffset + kHeaderDataOffsetWidth == kHeaderSize);
static_assert(kRecordStatusOffset + kRecordStatusWidth == kRecordStampOffset);
static_assert(kRecordStampOffset + kRecordStampWidth == kRecordStampEndOffset);
static_assert(kRecordStampEndOffset + kRecordStampEndWidth == kRecordDirectoryOffset);
static_assert(kRecordDirectoryOffset + kRecordDirectoryWidth == kRecordFileTypeOffset);
static_assert(kRecordFileTypeOffset + kRecordFileTypeWidth == kRecordReserved1Offset);
static_assert(kRecordReserved1Offset + kRecordReserved1Width == kRecordSubIndexOffset);
static_assert(kRecordSubIndexOffset + kRecordSubIndexWidth == kRecordReserved2Offset);
static_assert(kRecordReserved2Offset + kRecordReserved2Width == kRecordFileSizeOffset);
static_assert(kRecordFileSizeOffset + kRecordFileSizeWidth == kRecordReserved3Offset);
static_assert(kRecordReserved3Offset + kRecordReserved3Width == kRecordSize);

// DBHeader, decoded.
struct DBHeader {
  int32_t record_count = 0;
  int32_t live_count = 0;
  char latest_stamp[kHeaderLatestStampWidth] = {};
  uint8_t written = 0;
  uint8_t reserved = 0;
  uint32_t data_offset = kDefaultDataOffset;
};

// Decodes the first kHeaderSize bytes of `bytes`; REQUIRES: size >= kHeaderSize.
DBHeader DecodeHeader(const uint8_t* bytes);
// Encodes into exactly kHeaderSize bytes.
void EncodeHeader(const DBHeader& header, uint8_t* bytes);

// DBRecord, decoded. Each text field ends at its first zero byte or at the
// end of its field, whichever comes first, so neither reads beyond the record.
struct DBRecord {
  uint8_t status = 0;
  std::string stamp;
  std::string directory;
  uint8_t file_type = 0;
  uint8_t sub_index = 0;
  uint32_t file_size = 0;
};

// Decodes one record of kRecordSize bytes.
DBRecord DecodeRecord(const uint8_t* bytes);
// Encodes into exactly kRecordSize bytes; text longer than its field (less
// its terminating zero) is cut.
void EncodeRecord(const DBRecord& record, uint8_t* bytes);

}  // namespace torvane::dbfile

#endif  // TORVANE_DBFILE_DB_FORMAT_H_
