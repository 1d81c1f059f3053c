// The find-first existence test: FindFirstFileA and FindClose.
#include "platform/win32/internal.h"

namespace torvane::platform::win32 {

bool FindFirstExists(const std::string& path) {
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  ::FindClose(find);
  return true;
}

}  // namespace torvane::platform::win32
