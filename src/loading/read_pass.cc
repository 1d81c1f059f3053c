#include "loading/read_pass.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "dbfile/db_format.h"
#include "slots/record_array.h"
#include "slots/text_blocks.h"

namespace torvane::loading {
namespace {

// Records per block for the pass ahead: a whole block, or fewer when the
// reader has fewer left, so that a small database costs no large
// allocation.
uint32_t BlockRecords(const dbfile::DBFile& db_file, dbfile::ClipReader reader) {
  const uint64_t left = db_file.RecordsLeft(reader);
  return static_cast<uint32_t>(std::clamp<uint64_t>(left, 1, kPassBlockRecords));
}

// Room in the six tables for every record the pass can still read, as the
// header counts them but never more than the file holds, so that the tables
// grow once rather than by doubling. Only a hint: without the memory the
// tables grow as they fill.
void ReserveForPass(const dbfile::DBFile& db_file, dbfile::ClipReader reader,
                    const slots::SlotTables& tables, int32_t length) {
  const uint64_t in_file = db_file.RecordsLeft(reader);
  const int32_t counted = db_file.header().record_count;
  if (in_file == 0 || counted <= 0) return;
  const uint64_t records = std::min<uint64_t>(in_file, static_cast<uint64_t>(counted));
  const int32_t capacity = static_cast<int32_t>(std::min<uint64_t>(
      uint64_t{static_cast<uint32_t>(length)} + records, std::numeric_limits<int32_t>::max()));
  tables.Reserve(capacity);
}

// The stamp the reader delivered for the clip appended last, as its name
// holds it (NUL-terminated), and its length: enough to tell whether the
// next clip's delivered stamp repeats it. Empty at the start of a pass.
struct DeliveredStamp {
  const char* text = slots::EmptyText();
  size_t length = 0;
};

// True when the stamp `reader` delivers for `clip` equals `previous`. The
// cut sets every character from kStampCutFrom on to '0', so two cut stamps
// are equal when their lengths and the characters before it are. A stamp
// that fills its field is compared in place in one piece and a character,
// with no call; both texts then hold kRecordStampWidth characters.
bool SameStamp(dbfile::ClipReader reader, const dbfile::RecordClip& clip,
               const DeliveredStamp& previous) {
  constexpr size_t kWidth = dbfile::kRecordStampWidth;
  const size_t length = clip.stamp.size();
  if (length != previous.length) return false;
  const bool cut = reader == dbfile::ClipReader::kSequential;
  if (length == kWidth) {
    constexpr size_t kPiece = sizeof(__m128i);
    static_assert(dbfile::kStampCutFrom < kPiece && kPiece < kWidth);
    const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(clip.stamp.data()));
    const __m128i other = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous.text));
    const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(own, other)));
    constexpr unsigned kBeforeCut = (1u << dbfile::kStampCutFrom) - 1;
    if (cut) return (same & kBeforeCut) == kBeforeCut;
    return same == 0xFFFFu && clip.stamp[kPiece] == previous.text[kPiece];
  }
  const size_t compared = cut ? std::min(length, dbfile::kStampCutFrom) : length;
  return std::memcmp(clip.stamp.data(), previous.text, compared) == 0;
}

// Appends one clip to the six tables through `writer`, which has room for
// it, and answers its name. Name, start and end are one text, the stamp
// `reader` delivers; it and the path are packed one after the other into
// one block of the packer's, which counts their holders at once, and the
// room reserved is that of the longest texts, so the copies have fixed
// widths. Null, with nothing appended, when no memory could be had.
char* AppendClip(slots::EntryWriter& writer, slots::TextPacker& packer, dbfile::ClipReader reader,
                 const dbfile::RecordClip& clip, uint32_t offset) {
  constexpr uint32_t kNameHolders = 3;  // names, starts, ends
  slots::TextPacker::Run run;
  if (!packer.ReserveTexts(2, dbfile::kRecordStampWidth + dbfile::kMaxClipPathLength, &run)) {
    return nullptr;
  }
  dbfile::WriteDeliveredStamp(reader, clip, run.Start());
  char* name = run.End(clip.stamp.size());
  clip.WritePath(run.Start());
  char* path = run.End(clip.path_length());
  // An empty name is the static empty text, which no block counts.
  if (!packer.Keep(run, clip.stamp.empty() ? 1 : kNameHolders + 1)) return nullptr;
  writer.Append(name, clip.status, name, name, offset, path);
  return name;
}

