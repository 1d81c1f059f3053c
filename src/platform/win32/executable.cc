// The executable's path: GetModuleFileNameA of the process's own module.
#include "platform/win32/internal.h"

namespace torvane::platform::win32 {

std::string ExecutablePath() {
  char path[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0) return std::string();
  // A path that does not fit comes back cut to the whole buffer, without a
  // NUL on some Windows versions and under Wine: keep what fits before the
  // last byte.
  if (length >= MAX_PATH) length = MAX_PATH - 1;
  path[length] = '\0';
  return std::string(path, length);
}

}  // namespace torvane::platform::win32
