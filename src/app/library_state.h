// The library's whole state, one object per loaded library. Members are
// declared in the order in which the library's objects must come into being
// (and, reversed, go): the kept program directory and the server name, the
// read-only switch that the DBFiles look at, the DBFile list, the clip
// probe, the six record-table lists, the application object.
#ifndef TORVANE_APP_LIBRARY_STATE_H_
#define TORVANE_APP_LIBRARY_STATE_H_

#include <cstdint>

#include "app/application.h"
#include "clips/clip_probe.h"
#include "config/locations.h"
#include "dbfile/db_file.h"
#include "loading/load_context.h"
#include "platform/platform.h"
#include "slots/slot_registry.h"

namespace torvane::app {

class LibraryState {
 public:
  explicit LibraryState(platform::Platform& platform);
  LibraryState(const LibraryState&) = delete;
  LibraryState& operator=(const LibraryState&) = delete;

  platform::Platform& platform() { return platform_; }
  config::Locations& locations() { return locations_; }
  clips::ClipProbe& clip_probe() { return clip_probe_; }
  slots::SlotRegistry& slots() { return slots_; }
  Application& application() { return application_; }

  uint16_t database_mode() const { return database_mode_; }
  void set_database_mode(uint16_t mode) { database_mode_ = mode; }
  dbfile::ReadOnlySwitch& read_only() { return read_only_; }

  // What a load needs of the library, with the database mode of now.
  loading::LoadContext load_context() {
    return loading::LoadContext{locations_, clip_probe_, platform_, database_mode_};
  }

 private:
  platform::Platform& platform_;
  uint16_t database_mode_ = config::kRecorderMode;
  config::Locations locations_;
  dbfile::ReadOnlySwitch read_only_;
  slots::DBFileList db_files_;
  clips::ClipProbe clip_probe_;
  slots::RecordTableLists record_tables_;
  Application application_;
  // Works on db_files_ and record_tables_ above and holds the slot maps,
  // which InitInstance fills before any export runs.
  slots::SlotRegistry slots_;
};

}  // namespace torvane::app

#endif  // TORVANE_APP_LIBRARY_STATE_H_
