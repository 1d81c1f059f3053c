// The start and stop of the process's one library state, which the hook of
// each build runs: the DLL's DllMain (dll_main.cc), or a constructor and a
// destructor of the image (process_hook.cc) for the ELF shared library and
// for the static library that the tool links.
#ifndef TORVANE_APP_LIBRARY_START_H_
#define TORVANE_APP_LIBRARY_START_H_

namespace torvane::app {

// Builds the state and runs InitInstance. False when the state could not be
// made: the library must then refuse to load.
bool StartLibrary() noexcept;
// Runs ExitInstance and destroys the state; nothing when none was made.
void StopLibrary() noexcept;

}  // namespace torvane::app

#endif  // TORVANE_APP_LIBRARY_START_H_
