// The folder in which the library looks for a profile file named without a
// folder ("VokMulti.INI"), for tests that place such a file.
#ifndef TORVANE_TESTS_SUPPORT_WINDOWS_DIRECTORY_H_
#define TORVANE_TESTS_SUPPORT_WINDOWS_DIRECTORY_H_

#include <string>

namespace torvane::testing {

// The host path of that folder, ending in the host's separator.
//
// Windows: the Windows directory (GetWindowsDirectoryA; under Wine the
// prefix's drive_c/windows, "C:\windows\"). It is one folder for every
// program, so the first call takes a lock that keeps other test programs
// that use it waiting until this program ends (its helper processes share
// the lock); test programs run in parallel then never see each other's
// files.
//
// POSIX: the folder that TORVANE_WINDIR names. When it is not set, the first
// call makes a fresh folder, points TORVANE_WINDIR at it (helper processes
// inherit it) and removes it with everything in it when the program ends.
//
// A test that writes a file there removes it again.
std::string WindowsDirectoryForTests();

}  // namespace torvane::testing

#endif  // TORVANE_TESTS_SUPPORT_WINDOWS_DIRECTORY_H_
