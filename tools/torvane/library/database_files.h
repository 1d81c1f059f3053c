// The database files of a database folder as the library names them for a
// database mode, and the lock each is guarded by.
#ifndef TORVANE_TOOLS_TORVANE_LIBRARY_DATABASE_FILES_H_
#define TORVANE_TOOLS_TORVANE_LIBRARY_DATABASE_FILES_H_

#include <cstdint>
#include <string>

#include "config/locations.h"
#include "dbfile/db_names.h"

namespace torvane::tool {

// The recording's cameras (numbers 1-64) and sub-indices (0-99).
using dbfile::kCameraCount;
using dbfile::kSubIndexCount;
// The database modes SeLogMode takes.
inline constexpr int64_t kHighestMode = 65535;

// The database mode of the recorder's own files (SeLogMode 1); every other
// mode names the backup files.
inline constexpr uint16_t kRecorderMode = config::kRecorderMode;

// One database file: which camera and stream it holds, its name and lock.
struct DatabaseFile {
  int camera = 1;     // 1-64, as on the recorder
  int sub_index = 0;  // audio: the file's sub-index; video files hold every sub-index
  bool audio = false;
  std::string name;       // "Cam1.db", "Aud3.dst05", "Backup2.db", ...
  std::string lock_name;  // the database lock the recorder and the library take

  // "camera 3", "audio channel 3", "audio channel 3 sub-index 5".
  std::string Title() const;
};

// The file the library binds for (camera number, sub-index, audio) in `mode`.
DatabaseFile DatabaseFileOf(uint16_t mode, int camera, int sub_index, bool audio);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_LIBRARY_DATABASE_FILES_H_