// The records of one block read, and the file offset of the first.
struct ReadBlock {
  const dbfile::RecordBytes* first;
  uint32_t count;
  uint32_t first_offset;
};

// Appends through `writer` (which has room for every record) the clips
// that `reader` delivers from the records of one block, `previous` being
// the clip delivered just before them. False when no memory could be had;
// the clips appended so far stay.
bool AppendBlockClips(const ReadBlock& records, dbfile::ClipReader reader, int32_t sub_index,
                      bool audio, slots::EntryWriter& writer, slots::TextPacker& packer,
                      DeliveredStamp* previous) {
  uint32_t offset = dbfile::DeliveredOffset(reader, records.first_offset);
  const dbfile::RecordBytes* const end = records.first + records.count;
  for (const dbfile::RecordBytes* record = records.first; record != end;
       ++record, offset += dbfile::kRecordSize) {
    dbfile::RecordClip clip;
    if (!dbfile::SelectClip(*record, sub_index, audio, &clip)) continue;
    // Only the clip delivered just before counts: records the reader
    // passes over do not, and of a run of equal stamps the first stays.
    if (SameStamp(reader, clip, *previous)) continue;
    const char* name = AppendClip(writer, packer, reader, clip, offset);
    if (name == nullptr) return false;
    *previous = DeliveredStamp{name, clip.stamp.size()};
  }
  return true;
}

}  // namespace

bool OpenForPass(dbfile::DBFile& db_file) noexcept {
  try {
    return db_file.LockAndOpenDB();
  } catch (...) {
    // CloseDB releases only the lock level this object took, if it took one.
    db_file.CloseDB();
    return false;
  }
}

PassEnd ReadClips(dbfile::DBFile& db_file, const slots::SlotTables& tables, int32_t sub_index,
                  dbfile::ClipReader reader, slots::TextReferences* spare_texts) noexcept {
  int32_t length = tables.names->GetSize();
  try {
    const uint32_t block_records = BlockRecords(db_file, reader);
    std::unique_ptr<dbfile::RecordBytes[]> block(new (std::nothrow)
                                                     dbfile::RecordBytes[block_records]);
    if (block == nullptr) return PassEnd::kOutOfMemory;
    ReserveForPass(db_file, reader, tables, length);
    slots::TextPacker packer;
    if (spare_texts != nullptr) packer.FillSparesOf(spare_texts);
    // The clip delivered last; its stamp is empty at the start of every pass.
    DeliveredStamp previous;
    for (;;) {
      uint32_t count = 0;
      uint32_t first_offset = 0;
      switch (db_file.ReadRecordBlock(reader, block.get(), block_records, &count, &first_offset)) {
        case dbfile::RecordBlock::kRecords:
          break;
        case dbfile::RecordBlock::kEnd:
          return PassEnd::kComplete;
        case dbfile::RecordBlock::kFileError:
          return PassEnd::kFileError;
      }
      // Room for every record of the block, so that its clips go straight
      // into the tables' storage.
      if (!tables.MakeRoom(static_cast<int32_t>(count))) return PassEnd::kOutOfMemory;
      slots::EntryWriter writer(tables);
      const ReadBlock records{block.get(), count, first_offset};
      const bool appended =
          AppendBlockClips(records, reader, sub_index, db_file.audio(), writer, packer, &previous);
      writer.Close();
      length = writer.length();
      if (!appended) return PassEnd::kOutOfMemory;
    }
  } catch (...) {
    // Nothing here allocates through operator new once the block exists;
    // this only keeps a surprise from leaving a half-built entry.
    tables.Truncate(length);
    return PassEnd::kOutOfMemory;
  }
}

void TakenEntries::Prepare(const slots::SlotTables& tables) noexcept {
  Free();
  prepared_ = texts_.Count(*tables.names) && texts_.Count(*tables.starts) &&
              texts_.Count(*tables.ends) && texts_.Count(*tables.paths);
  if (!prepared_) {
    texts_.Forget();
    return;
  }
  texts_.FindSpares();
}

void TakenEntries::Take(const slots::SlotTables& tables) noexcept {
  if (!prepared_) {
    Free();
    tables.SwapContents(own());
    return;
  }
  prepared_ = false;
  texts_held_ = true;
  tables.ForEach([](auto* table) { slots::ForgetElements(table); });
}

void TakenEntries::Free() noexcept {
  if (texts_held_) texts_.Release();
  texts_held_ = false;
  prepared_ = false;
  texts_.Forget();
  own().RemoveAll();
}

}  // namespace torvane::loading
