#include "loading/read_pass.h"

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

constexpr size_t kBlockBytes = size_t{kPassBlockRecords} * dbfile::kRecordSize;

// Room in the six tables for every record the pass can still read, as the
// header counts them but never more than the file holds, so that the tables
// grow once rather than by doubling. Only a hint: without the memory the
// tables grow as they fill.
void ReserveForPass(const dbfile::DBFile& db_file, const slots::SlotTables& tables,
                    int32_t length) {
  const uint64_t position = db_file.read_position();
  const uint64_t file_length = db_file.file_length();
  if (position >= file_length) return;
  const uint64_t in_file = (file_length - position + dbfile::kRecordSize - 1) / dbfile::kRecordSize;
  const int32_t counted = db_file.header().record_count;
  if (counted <= 0) return;
  const uint64_t records = std::min<uint64_t>(in_file, static_cast<uint64_t>(counted));
  const int32_t capacity = static_cast<int32_t>(std::min<uint64_t>(
      uint64_t{static_cast<uint32_t>(length)} + records, std::numeric_limits<int32_t>::max()));
  tables.Reserve(capacity);
}

// Writes the stamp that the pass's reader delivers for `clip` (cut to
// tenths when `cut`), zero-padded to the whole field, at `out`.
void PadStamp(const dbfile::RecordClip& clip, bool cut, char* out) {
  if (cut) {
    dbfile::WriteCutStamp(clip.stamp, out);
    return;
  }
  std::memcpy(out, clip.stamp.data(), dbfile::kRecordStampWidth);
  if (clip.stamp.size() < dbfile::kRecordStampWidth) {
    std::memset(out + clip.stamp.size(), 0, dbfile::kRecordStampWidth - clip.stamp.size());
  }
}

// The stored stamp of a clip, zero-padded to the whole field, and its
// length: enough to tell whether the next clip's delivered stamp repeats it.
struct StoredStamp {
  char text[dbfile::kRecordStampWidth] = {};
  size_t length = 0;

  void Set(const dbfile::RecordClip& clip) {
    PadStamp(clip, /*cut=*/false, text);
    length = clip.stamp.size();
  }
};

// True when the stamp the reader delivers for `clip` equals the one it
// delivered for the clip stored in `previous`. The cut sets the 16th and
// 17th characters to '0' where a stamp has them, so two cut stamps are equal
// when their lengths and their first 15 characters are. Compared in place,
// in the record, for a stamp that fills its field.
bool SameStamp(const dbfile::RecordClip& clip, bool cut, const StoredStamp& previous) {
  constexpr size_t kWidth = dbfile::kRecordStampWidth;
  constexpr size_t kKeptByCut = kWidth - 2;
  if (clip.stamp.size() != previous.length) return false;
  const char* text = clip.stamp.data();
  char own[kWidth];
  if (clip.stamp.size() < kWidth) {
    PadStamp(clip, /*cut=*/false, own);
    text = own;
  }
  // Fixed sizes, so that the compares need no call.
  return cut ? std::memcmp(text, previous.text, kKeptByCut) == 0
             : std::memcmp(text, previous.text, kWidth) == 0;
}

// Appends one clip to the six tables. Name, start and end are one text, the
// stamp the reader delivers (cut when `cut`); it and the path are packed into
// the packer's blocks. Each text goes into its arrays before the next is
// begun, since a new block ends the packer's hold on the old one, and the
// room asked for is that of the longest text, so the copies have fixed
// widths. False when something could not grow; the tables may then be one
// entry long on some.
bool AppendClip(const slots::SlotTables& tables, slots::TextPacker& packer, bool cut,
                const dbfile::RecordClip& clip, uint32_t offset) {
  char* room = packer.Begin(dbfile::kRecordStampWidth);
  if (room == nullptr) return false;
  PadStamp(clip, cut, room);
  packer.Finish(clip.stamp.size());
  if (!packer.AppendLast(tables.names) || !packer.AppendLast(tables.starts) ||
      !packer.AppendLast(tables.ends) || !slots::AppendByte(tables.kinds, clip.status) ||
      !slots::AppendDWord(tables.offsets, offset)) {
    return false;
  }
  room = packer.Begin(dbfile::kMaxClipPathLength);
  if (room == nullptr) return false;
  clip.WritePath(room);
  packer.Finish(clip.path_length());
  return packer.AppendLast(tables.paths);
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
                  ClipReader reader) noexcept {
  int32_t length = tables.names->GetSize();
  try {
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBlockBytes]);
    if (block == nullptr) return PassEnd::kOutOfMemory;
    ReserveForPass(db_file, tables, length);
    slots::TextPacker packer;
    const bool sequential = reader == ClipReader::kSequential;
    const dbfile::PassMode mode =
        sequential ? dbfile::PassMode::kSequential : dbfile::PassMode::kSeek;
    // The clip delivered last; its stamp is empty at the start of every pass.
    StoredStamp previous;
    for (;;) {
      uint32_t count = 0;
      uint32_t first_offset = 0;
      switch (
          db_file.ReadRecordBlock(mode, block.get(), kPassBlockRecords, &count, &first_offset)) {
        case dbfile::RecordBlock::kRecords:
          break;
        case dbfile::RecordBlock::kEnd:
          return PassEnd::kComplete;
        case dbfile::RecordBlock::kFileError:
          return PassEnd::kFileError;
      }
      for (uint32_t i = 0; i < count; ++i) {
        dbfile::RecordClip clip;
        if (!dbfile::SelectClip(block.get() + size_t{i} * dbfile::kRecordSize, sub_index,
                                db_file.audio(), &clip)) {
          continue;
        }
        // Only the clip delivered just before counts: records the reader
        // passes over do not, and of a run of equal stamps the first stays.
        // The stamps compared are those the reader delivers, cut to tenths
        // by ReadNextClip.
        if (SameStamp(clip, sequential, previous)) continue;
        previous.Set(clip);
        // SeekNextClip reports the record's own offset, ReadNextClip the
        // offset just past it; both lie inside the file, below 4 GiB.
        const uint32_t offset = first_offset + (sequential ? i + 1 : i) * dbfile::kRecordSize;
        if (!AppendClip(tables, packer, sequential, clip, offset)) {
          tables.Truncate(length);
          return PassEnd::kOutOfMemory;
        }
        ++length;
      }
    }
  } catch (...) {
    // Nothing here allocates through operator new once the block exists;
    // this only keeps a surprise from leaving a half-built entry.
    tables.Truncate(length);
    return PassEnd::kOutOfMemory;
  }
}

void TakenEntries::Take(const slots::SlotTables& tables) noexcept {
  Free();
  tables.SwapContents(own());
}

void TakenEntries::Free() noexcept { own().RemoveAll(); }

}  // namespace torvane::loading
