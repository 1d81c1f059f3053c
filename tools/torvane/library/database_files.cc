/*
 * Describes one database file from a mode, camera, sub-index and stream, deriving its file name
 * and lock name from those same numbers.
 */
#include "library/database_files.h"

#include "dbfile/db_names.h"

namespace torvane::tool {

std::string DatabaseFile::Title() const {
  std::string title = (audio ? "audio channel " : "camera ") + std::to_string(camera);
  if (audio && sub_index > 0) title += " sub-index " + std::to_string(sub_index);
  return title;
}

DatabaseFile DatabaseFileOf(uint16_t mode, int camera, int sub_index, bool audio) {
  DatabaseFile file;
  file.camera = camera;
  // Zeroed before the name is built, so a video file gets the same name whatever sub-index was
  // asked for.
  file.sub_index = audio ? sub_index : 0;
  file.audio = audio;
  file.name = dbfile::DatabaseFileName(mode, audio, camera, file.sub_index);
  file.lock_name =
      dbfile::DatabaseLockName(audio, static_cast<uint16_t>(camera), dbfile::kLocalLocation);
  return file;
}

}  // namespace torvane::tool
