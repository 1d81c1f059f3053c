// The library's one state, built in place in static storage when a client
// starts it rather than as a namespace-scope object, so that its
// construction and destruction are tied to the start and the stop and not
// to the order in which a toolchain runs static constructors and exit
// handlers: first the objects, then InitInstance; at the stop ExitInstance,
// then the objects in reverse order.
#include "app/instance.h"

#include <new>

#include "app/library_state.h"
#include "platform/platform.h"

namespace torvane::app {
namespace {

alignas(LibraryState) unsigned char g_storage[sizeof(LibraryState)];
LibraryState* g_state = nullptr;

}  // namespace

bool StartInstance() noexcept {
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

void StopInstance() noexcept {
  if (g_state == nullptr) return;
  try {
    g_state->application().ExitInstance();
  } catch (...) {
    // Nothing can be reported at a stop; the objects are destroyed anyway.
  }
  LibraryState* state = g_state;
  g_state = nullptr;
  state->~LibraryState();
}

LibraryState& Instance() { return *g_state; }

}  // namespace torvane::app
