// <windows.h> as the library and the tool take it: without the rarely used
// parts and without the min and max macros, which break std::min and
// std::max. (The tests have their own, support/windows_headers.h: the
// programs that test the DLL as a caller does see nothing of src/.) Include
// only under _WIN32.
#ifndef TORVANE_PLATFORM_WIN32_WINDOWS_HEADERS_H_
#define TORVANE_PLATFORM_WIN32_WINDOWS_HEADERS_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif  // TORVANE_PLATFORM_WIN32_WINDOWS_HEADERS_H_
