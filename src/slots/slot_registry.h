// The slots: for every camera, sub-index and kind at most one, binding one
// database file (through its DBFile) to six record tables.
#ifndef TORVANE_SLOTS_SLOT_REGISTRY_H_
#define TORVANE_SLOTS_SLOT_REGISTRY_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/locations.h"
#include "dbfile/db_file.h"
#include "dbfile/db_names.h"
#include "platform/platform.h"
#include "slots/slot_tables.h"

namespace torvane::slots {

using dbfile::kCameraCount;
using dbfile::kSubIndexCount;
inline constexpr int32_t kNoSlot = -1;
// Kind 0 is audio; any other value is video.
inline constexpr int32_t kAudioKind = 0;
// The location that every slot's database lock names.
using dbfile::kLocalLocation;

inline bool IsCameraInRange(int32_t camera) { return camera >= 0 && camera < kCameraCount; }
inline bool IsSubIndexInRange(int32_t sub) { return sub >= 0 && sub < kSubIndexCount; }

// The DBFile list: the slot's DBFile, by slot index.
using DBFileList = std::vector<std::unique_ptr<dbfile::DBFile>>;

// One slot, as a look-up found it: its index, its database file and its six
// tables, valid until ReleaseAllSlots.
struct Slot {
  int32_t index;
  dbfile::DBFile& db_file;
  SlotTables tables;
};

// The database file of (camera, sub-index, kind) in `directory` for the
// database mode: the directory and dbfile::DatabaseFileName of the camera
// number (camera + 1).
std::string DatabaseFileName(const std::string& directory, int32_t camera, int32_t sub_index,
                             int32_t kind, uint16_t mode);

// The registry works on lists that the library state owns, so that they are
// constructed and destroyed in the library's order; it owns the slot maps.
class SlotRegistry {
 public:
  // Every DBFile it makes looks at `read_only`.
  SlotRegistry(platform::Platform& platform, config::Locations& locations,
               const dbfile::ReadOnlySwitch& read_only, DBFileList& db_files,
               RecordTableLists& tables);
  SlotRegistry(const SlotRegistry&) = delete;
  SlotRegistry& operator=(const SlotRegistry&) = delete;

  // Sets every entry of both slot maps to kNoSlot.
  void ResetMaps();

  // The new slot's index, or kNoSlot when the arguments are out of range,
  // the database file does not exist or its lock cannot be created (nothing
  // is kept then, so the next call tries again). A slot that exists already
  // for the key is answered as it is.
  int32_t CreateSlot(int32_t camera, int32_t sub_index, int32_t kind, uint16_t mode);
  // The slot of (camera, sub-index, kind), or none when the camera or the
  // sub-index is out of range (checked in that order) or the map of the
  // kind holds no slot for them. Creates nothing.
  std::optional<Slot> Find(int32_t camera, int32_t sub_index, int32_t kind);
  // As Find, but a key in range without a slot gets one by CreateSlot; none
  // when that answers kNoSlot.
  std::optional<Slot> FindOrCreate(int32_t camera, int32_t sub_index, int32_t kind, uint16_t mode);
  // The slot's DBFile, creating the slot if needed (FindOrCreate), or null.
  dbfile::DBFile* GetSlotDBFile(int32_t camera, int32_t sub_index, int32_t kind, uint16_t mode);
  // The map entry: the video map for a nonzero kind, else the audio map.
  // REQUIRES: camera and sub-index in range.
  int32_t SlotIndex(int32_t camera, int32_t sub_index, int32_t kind) const;

  int32_t slot_count() const { return static_cast<int32_t>(db_files_.size()); }
  // REQUIRES: 0 <= slot < slot_count().
  dbfile::DBFile* db_file(int32_t slot) const;
  SlotTables tables(int32_t slot) const;

  // Destroys every DBFile, then every record table, in slot order.
  void ReleaseAllSlots();

 private:
  // Makes the slot of a key in range whose map entry is kNoSlot, with the
  // database file in `directory`; its index, or kNoSlot as CreateSlot.
  int32_t CreateInRange(const std::string& directory, int32_t camera, int32_t sub_index,
                        int32_t kind, uint16_t mode);
  // The slot at a map entry, or none when the entry is no slot's index.
  std::optional<Slot> SlotAt(int32_t index);

  platform::Platform& platform_;
  config::Locations& locations_;
  const dbfile::ReadOnlySwitch& read_only_;
  DBFileList& db_files_;
  RecordTableLists& tables_;
  int32_t video_map_[kCameraCount][kSubIndexCount];
  int32_t audio_map_[kCameraCount][kSubIndexCount];
};

}  // namespace torvane::slots

#endif  // TORVANE_SLOTS_SLOT_REGISTRY_H_
