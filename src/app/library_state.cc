#include "app/library_state.h"

namespace torvane::app {

// The members come into being in their declaration order: the location
// state, the read-only switch, the DBFile list, the clip probe, the six
// record-table lists, the application object, and last the registry that
// works on those lists.
LibraryState::LibraryState(platform::Platform& platform)
    : platform_(platform),
      locations_(platform),
      read_only_(),
      db_files_(),
      clip_probe_(platform),
      record_tables_(),
      application_(*this),
      slots_(platform, locations_, read_only_, db_files_, record_tables_) {}

}  // namespace torvane::app
