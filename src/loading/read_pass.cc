#include "loading/read_pass.h"

#include <string>

#include "slots/record_array.h"

namespace torvane::loading {
namespace {

// Cuts every table back to `length` entries. Shrinking needs no memory.
void TruncateTables(const slots::SlotTables& tables, int32_t length) noexcept {
  if (tables.names->GetSize() > length) (void)tables.names->SetSize(length);
  if (tables.kinds->GetSize() > length) (void)tables.kinds->SetSize(length);
  if (tables.starts->GetSize() > length) (void)tables.starts->SetSize(length);
  if (tables.ends->GetSize() > length) (void)tables.ends->SetSize(length);
  if (tables.offsets->GetSize() > length) (void)tables.offsets->SetSize(length);
  if (tables.paths->GetSize() > length) (void)tables.paths->SetSize(length);
}

// Appends one clip to the six tables in their fill order: name, start, end,
// kind, offset, path. Start and end share the name's text. False when one
// of them could not grow; the tables may then be one entry long on some.
bool AppendClip(const slots::SlotTables& tables, const std::string& stamp, uint8_t status,
                uint32_t offset, const std::string& path) {
  const int32_t entry = tables.names->GetSize();
  return slots::AppendText(tables.names, stamp) &&
         slots::AppendShared(tables.starts, *tables.names, entry) &&
         slots::AppendShared(tables.ends, *tables.names, entry) &&
         slots::AppendByte(tables.kinds, status) && slots::AppendDWord(tables.offsets, offset) &&
         slots::AppendText(tables.paths, path);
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
    std::string previous;  // empty at the start of every pass
    std::string stamp;
    std::string path;
    uint32_t offset = 0;
    uint8_t status = 0;
    for (;;) {
      dbfile::NextClip next =
          reader == ClipReader::kSeek
              ? db_file.SeekNextClip(&stamp, &path, &offset, &status, sub_index)
              : db_file.ReadNextClip(&stamp, &path, &offset, &status, sub_index);
      if (next == dbfile::NextClip::kEnd) return PassEnd::kComplete;
      if (next == dbfile::NextClip::kFileError) return PassEnd::kFileError;
      // Only the clip delivered just before counts: records the reader passes
      // over do not, and of a run of equal stamps the first clip stays.
      if (stamp != previous) {
        if (!AppendClip(tables, stamp, status, offset, path)) {
          TruncateTables(tables, length);
          return PassEnd::kOutOfMemory;
        }
        ++length;
      }
      // A swap keeps the stamp without copying it; the reader sets `stamp`
      // afresh on its next clip.
      previous.swap(stamp);
    }
  } catch (...) {
    // Only the standard library's allocation failures can arrive here, from
    // the readers' texts; the entry being built is dropped.
    TruncateTables(tables, length);
    return PassEnd::kOutOfMemory;
  }
}

void RemoveLeadingEntries(const slots::SlotTables& tables, int32_t count) noexcept {
  if (count <= 0) return;
  (void)tables.names->RemoveAt(0, count);
  (void)tables.kinds->RemoveAt(0, count);
  (void)tables.starts->RemoveAt(0, count);
  (void)tables.ends->RemoveAt(0, count);
  (void)tables.offsets->RemoveAt(0, count);
  (void)tables.paths->RemoveAt(0, count);
}

}  // namespace torvane::loading
