// The hook of an image that holds the library without a DLL's entry point:
// the ELF shared library, started when it is loaded, and the static library
// that the tool links, started with the program before main.
#include "app/library_start.h"

namespace {

__attribute__((constructor)) void TorvaneStartHook() {
  // A constructor cannot refuse the load; without a state the library is
  // unusable, and no export may run.
  (void)torvane::app::StartLibrary();
}

__attribute__((destructor)) void TorvaneStopHook() { torvane::app::StopLibrary(); }

}  // namespace
