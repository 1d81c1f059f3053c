/*
 * Turns the parsed --mode, --camera and --sub into a DatabaseOptions, each checked against its
 * range, and answers a usage error for the first one that fails.
 */
#include "commands/database_options.h"

#include "commands/commands.h"

namespace torvane::tool {

int ParseDatabaseOptions(const std::string& command, const CommandLine& line,
                         DatabaseOptions* options) {
  if (!line.positional().empty()) {
    return UsageError(command, "unexpected argument \"" + line.positional()[0] + "\"");
  }
  std::string error;
  int64_t mode = 0;
  int64_t camera = 0;
  int64_t sub_index = 0;
  // The chain stops at the first failure, so `error` holds the message of that option.
  if (!line.Integer("--mode", 0, kHighestMode, kRecorderMode, &mode, &error) ||
      !line.Integer("--camera", 1, kCameraCount, 0, &camera, &error) ||
      !line.Integer("--sub", 0, kSubIndexCount - 1, 0, &sub_index, &error)) {
    return UsageError(command, error);
  }
  options->mode = static_cast<uint16_t>(mode);
  // Kept beside the value, since an absent --mode and a typed kRecorderMode give the same number.
  options->mode_given = line.Has("--mode");
  options->camera = static_cast<int>(camera);
  options->sub_index = static_cast<int>(sub_index);
  return -1;
}

}  // namespace torvane::tool
