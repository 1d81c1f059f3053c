// The database file: a 32-byte header, then fixed 352-byte records from
// DataOffset on. All integers little-endian; text fields zero-terminated
// inside their fixed width. This file alone knows the layout, and holds its
// one decoder: every reader of a header or a record, and every clip path,
// comes from the functions here, which take the bytes of a whole header or
// record by type, so that no field read can reach past them.
#ifndef TORVANE_DBFILE_DB_FORMAT_H_
#define TORVANE_DBFILE_DB_FORMAT_H_

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dbfile/db_names.h"

namespace torvane::dbfile {

inline constexpr uint32_t kHeaderSize = 32;
inline constexpr uint32_t kRecordSize = 352;
// DataOffset of every header a writer creates.
inline constexpr uint32_t kDefaultDataOffset = kHeaderSize;
// The longest file that 32-bit offsets and lengths describe; a longer one
// is outside the format.
inline constexpr uint64_t kMaxFileLength = 0xFFFFFFFFu;

// Header fields, in file order.
inline constexpr size_t kHeaderRecordCountOffset = 0;  // signed: record places, live and empty
inline constexpr size_t kHeaderRecordCountWidth = 4;
inline constexpr size_t kHeaderLiveCountOffset = 4;  // signed: records whose Status is not 0
inline constexpr size_t kHeaderLiveCountWidth = 4;
inline constexpr size_t kHeaderLatestStampOffset = 8;  // stamp of the newest clip, zero-terminated
inline constexpr size_t kHeaderLatestStampWidth = 18;
inline constexpr size_t kHeaderWrittenOffset = 26;  // 1 once a writer created or appended
inline constexpr size_t kHeaderWrittenWidth = 1;
inline constexpr size_t kHeaderReservedOffset = 27;
inline constexpr size_t kHeaderReservedWidth = 1;
inline constexpr size_t kHeaderDataOffsetOffset = 28;  // unsigned: file offset of record 0
inline constexpr size_t kHeaderDataOffsetWidth = 4;

// Record fields, in file order.
inline constexpr size_t kRecordStatusOffset = 0;  // 0 = empty place, other = live clip
inline constexpr size_t kRecordStatusWidth = 1;
inline constexpr size_t kRecordStampOffset = 1;  // 17 digits of the clip's start
inline constexpr size_t kRecordStampWidth = 17;
inline constexpr size_t kRecordStampEndOffset = 18;  // zero byte after the stamp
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

// The bytes of one whole header and of one whole record. Decoders take them
// by reference, so a buffer of any other size does not compile.
using HeaderBytes = uint8_t[kHeaderSize];
using RecordBytes = uint8_t[kRecordSize];

// DBHeader, decoded.
struct DBHeader {
  int32_t record_count = 0;
  int32_t live_count = 0;
  char latest_stamp[kHeaderLatestStampWidth] = {};
  uint8_t written = 0;
  uint8_t reserved = 0;
  uint32_t data_offset = kDefaultDataOffset;
};

DBHeader DecodeHeader(const HeaderBytes& bytes);
void EncodeHeader(const DBHeader& header, HeaderBytes& bytes);

// What a file of `length` bytes holds from its DataOffset on: the whole
// records, and the bytes of a partial record after them.
struct RecordsOfFile {
  uint64_t records = 0;
  uint32_t trailing = 0;
};
// False when `data_offset` lies beyond the end of the file, where no record
// can start; `*found` is then untouched.
inline bool CountRecords(uint64_t length, uint32_t data_offset, RecordsOfFile* found) {
  if (data_offset > length) return false;
  const uint64_t rest = length - data_offset;
  found->records = rest / kRecordSize;
  found->trailing = static_cast<uint32_t>(rest % kRecordSize);
  return true;
}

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

DBRecord DecodeRecord(const RecordBytes& bytes);
// Encodes into the whole record; text longer than its field (less its
// terminating zero) is cut.
void EncodeRecord(const DBRecord& record, RecordBytes& bytes);

// The record's fields, read in place. A text ends at its first zero byte or
// at the end of its field, whichever comes first.
inline uint8_t RecordStatus(const RecordBytes& bytes) { return bytes[kRecordStatusOffset]; }
inline uint8_t RecordSubIndex(const RecordBytes& bytes) { return bytes[kRecordSubIndexOffset]; }
inline uint8_t RecordFileType(const RecordBytes& bytes) { return bytes[kRecordFileTypeOffset]; }
// The length of the text of the field at kOffset: the distance to its first
// zero byte, or kWidth when the field holds none. The fields have fixed
// widths inside a record of fixed size, so the field is read in whole
// 16-byte pieces (SSE2, which both builds require) and the search needs no
// call: the last piece may reach past the field, never past the record, and
// a zero beyond the field does not count.
template <size_t kOffset, size_t kWidth>
size_t RecordTextLength(const RecordBytes& bytes) {
  constexpr size_t kPiece = sizeof(__m128i);
  constexpr size_t kPieces = (kWidth + kPiece - 1) / kPiece;
  static_assert(kOffset + kPieces * kPiece <= kRecordSize);
  const __m128i zero = _mm_setzero_si128();
  auto zeros_in = [&](size_t piece) {
    const __m128i bytes_of_piece =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + kOffset + piece * kPiece));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes_of_piece, zero)));
  };
  // The pieces wholly inside the field, then the last, whose zeros past
  // the field's end do not count.
  for (size_t i = 0; i + 1 < kPieces; ++i) {
    const unsigned zeros = zeros_in(i);
    if (zeros != 0) return i * kPiece + static_cast<size_t>(__builtin_ctz(zeros));
  }
  constexpr size_t kLast = (kPieces - 1) * kPiece;
  const unsigned zeros = zeros_in(kPieces - 1) | (1u << (kWidth - kLast));
  return kLast + static_cast<size_t>(__builtin_ctz(zeros));
}
template <size_t kOffset, size_t kWidth>
std::string_view RecordText(const RecordBytes& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes + kOffset),
                          RecordTextLength<kOffset, kWidth>(bytes));
}
// Up to 17 characters; its data() is the record's whole stamp field.
inline std::string_view RecordStamp(const RecordBytes& bytes) {
  return RecordText<kRecordStampOffset, kRecordStampWidth>(bytes);
}
inline std::string_view RecordDirectory(const RecordBytes& bytes) {
  return RecordText<kRecordDirectoryOffset, kRecordDirectoryWidth>(bytes);
}

