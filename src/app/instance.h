// The library state of the loaded library, made by the load hook.
#ifndef TORVANE_APP_INSTANCE_H_
#define TORVANE_APP_INSTANCE_H_

#include "app/library_state.h"

namespace torvane::app {

// REQUIRES: called between the load hook's start-up and its shutdown.
LibraryState& Instance();

}  // namespace torvane::app

#endif  // TORVANE_APP_INSTANCE_H_
