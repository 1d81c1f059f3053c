# Cross-compiles the 32-bit Windows build with Debian's mingw-w64 and runs
# its test programs under Wine.
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw32.cmake
#
# The -posix thread-model compilers are used because the -win32 ones lack
# std::mutex and std::thread, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TORVANE_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TORVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TORVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TORVANE_MINGW_PREFIX}-windres)
set(CMAKE_AR ${TORVANE_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TORVANE_MINGW_PREFIX}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${TORVANE_MINGW_PREFIX}-objdump CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${TORVANE_MINGW_PREFIX}-dlltool CACHE FILEPATH "")

# Look for libraries and headers of the target only, programs of the host only.
set(CMAKE_FIND_ROOT_PATH /usr/${TORVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs each .exe through Wine, in the prefix TORVANE_WINE_PREFIX names:
# by default one of this build tree (the test command shares one among its
# builds and creates it with wineboot before the first test). Every test of
# the build runs in it. WINEDEBUG keeps Wine's own diagnostics out of the
# test output; the overrides stop Wine from offering to install Mono and
# Gecko, which would need a display.
set(TORVANE_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH
  "The Wine prefix in which the Windows tests run")
find_program(TORVANE_WINE_PROGRAM NAMES wine wine-stable)
if(TORVANE_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    env "WINEPREFIX=${TORVANE_WINE_PREFIX}" WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml=" "${TORVANE_WINE_PROGRAM}")
endif()
