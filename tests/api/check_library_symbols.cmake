# Reads libtorvane.so's defined dynamic symbols with nm -D and checks that
# they are exactly the exports that torvane.def lists for the DLL: the same
# plain names on both builds, and nothing of the library's insides.
#
#   cmake -DNM=nm -DLIBRARY=libtorvane.so -DDEF=src/exports/torvane.def -P check_library_symbols.cmake
cmake_minimum_required(VERSION 3.16)
if(NOT NM OR NOT LIBRARY OR NOT DEF)
  message(FATAL_ERROR "NM, LIBRARY and DEF must be given")
endif()
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE dump ERROR_VARIABLE dump_error RESULT_VARIABLE dump_result)
if(NOT dump_result EQUAL 0)
  message(FATAL_ERROR "${NM} -D ${LIBRARY} failed (${dump_result}): ${dump_error}")
endif()

# "000000000001a2b0 T LoadDB" lines; version nodes (type A) are not symbols.
string(REGEX MATCHALL "[^\n]+" lines "${dump}")
set(exported)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ @]+)")
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND exported "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()

# "  LoadDB=LoadDB@12" lines of the .def file.
file(STRINGS "${DEF}" def_lines)
set(expected)
foreach(line IN LISTS def_lines)
  if(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)=")
    list(APPEND expected "${CMAKE_MATCH_1}")
  endif()
endforeach()

list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exported})
  message(FATAL_ERROR "${LIBRARY}:\n  not exported: ${missing}\n  exported besides: ${extra}")
endif()
list(LENGTH exported count)
message(STATUS "${LIBRARY}: exactly the ${count} public symbols")
