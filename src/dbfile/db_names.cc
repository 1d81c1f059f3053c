/*
 * Builds the recorder's file and lock names by plain concatenation and checks the range of no
 * argument. DatabaseFileName extends DatabaseStem, while DatabaseLockName only picks between the
 * two lock texts, so neither mode nor sub-index reaches a lock name.
 */
#include "dbfile/db_names.h"

#include <cstdio>

namespace torvane::dbfile {

std::string DatabaseStem(uint16_t mode, bool audio, int number) {
  const bool recorder = mode == kRecorderMode;
  const char* stem = audio ? (recorder ? "Aud" : "BackupA") : (recorder ? "Cam" : "Backup");
  return stem + std::to_string(number);
}

std::string DatabaseFileName(uint16_t mode, bool audio, int number, int sub_index) {
  std::string name = DatabaseStem(mode, audio, number);
  if (!audio || sub_index == 0) return name + ".db";
  // Room for ".dst", any int and the NUL.
  char suffix[16];
  // The precision pads to two digits but never cuts: 5 gives ".dst05", 123 gives ".dst123".
  std::snprintf(suffix, sizeof(suffix), ".dst%.2d", sub_index);
  return name + suffix;
}

std::string ClipFileName(std::string_view stamp, int sub_index, bool audio, uint8_t file_type) {
  std::string name(ClipPrefix(sub_index));
  name += stamp;
  name += ClipExtension(audio, file_type);
  return name;
}

// Processes share a named lock only when their names match exactly, so even a changed space would
// give a separate lock.
std::string VideoLockName(uint16_t number, const std::string& location) {
  return "BrelvanorUpdateDatabaseHeaderByQev " + std::to_string(number) + " " + location;
}

std::string AudioLockName(uint16_t number, const std::string& location) {
  return "BrelvanorUpdateAudioDatabaseHeaderByQev " + std::to_string(number) + " " + location;
}

std::string DatabaseLockName(bool audio, uint16_t number, const std::string& location) {
  return audio ? AudioLockName(number, location) : VideoLockName(number, location);
}

}  // namespace torvane::dbfile
