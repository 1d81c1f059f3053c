#include "slots/slot_registry.h"

#include <cstdio>
#include <utility>

namespace torvane::slots {

namespace {

// Room past the directory for the longest name: "BackupA", a number, ".dst",
// a number and the NUL.
constexpr std::size_t kFileNameRoom = 48;

}  // namespace

std::string DatabaseFileName(const std::string& directory, int32_t camera, int32_t sub_index,
                             int32_t kind, uint16_t mode) {
  const bool recorder = mode == config::kRecorderMode;
  const int number = camera + 1;
  std::string name(directory.size() + kFileNameRoom, '\0');
  int length = 0;
  if (kind != kAudioKind) {
    // Every sub-index of a camera shares its video file.
    length = std::snprintf(&name[0], name.size(), recorder ? "%sCam%d.db" : "%sBackup%d.db",
                           directory.c_str(), number);
  } else if (sub_index == 0) {
    length = std::snprintf(&name[0], name.size(), recorder ? "%sAud%d.db" : "%sBackupA%d.db",
                           directory.c_str(), number);
  } else {
    length = std::snprintf(&name[0], name.size(),
                           recorder ? "%sAud%d.dst%.2d" : "%sBackupA%d.dst%.2d",
                           directory.c_str(), number, static_cast<int>(sub_index));
  }
  name.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return name;
}

SlotRegistry::SlotRegistry(platform::Platform& platform, config::Locations& locations,
                           const dbfile::ReadOnlySwitch& read_only, DBFileList& db_files,
                           RecordTableLists& tables)
    : platform_(platform),
      locations_(locations),
      read_only_(read_only),
      db_files_(db_files),
      tables_(tables) {
  ResetMaps();
}

void SlotRegistry::ResetMaps() {
  for (int camera = 0; camera < kCameraCount; ++camera) {
    for (int sub = 0; sub < kSubIndexCount; ++sub) {
      video_map_[camera][sub] = kNoSlot;
      audio_map_[camera][sub] = kNoSlot;
    }
  }
}

int32_t SlotRegistry::CreateSlot(int32_t camera, int32_t sub_index, int32_t kind, uint16_t mode) {
  // The directory is worked out (and "DOM" read) on every attempt, also one
  // that ends without a slot, so a changed setting counts at the next one.
  const std::string directory = locations_.GetDatabaseDirectory(mode);
  if (!IsCameraInRange(camera) || !IsSubIndexInRange(sub_index)) return kNoSlot;
  // A map entry, once set, never changes: a second slot for the same key
  // would leave the caller's tables behind.
  const int32_t existing = SlotIndex(camera, sub_index, kind);
  if (existing != kNoSlot) return existing;
  const std::string file_name = DatabaseFileName(directory, camera, sub_index, kind, mode);
  if (!platform_.FindFirstExists(file_name)) return kNoSlot;

  const bool video = kind != kAudioKind;
  const uint16_t number = static_cast<uint16_t>(camera + 1);
  auto db_file = std::make_unique<dbfile::DBFile>(platform_, read_only_);
  // Other results still make a slot: a vanished file yields no clip, and a
  // partial last record is read all the same.
  if (db_file->AttachDB(file_name, number, video ? dbfile::kVideoChannel : number,
                        kLocalLocation) == dbfile::AttachResult::kNoLock) {
    return kNoSlot;
  }

  // Make every allocation before the first append, so that the seven lists
  // keep one length even when memory runs out.
  const std::size_t needed = db_files_.size() + 1;
  db_files_.reserve(needed);
  tables_.names.reserve(needed);
  tables_.kinds.reserve(needed);
  tables_.starts.reserve(needed);
  tables_.ends.reserve(needed);
  tables_.offsets.reserve(needed);
  tables_.paths.reserve(needed);
  auto names = std::make_unique<CStringArray>();
  auto kinds = std::make_unique<CByteArray>();
  auto starts = std::make_unique<CStringArray>();
  auto ends = std::make_unique<CStringArray>();
  auto offsets = std::make_unique<CDWordArray>();
  auto paths = std::make_unique<CStringArray>();

  const int32_t slot = slot_count();
  db_files_.push_back(std::move(db_file));
  tables_.names.push_back(std::move(names));
  tables_.kinds.push_back(std::move(kinds));
  tables_.starts.push_back(std::move(starts));
  tables_.ends.push_back(std::move(ends));
  tables_.offsets.push_back(std::move(offsets));
  tables_.paths.push_back(std::move(paths));
  (video ? video_map_ : audio_map_)[camera][sub_index] = slot;
  return slot;
}

dbfile::DBFile* SlotRegistry::GetSlotDBFile(int32_t camera, int32_t sub_index, int32_t kind,
                                            uint16_t mode) {
  if (!IsCameraInRange(camera) || !IsSubIndexInRange(sub_index)) return nullptr;
  int32_t slot = SlotIndex(camera, sub_index, kind);
  if (slot == kNoSlot) slot = CreateSlot(camera, sub_index, kind, mode);
  if (slot < 0 || slot >= slot_count()) return nullptr;
  return db_files_[static_cast<std::size_t>(slot)].get();
}

int32_t SlotRegistry::SlotIndex(int32_t camera, int32_t sub_index, int32_t kind) const {
  return kind != kAudioKind ? video_map_[camera][sub_index] : audio_map_[camera][sub_index];
}

dbfile::DBFile* SlotRegistry::db_file(int32_t slot) const {
  return db_files_[static_cast<std::size_t>(slot)].get();
}

SlotTables SlotRegistry::tables(int32_t slot) const {
  const std::size_t i = static_cast<std::size_t>(slot);
  return SlotTables{tables_.names[i].get(),  tables_.kinds[i].get(),   tables_.starts[i].get(),
                    tables_.ends[i].get(),   tables_.offsets[i].get(), tables_.paths[i].get()};
}

void SlotRegistry::ReleaseAllSlots() {
  for (auto& db_file : db_files_) db_file.reset();
  db_files_.clear();
  for (std::size_t i = 0; i < tables_.names.size(); ++i) {
    tables_.names[i].reset();
    tables_.kinds[i].reset();
    tables_.starts[i].reset();
    tables_.ends[i].reset();
    tables_.offsets[i].reset();
    tables_.paths[i].reset();
  }
  tables_.names.clear();
  tables_.kinds.clear();
  tables_.starts.clear();
  tables_.ends.clear();
  tables_.offsets.clear();
  tables_.paths.clear();
}

}  // namespace torvane::slots
