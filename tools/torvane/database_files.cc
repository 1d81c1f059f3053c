/*
 * Derives the file name, lock name and printed title of a database from its mode, camera,
 * sub-index and kind, so that the commands agree on them.
 */
#include "database_files.h"

#include <cstdio>

#include "dbfile/db_lock.h"

namespace torvane::tool {

namespace {

// The location part of every lock name the library forms.
constexpr char kLocalLocation[] = "local";

}  // namespace

std::string DatabaseFile::Title() const {
  std::string title = (audio ? "audio channel " : "camera ") + std::to_string(camera);
  if (audio && sub_index > 0) title += " sub-index " + std::to_string(sub_index);
  return title;
}

DatabaseFile DatabaseFileOf(uint16_t mode, int camera, int sub_index, bool audio) {
  DatabaseFile file;
  file.camera = camera;
  // A video name and lock do not depend on the sub-index, so it is stored as 0.
  file.sub_index = audio ? sub_index : 0;
  file.audio = audio;
  const bool recorder = mode == kRecorderMode;
  std::string stem = audio ? (recorder ? "Aud" : "BackupA") : (recorder ? "Cam" : "Backup");
  file.name = stem + std::to_string(camera);
  // Audio camera 3 with sub-index 2 gives Aud3.dst02 in recorder mode; sub-index 0 gives Aud3.db.
  if (audio && sub_index > 0) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), ".dst%.2d", sub_index);
    file.name += suffix;
  } else {
    file.name += ".db";
  }
  const uint16_t number = static_cast<uint16_t>(camera);
  file.lock_name = audio ? dbfile::AudioLockName(number, kLocalLocation)
                         : dbfile::VideoLockName(number, kLocalLocation);
  return file;
}

}  // namespace torvane::tool
