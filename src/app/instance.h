// The library's one state: started by the load hook of the shared library,
// or by a client that links the library statically and starts and stops it
// itself.
#ifndef TORVANE_APP_INSTANCE_H_
#define TORVANE_APP_INSTANCE_H_

#include "app/library_state.h"

namespace torvane::app {

// Makes the state and runs InitInstance. False when the state could not be
// made; no export may run then. REQUIRES: the state is not started.
bool StartInstance() noexcept;
// Runs ExitInstance and destroys the state; nothing when it is not started.
void StopInstance() noexcept;

// REQUIRES: called between StartInstance and StopInstance.
LibraryState& Instance();

}  // namespace torvane::app

#endif  // TORVANE_APP_INSTANCE_H_
