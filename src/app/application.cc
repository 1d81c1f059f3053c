/*
 * Readies the slot maps and remote-program state at load and empties the slots at unload,
 * reporting failure only by exception.
 */
#include "app/application.h"

#include "app/library_state.h"

namespace torvane::app {

bool Application::InitInstance() {
  platform::Platform& platform = state_.platform();
  platform.DebugOutput("Torvane InitInstance in\n");
  // Must precede detection, which may throw: the load hook then still reports success, relying on
  // reset maps.
  state_.slots().ResetMaps();
  state_.locations().DetectRemoteProgram();
  platform.DebugOutput("Torvane InitInstance out\n");
  return true;
}

bool Application::ExitInstance() {
  platform::Platform& platform = state_.platform();
  platform.DebugOutput("Torvane ExitInstance in\n");
  state_.slots().ReleaseAllSlots();
  platform.DebugOutput("Torvane ExitInstance out\n");
  return true;
}

}  // namespace torvane::app
