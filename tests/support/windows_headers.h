// <windows.h> as the Windows build's test code takes it: without the rarely
// used parts and without the min and max macros, which break std::min and
// std::max. Include only under _WIN32.
#ifndef TORVANE_TESTS_SUPPORT_WINDOWS_HEADERS_H_
#define TORVANE_TESTS_SUPPORT_WINDOWS_HEADERS_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif  // TORVANE_TESTS_SUPPORT_WINDOWS_HEADERS_H_
