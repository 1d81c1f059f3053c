# Checks that the tool is a client of the library as its layering says: no
# file under tools/ includes a header of a platform backend, and the tool's
# program does not load the shared library (it links the core once, in).
#
#   cmake -DSOURCE_DIR=. -DOBJDUMP=objdump -DTOOL=bin/torvane -P check_tool_is_a_client.cmake
cmake_minimum_required(VERSION 3.16)
if(NOT SOURCE_DIR OR NOT OBJDUMP OR NOT TOOL)
  message(FATAL_ERROR "SOURCE_DIR, OBJDUMP and TOOL must be given")
endif()

file(GLOB_RECURSE sources "${SOURCE_DIR}/tools/*.cc" "${SOURCE_DIR}/tools/*.h")
set(offenders)
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]platform/(posix|win32)/")
  if(lines)
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
    list(APPEND offenders "${name}: ${lines}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "files of the tool include a backend's headers:\n  ${text}")
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${TOOL}"
  OUTPUT_VARIABLE dump ERROR_VARIABLE dump_error RESULT_VARIABLE dump_result)
if(NOT dump_result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${TOOL} failed (${dump_result}): ${dump_error}")
endif()
# ELF "NEEDED libtorvane.so.0", PE "DLL Name: torvane.dll".
if(dump MATCHES "(NEEDED|DLL Name:)[ \t]+(lib)?torvane[.]")
  message(FATAL_ERROR "${TOOL} loads the shared library: the tool holds the core once, linked in")
endif()
message(STATUS "the tool includes no backend header and holds the one core")
