// Where the library looks: the program directory, the database directory,
// the recorder's machine when the program runs from one of its shares, and
// the mapping of a recorded clip path onto a path reachable from here.
#ifndef TORVANE_CONFIG_LOCATIONS_H_
#define TORVANE_CONFIG_LOCATIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "dbfile/db_names.h"
#include "platform/platform.h"

namespace torvane::config {

// Database modes. kRecorderMode selects the recorder's own files; every other
// value the backup files; kBesideProgramMode also looks beside the program.
using dbfile::kRecorderMode;
inline constexpr uint16_t kBesideProgramMode = 2;

class Locations {
 public:
  explicit Locations(platform::Platform& platform);
  Locations(const Locations&) = delete;
  Locations& operator=(const Locations&) = delete;

  // The folder of the process's executable, ending in a backslash; worked out
  // once and kept. Empty (and tried again next time) when the platform
  // cannot tell the executable's path.
  std::string GetProgramDirectory();
  // The database directory for `mode`, ending in a backslash, or empty when
  // it falls back to an empty program directory.
  std::string GetDatabaseDirectory(uint16_t mode);
  // A folder used in place of the "DOM" setting, which is then not read;
  // none (the default) reads "DOM" again. Counts from the next slot made.
  void set_database_directory_override(std::optional<std::string> directory) {
    database_directory_override_ = std::move(directory);
  }
  // Sets the remote flag and the server name when the program directory is
  // a "\\server\share\..." path. Called once at start-up.
  void DetectRemoteProgram();
  // The path under which this machine reaches a recorded clip file, or empty
  // text when none of the candidates exists.
  std::string ResolveRecordingPath(const std::string& path, uint16_t mode);
  // True when ResolveRecordingPath answers every path of `mode` unchanged,
  // without testing any candidate: the recorder's own files, reached from a
  // program that does not run from one of the recorder's shares.
  bool KeepsRecordedPaths(uint16_t mode) const { return mode != kBesideProgramMode && !remote_; }

  bool remote() const { return remote_; }
  const std::string& server_name() const { return server_name_; }

 private:
  platform::Platform& platform_;
  std::string program_directory_;  // kept program directory
  std::string server_name_;
  bool remote_ = false;
  std::optional<std::string> database_directory_override_;
};

}  // namespace torvane::config

#endif  // TORVANE_CONFIG_LOCATIONS_H_
