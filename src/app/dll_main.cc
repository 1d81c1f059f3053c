// The DLL's load and unload hook: the library state lives from the process's
// attach to its detach, and a state that cannot be made refuses the load.
#include <windows.h>

#include "app/library_start.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return torvane::app::StartLibrary() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      torvane::app::StopLibrary();
      return TRUE;
    default:
      return TRUE;
  }
}
