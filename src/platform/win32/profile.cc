// Private profile strings: GetPrivateProfileStringA.
#include "platform/win32/internal.h"

namespace torvane::platform::win32 {

uint32_t ReadProfileString(const char* section, const char* key, const char* default_value,
                           char* buffer, uint32_t size, const char* file_name) {
  // size counts the NUL: 8 gives at most 7 characters. Win32Platform's caller ignores the count
  // and reads to the NUL.
  return ::GetPrivateProfileStringA(section, key, default_value, buffer, size, file_name);
}

}  // namespace torvane::platform::win32
