#include "exports/frame_calls.h"

#include <new>
#include <optional>
#include <string>
#include <utility>

#include "slots/slot_tables.h"

namespace torvane::exports {

DBArray* CreateDBArray() {
  // The arrays' constructors allocate nothing, so the bundle's own memory is
  // the only thing that can be missing. The caller's 32-bit field is left as
  // the allocation gives it: the library never sets or reads it.
  return new (std::nothrow) DBArray;
}

void DestroyDBArray(DBArray* bundle) {
  // Members are destroyed in reverse order: the clip-path array first.
  delete bundle;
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
