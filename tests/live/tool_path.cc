#include "live/tool_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifndef TORVANE_TOOL_PATH
#error "the build names the tool in TORVANE_TOOL_PATH"
#endif

namespace torvane::testing {

std::string ToolPath() {
#ifdef _WIN32
  // The build's path is one of the building host, which a program under
  // Wine does not see as such.
  std::string tool = TORVANE_TOOL_PATH;
  const size_t slash = tool.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? tool : tool.substr(slash + 1);
  char program[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, program, sizeof(program));
  if (length == 0 || length >= sizeof(program)) return name;
  std::string folder(program, length);
  const size_t end = folder.find_last_of('\\');
  return end == std::string::npos ? name : folder.substr(0, end + 1) + name;
#else
  return TORVANE_TOOL_PATH;
#endif
}

bool ToolExists() {
#ifdef _WIN32
  return GetFileAttributesA(ToolPath().c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  return access(ToolPath().c_str(), X_OK) == 0;
#endif
}

}  // namespace torvane::testing
