#include "exports/frame_calls.h"

#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "slots/slot_tables.h"

namespace torvane::exports {
namespace {

// The bundles CreateDBArray made that DestroyDBArray has not freed yet. A
// bundle the library still holds at unload is the caller's and stays. The
// set itself is never destroyed, so that no exit order can leave an export
// without it.
std::unordered_set<const DBArray*>& LiveBundles() {
  static auto* const bundles = new std::unordered_set<const DBArray*>;
  return *bundles;
}

}  // namespace

DBArray* CreateDBArray() {
  // The arrays' constructors allocate nothing. The caller's 32-bit field is
  // left as the allocation gives it: the library never sets or reads it.
  DBArray* bundle = new (std::nothrow) DBArray;
  if (bundle == nullptr) return nullptr;
  try {
    LiveBundles().insert(bundle);
  } catch (...) {
    delete bundle;
    return nullptr;
  }
  return bundle;
}

bool DestroyDBArray(DBArray* bundle) {
  if (bundle == nullptr) return true;
  if (LiveBundles().erase(bundle) == 0) return false;
  // Members are destroyed in reverse order: the clip-path array first.
  delete bundle;
  return true;
}

bool RemoveDBArray(CStringArray* names, CByteArray* kinds, CStringArray* starts, CStringArray* ends,
                   CDWordArray* offsets, CStringArray* paths) {
  slots::SlotTables{names, kinds, starts, ends, offsets, paths}.RemoveAll();
  return true;
}

bool SetDBArray() { return false; }

void SeLogMode(app::LibraryState& state, uint32_t mode) {
  state.set_database_mode(static_cast<uint16_t>(mode & 0xFFFFu));
}

void SetReadOnly(app::LibraryState& state, int32_t on) { state.read_only().on = on != 0; }

void SetDatabaseDirectory(app::LibraryState& state, const char* directory) {
  std::optional<std::string> setting;
  if (directory != nullptr) setting.emplace(directory);
  state.locations().set_database_directory_override(std::move(setting));
}

}  // namespace torvane::exports
