# cmake --install: the library, its header, the tool, the SQLite extension
# beside the library (where it was built), a CMake package
# (find_package(torvane) gives torvane::torvane) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TORVANE_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/torvane")

# The library initialises the AVI file library for its own probe; a caller
# on Windows that calls AVIFileInit and AVIFileExit itself, as the recording
# system's programs do, finds avifil32 in the target and the .pc file.
set(TORVANE_PC_CALLER_LIBS "")
if(WIN32)
  target_link_libraries(torvane INTERFACE avifil32)
  set(TORVANE_PC_CALLER_LIBS " -lavifil32")
endif()

install(TARGETS torvane EXPORT torvaneTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/include/torvane/torvane.h"
  "${PROJECT_SOURCE_DIR}/include/torvane/torvane.hpp"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/torvane")
install(TARGETS torvane_cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
if(TARGET torvane_sqlite)
  # A DLL goes where the library's does, a module where the library is.
  if(WIN32)
    install(TARGETS torvane_sqlite LIBRARY DESTINATION "${CMAKE_INSTALL_BINDIR}")
  else()
    install(TARGETS torvane_sqlite LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
  endif()
endif()

if(WIN32)
  # torvane.lib, the import library under the name Visual Studio projects
  # link; the same file as libtorvane.dll.a.
  install(FILES "${TORVANE_MSVC_IMPORT_LIBRARY}" DESTINATION "${CMAKE_INSTALL_LIBDIR}")
  # The static C and C++ run times bring their debug sections and symbols
  # into the DLL and the tool (three fifths of the DLL). An optimised build
  # installs both without them; the build tree keeps the full files, which
  # are the debug information.
  install(CODE "
    if(CMAKE_INSTALL_CONFIG_NAME MATCHES \"^(Release|MinSizeRel)$\")
      foreach(name \"$<TARGET_FILE_NAME:torvane>\" \"$<TARGET_FILE_NAME:torvane_cli>\")
        set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${name}\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all \"\${file}\"
          RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
          message(FATAL_ERROR \"cannot strip the debug sections of \${file}\")
        endif()
      endforeach()
    endif()")
endif()

install(EXPORT torvaneTargets NAMESPACE torvane:: DESTINATION "${TORVANE_CMAKE_PACKAGE_DIR}")
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/torvaneConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/torvaneConfig.cmake"
  INSTALL_DESTINATION "${TORVANE_CMAKE_PACKAGE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/torvaneConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/torvaneConfig.cmake"
  "${PROJECT_BINARY_DIR}/torvaneConfigVersion.cmake"
  DESTINATION "${TORVANE_CMAKE_PACKAGE_DIR}")

# The .pc file finds the prefix from its own place, so that an install with
# `cmake --install --prefix P` works wherever P is.
file(RELATIVE_PATH TORVANE_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" TORVANE_PC_TO_PREFIX "${TORVANE_PC_TO_PREFIX}")
configure_file("${PROJECT_SOURCE_DIR}/cmake/torvane.pc.in" "${PROJECT_BINARY_DIR}/torvane.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/torvane.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
