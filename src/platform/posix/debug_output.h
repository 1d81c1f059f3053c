// Debugger output, which Linux has no counterpart of.
#ifndef TORVANE_PLATFORM_POSIX_DEBUG_OUTPUT_H_
#define TORVANE_PLATFORM_POSIX_DEBUG_OUTPUT_H_

namespace torvane::platform {

// Writes `text` as it stands, without adding a line end, to where the
// environment variable TORVANE_DEBUG_OUTPUT points: appended to the regular
// file it names (made when missing), or standard error for "-". Silent when
// the variable is unset or empty, when it names anything but a regular file
// (a FIFO, a device, a folder, a symbolic link), and when the write fails.
void PosixDebugOutput(const char* text);

}  // namespace torvane::platform

#endif  // TORVANE_PLATFORM_POSIX_DEBUG_OUTPUT_H_
