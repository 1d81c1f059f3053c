// Shared by host_watch.cc and its halves per system (host/posix,
// host/win32): the user's request to stop and the form of the names of
// written files.
#ifndef TORVANE_TOOLS_TORVANE_HOST_HOST_WATCH_INTERNAL_H_
#define TORVANE_TOOLS_TORVANE_HOST_HOST_WATCH_INTERNAL_H_

#include <csignal>
#include <string>

namespace torvane::tool {

// Set by the system's stop handler while a ChangeWaiter lives, cleared when
// one is made.
extern volatile std::sig_atomic_t g_stop_requested;

// `text` with its ASCII capitals made small: the form in which WrittenFiles
// keeps names.
std::string AsciiLower(std::string text);

}  // namespace torvane::tool

#endif  // TORVANE_TOOLS_TORVANE_HOST_HOST_WATCH_INTERNAL_H_