// The stamp a reader that cuts the milliseconds to tenths delivers has '0'
// from this character on (the hundredths and thousandths), where the
// stamp has characters there.
inline constexpr size_t kStampCutFrom = 15;

// Writes `stamp` (a record's stamp, whose data() is the whole field) at
// `out` as kRecordStampWidth characters: the stamp, then zeros; `cut`: with
// the milliseconds cut to tenths.
inline void WriteStamp(std::string_view stamp, bool cut, char* out) {
  std::memcpy(out, stamp.data(), kRecordStampWidth);
  if (stamp.size() < kRecordStampWidth) {
    std::memset(out + stamp.size(), 0, kRecordStampWidth - stamp.size());
  }
  if (!cut) return;
  // Bounded by the field as well, so that the loop has a fixed length.
  for (size_t i = kStampCutFrom; i < kRecordStampWidth && i < stamp.size(); ++i) out[i] = '0';
}

// The clip that a live record of the wanted sub-index describes, read in
// place from the record's bytes: nothing is copied or allocated, and the
// views point into the record. Both clip readers and the block pass of the
// loads build their texts from it, so all of them agree to the byte. The
// helpers are inline: a load runs them once per record.
struct RecordClip {
  uint8_t status = 0;
  // As RecordStamp reads it: its data() is the record's whole stamp field,
  // kRecordStampWidth bytes.
  std::string_view stamp;
  // As RecordDirectory reads it, without trailing backslashes: its data()
  // is the record's directory field.
  std::string_view directory;
  std::string_view prefix;     // ClipPrefix of the sub-index (kPrefixLength)
  std::string_view extension;  // ClipExtension of the record (kExtensionLength)

  static constexpr size_t kPrefixLength = kClipPrefixLength;
  static constexpr size_t kExtensionLength = kClipExtensionLength;

  // "<directory>\<prefix><stamp><extension>".
  size_t path_length() const {
    return directory.size() + 1 + kPrefixLength + stamp.size() + kExtensionLength;
  }
  // Writes the clip path, without a NUL, at `out`, which has room for
  // kMaxClipPathLength characters: the characters past path_length() are
  // scratch. Fixed-width pieces are copied whole, so that the copies need no
  // length.
  void WritePath(char* out) const;
};

// The longest clip path: a directory that fills its field, the backslash, a
// prefix, a whole stamp and an extension.
inline constexpr size_t kMaxClipPathLength = kRecordDirectoryWidth + 1 + RecordClip::kPrefixLength +
                                             kRecordStampWidth + RecordClip::kExtensionLength;
// The name of a clip file whose record holds a whole stamp: 26 characters.
inline constexpr size_t kClipFileNameLength =
    kClipPrefixLength + kRecordStampWidth + kClipExtensionLength;

// True, with *clip set, when `record` is live (Status not 0) and of
// `sub_index`; false, *clip unchanged, otherwise. `audio`: the record is
// one of an audio database.
inline bool SelectClip(const RecordBytes& record, int sub_index, bool audio, RecordClip* clip) {
  const uint8_t status = RecordStatus(record);
  if (status == 0 || RecordSubIndex(record) != sub_index) return false;
  clip->status = status;
  clip->stamp = RecordStamp(record);
  std::string_view directory = RecordDirectory(record);
  while (!directory.empty() && directory.back() == '\\') directory.remove_suffix(1);
  clip->directory = directory;
  clip->prefix = ClipPrefix(sub_index);
  clip->extension = ClipExtension(audio, RecordFileType(record));
  return true;
}

// The directory of a clip path is copied in the pieces its length search
// reads: whole pieces never pass the record's end, and the room for a path
// takes the last piece's overhang.
inline constexpr size_t kDirectoryPieces =
    (kRecordDirectoryWidth + sizeof(__m128i) - 1) / sizeof(__m128i);
static_assert(kDirectoryPieces * sizeof(__m128i) <= kMaxClipPathLength);

inline void RecordClip::WritePath(char* out) const {
  // Piece by piece: fixed-size copies need no call.
  for (size_t at = 0; at < directory.size(); at += sizeof(__m128i)) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(directory.data() + at)));
  }
  out += directory.size();
  *out++ = '\\';
  std::memcpy(out, prefix.data(), kPrefixLength);
  out += kPrefixLength;
  // The whole field, then the extension over what follows the stamp's text.
  std::memcpy(out, stamp.data(), kRecordStampWidth);
  out += stamp.size();
  std::memcpy(out, extension.data(), kExtensionLength);
}

}  // namespace torvane::dbfile

#endif  // TORVANE_DBFILE_DB_FORMAT_H_
