// torvane serve where the tool was built without cpp-httplib: the Windows
// build, whose toolchain has no build of it, and a Linux build without
// libcpp-httplib-dev.
#include <string>
#include <vector>

#include "commands/commands.h"

namespace torvane::tool {

int RunServeCommand(const std::vector<std::string>& /*args*/) {
  ReportError("serve",
#ifdef _WIN32
              "not available in the Windows build: run the Linux build's torvane serve "
              "(docs/serve.md)"
#else
              "not available: this torvane was built without cpp-httplib (libcpp-httplib-dev)"
#endif
  );
  return kExitFailed;
}

}  // namespace torvane::tool
