#include "commands/commands.h"

#include <cstdio>

#include "torvane/torvane.h"

namespace torvane::tool {

std::string VersionText() {
  return "torvane " + std::to_string(TORVANE_VERSION_MAJOR) + "." +
         std::to_string(TORVANE_VERSION_MINOR) + "." + std::to_string(TORVANE_VERSION_PATCH);
}

int UsageError(const std::string& command, const std::string& message) {
  std::string help = command.empty() ? "torvane --help" : "torvane " + command + " --help";
  ReportError(command, message + " (see " + help + ")");
  return kExitUsage;
}

int ParseOptions(const CommandDecl& command, const std::vector<std::string>& args,
                 CommandLine* line) {
  // Help and version win over every other word, so that they work however
  // the rest of the line is spelled.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(UsageOf(command).c_str(), stdout);
      return kExitOk;
    }
    if (arg == "--version") {
      std::printf("%s\n", VersionText().c_str());
      return kExitOk;
    }
    if (arg == "--") break;
  }
  std::string error;
  if (!line->Parse(args, OptionSetOf(command), &error)) return UsageError(command.name, error);
  return -1;
}

}  // namespace torvane::tool
