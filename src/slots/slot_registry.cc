#include "slots/slot_registry.h"

#include <utility>

namespace torvane::slots {

std::string DatabaseFileName(const std::string& directory, int32_t camera, int32_t sub_index,
                             int32_t kind, uint16_t mode) {
  return directory + dbfile::DatabaseFileName(mode, kind == kAudioKind, camera + 1, sub_index);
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
  return CreateInRange(directory, camera, sub_index, kind, mode);
}

int32_t SlotRegistry::CreateInRange(const std::string& directory, int32_t camera, int32_t sub_index,
                                    int32_t kind, uint16_t mode) {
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

  // Every allocation comes before the DBFile list grows, so that the seven
  // lists keep one length even when memory runs out.
  db_files_.reserve(db_files_.size() + 1);
  (void)tables_.Append();
  const int32_t slot = slot_count();
  db_files_.push_back(std::move(db_file));
  (video ? video_map_ : audio_map_)[camera][sub_index] = slot;
  return slot;
}

std::optional<Slot> SlotRegistry::Find(int32_t camera, int32_t sub_index, int32_t kind) {
  if (!IsCameraInRange(camera) || !IsSubIndexInRange(sub_index)) return std::nullopt;
  return SlotAt(SlotIndex(camera, sub_index, kind));
}

std::optional<Slot> SlotRegistry::FindOrCreate(int32_t camera, int32_t sub_index, int32_t kind,
                                               uint16_t mode) {
  if (!IsCameraInRange(camera) || !IsSubIndexInRange(sub_index)) return std::nullopt;
  int32_t index = SlotIndex(camera, sub_index, kind);
  // An entry is kNoSlot or the index of a slot: no other value is stored.
  if (index == kNoSlot) {
    index = CreateInRange(locations_.GetDatabaseDirectory(mode), camera, sub_index, kind, mode);
  }
  return SlotAt(index);
}

dbfile::DBFile* SlotRegistry::GetSlotDBFile(int32_t camera, int32_t sub_index, int32_t kind,
                                            uint16_t mode) {
  const std::optional<Slot> slot = FindOrCreate(camera, sub_index, kind, mode);
  return slot ? &slot->db_file : nullptr;
}

int32_t SlotRegistry::SlotIndex(int32_t camera, int32_t sub_index, int32_t kind) const {
  return kind != kAudioKind ? video_map_[camera][sub_index] : audio_map_[camera][sub_index];
}

std::optional<Slot> SlotRegistry::SlotAt(int32_t index) {
  if (index < 0 || index >= slot_count()) return std::nullopt;
  return Slot{index, *db_file(index), tables(index)};
}

dbfile::DBFile* SlotRegistry::db_file(int32_t slot) const {
  return db_files_[static_cast<std::size_t>(slot)].get();
}

SlotTables SlotRegistry::tables(int32_t slot) const {
  return tables_.At(static_cast<std::size_t>(slot));
}

void SlotRegistry::ReleaseAllSlots() {
  for (auto& db_file : db_files_) db_file.reset();
  db_files_.clear();
  tables_.ReleaseAll();
}

}  // namespace torvane::slots
