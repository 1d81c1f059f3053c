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

// The stamp the reader delivered for the clip appended last, zero-padded to
// the whole field, and the length of the stored one: enough to tell whether
// the next clip's delivered stamp repeats it.
struct DeliveredStamp {
  char text[dbfile::kRecordStampWidth] = {};
  size_t length = 0;

  void Set(dbfile::ClipReader reader, const dbfile::RecordClip& clip) {
    dbfile::WriteDeliveredStamp(reader, clip, text);
    length = clip.stamp.size();
  }
};

// True when the stamp `reader` delivers for `clip` equals `previous`. The
// cut sets every character from kStampCutFrom on to '0', so two cut stamps
// are equal when their lengths and the characters before it are. Compared
// in place, in the record, for a stamp that fills its field.
bool SameStamp(dbfile::ClipReader reader, const dbfile::RecordClip& clip,
               const DeliveredStamp& previous) {
  constexpr size_t kWidth = dbfile::kRecordStampWidth;
  if (clip.stamp.size() != previous.length) return false;
  const char* text = clip.stamp.data();
  char own[kWidth];
  if (clip.stamp.size() < kWidth) {
    dbfile::WriteStamp(clip.stamp, /*cut=*/false, own);
    text = own;
  }
  // Fixed sizes, so that the compares need no call.
  return reader == dbfile::ClipReader::kSequential
             ? std::memcmp(text, previous.text, dbfile::kStampCutFrom) == 0
             : std::memcmp(text, previous.text, kWidth) == 0;
}

// Appends one clip to the six tables through `writer`, which has room for
// it. Name, start and end are one text, the stamp the reader delivers; it
// and the path are packed into the packer's blocks, and the room asked for
// is that of the longest text, so the copies have fixed widths. The name is
// held for its three elements before the path is begun, since a new block
// ends the packer's hold on the old one. False, with nothing appended,
// when no memory could be had.
bool AppendClip(slots::EntryWriter& writer, slots::TextPacker& packer, const DeliveredStamp& stamp,
                const dbfile::RecordClip& clip, uint32_t offset) {
  constexpr uint32_t kNameHolders = 3;  // names, starts, ends
  char* room = packer.Begin(dbfile::kRecordStampWidth);
  if (room == nullptr) return false;
  std::memcpy(room, stamp.text, dbfile::kRecordStampWidth);
  char* name = packer.Finish(stamp.length);
  if (!packer.HoldLast(kNameHolders)) return false;
  room = packer.Begin(dbfile::kMaxClipPathLength);
  if (room != nullptr) clip.WritePath(room);
  char* path = packer.Finish(clip.path_length());
  if (path == nullptr || !packer.HoldLast(1)) {
    for (uint32_t i = 0; i < kNameHolders; ++i) slots::ReleaseText(name);
    return false;
  }
  writer.Append(name, clip.status, name, name, offset, path);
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
      const bool audio = db_file.audio();
      bool appended = true;
      for (uint32_t i = 0; i < count && appended; ++i) {
        dbfile::RecordClip clip;
        if (!dbfile::SelectClip(block[i], sub_index, audio, &clip)) continue;
        // Only the clip delivered just before counts: records the reader
        // passes over do not, and of a run of equal stamps the first stays.
        if (SameStamp(reader, clip, previous)) continue;
        previous.Set(reader, clip);
        const uint32_t offset =
            dbfile::DeliveredOffset(reader, first_offset + i * dbfile::kRecordSize);
        appended = AppendClip(writer, packer, previous, clip, offset);
      }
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
