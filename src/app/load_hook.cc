// The shared library's load and unload hooks: the library state is started
// when the library is loaded and stopped when it is unloaded.
#include "app/instance.h"

#ifdef _WIN32
#include <windows.h>
#endif

#ifdef _WIN32

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // The library must refuse to load without its state.
      return torvane::app::StartInstance() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      torvane::app::StopInstance();
      return TRUE;
    default:
      return TRUE;
  }
}

#else

namespace {

__attribute__((constructor)) void TorvaneLoadHook() {
  // An ELF constructor cannot refuse the load; without a state the library
  // is unusable, and no export may run.
  (void)torvane::app::StartInstance();
}

__attribute__((destructor)) void TorvaneUnloadHook() { torvane::app::StopInstance(); }

}  // namespace

#endif
