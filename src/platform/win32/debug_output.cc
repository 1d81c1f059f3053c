// Debugger output: OutputDebugStringA.
#include "platform/win32/internal.h"

namespace torvane::platform::win32 {

void DebugOutput(const char* text) {
  if (text != nullptr) ::OutputDebugStringA(text);
}

}  // namespace torvane::platform::win32
