// The shared library's load and unload hooks and its one library state.
//
// The state is built in place in static storage by the load hook rather than
// as a namespace-scope object, so that its construction and destruction are
// tied to the hooks and not to the order in which a toolchain runs static
// constructors and exit handlers: first the objects, then InitInstance; at
// unload ExitInstance, then the objects in reverse order.
#include "app/instance.h"

#include <new>

#include "app/library_state.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace torvane::app {
namespace {

alignas(LibraryState) unsigned char g_storage[sizeof(LibraryState)];
LibraryState* g_state = nullptr;

// Answers false when the state could not be made; the library must then
// refuse to load.
bool StartLibrary() noexcept {
  try {
    g_state = new (g_storage) LibraryState(platform::Platform::Default());
  } catch (...) {
    g_state = nullptr;
    return false;
  }
  try {
    return g_state->application().InitInstance();
  } catch (...) {
    // The maps were reset before anything that allocates; a failed detection
    // of a remote program leaves the remote flag clear, as a program
    // directory that cannot be told does.
    return true;
  }
}

void StopLibrary() noexcept {
  if (g_state == nullptr) return;
  try {
    g_state->application().ExitInstance();
  } catch (...) {
    // Nothing can be reported at unload; the objects are destroyed anyway.
  }
  LibraryState* state = g_state;
  g_state = nullptr;
  state->~LibraryState();
}

}  // namespace

LibraryState& Instance() { return *g_state; }

}  // namespace torvane::app

#ifdef _WIN32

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

#else

namespace {

__attribute__((constructor)) void TorvaneLoadHook() {
  // An ELF constructor cannot refuse the load; without a state the library
  // is unusable, and no export may run.
  (void)torvane::app::StartLibrary();
}

__attribute__((destructor)) void TorvaneUnloadHook() { torvane::app::StopLibrary(); }

}  // namespace

#endif
