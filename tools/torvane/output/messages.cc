#include "output/messages.h"

#include <cstdio>

namespace torvane::tool {

void ReportError(const std::string& command, const std::string& message) {
  std::string line = "torvane";
  if (!command.empty()) line += " " + command;
  line += ": " + message + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace torvane::tool
