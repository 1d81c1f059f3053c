# Reads torvane.dll's export and import tables with objdump -p and checks
# that the nine exports carry their plain names, that no decorated __stdcall
# name (Name@N) is exported, that every export of the .def file has a fixed
# ordinal of its own, and that the DLL needs exactly the system DLLs of the
# table in docs/platform.md ("| `kernel32.dll` | ... |"), with the functions
# that table names as needing a later Windows: no run time of the compiler
# (libstdc++, libgcc, libwinpthread).
#
#   cmake -DOBJDUMP=i686-w64-mingw32-objdump -DDLL=bin/torvane.dll
#         -DDEF=src/exports/torvane.def -DDOC=docs/platform.md -P check_dll_exports.cmake
cmake_minimum_required(VERSION 3.16)
if(NOT OBJDUMP OR NOT DLL OR NOT DEF OR NOT DOC)
  message(FATAL_ERROR "OBJDUMP, DLL, DEF and DOC must be given")
endif()
execute_process(COMMAND "${OBJDUMP}" -p "${DLL}"
  OUTPUT_VARIABLE dump ERROR_VARIABLE dump_error RESULT_VARIABLE dump_result)
if(NOT dump_result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed (${dump_result}): ${dump_error}")
endif()

# The names of the export table: "[   3] LoadDB" lines after its heading.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" table_start)
if(table_start EQUAL -1)
  message(FATAL_ERROR "${DLL} has no export name table")
endif()
string(SUBSTRING "${dump}" ${table_start} -1 table)
string(REGEX MATCHALL "\n[ \t]+\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(exported)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\n[ \t]+\\[ *[0-9]+\\] " "" name "${entry}")
  string(STRIP "${name}" name)
  list(APPEND exported "${name}")
endforeach()

set(failures)
foreach(name CreateDBArray DestroyDBArray RemoveDBArray SetDBArray SeLogMode
             GetDBArray LoadDB LoadDBNoReLoad ReLoadDB)
  if(NOT name IN_LIST exported)
    list(APPEND failures "export ${name} is missing")
  endif()
endforeach()
foreach(name IN LISTS exported)
  if(name MATCHES "@")
    list(APPEND failures "decorated name exported: ${name}")
  endif()
endforeach()

# "  LoadDB=LoadDB@12 @4": each export keeps its number for good.
file(STRINGS "${DEF}" def_lines)
set(ordinals)
foreach(line IN LISTS def_lines)
  if(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)=")
    set(name "${CMAKE_MATCH_1}")
    if(NOT line MATCHES "[ \t]@([0-9]+)[ \t]*$")
      list(APPEND failures "${DEF}: export ${name} has no fixed ordinal")
    elseif(CMAKE_MATCH_1 IN_LIST ordinals)
      list(APPEND failures "${DEF}: export ${name} takes ordinal ${CMAKE_MATCH_1} a second time")
    else()
      list(APPEND ordinals "${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()

# The import table: each "DLL Name: X" and the functions after it, up to
# the next DLL, as "dll:function" in lower case.
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
string(REGEX MATCHALL "(DLL Name: [^\n]+|\n\t[0-9a-f]+\t +[0-9]+  [A-Za-z_][A-Za-z0-9_@]*)"
  import_lines "${dump}")
set(imported_functions)
foreach(line IN LISTS import_lines)
  if(line MATCHES "^DLL Name: (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" current)
    string(TOLOWER "${current}" current)
  elseif(line MATCHES "  ([A-Za-z_][A-Za-z0-9_@]*)$")
    list(APPEND imported_functions "${current}:${CMAKE_MATCH_1}")
  endif()
endforeach()
set(import_names)
foreach(import IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll_lower)
  list(APPEND import_names "${dll_lower}")
  if(dll_lower MATCHES "^lib|stdc\\+\\+|gcc|pthread|mingw")
    list(APPEND failures "imports the compiler's run time: ${dll}")
  endif()
endforeach()

# The documentation's table: "| `kernel32.dll` | what for | needs |", where
# the last column names the functions that need a later Windows.
file(STRINGS "${DOC}" doc_lines REGEX "^\\| `[A-Za-z0-9_]+\\.dll` \\|")
set(documented)
foreach(line IN LISTS doc_lines)
  string(REGEX MATCH "^\\| `([A-Za-z0-9_]+\\.dll)` \\|[^|]*\\|([^|]*)\\|" row "${line}")
  string(TOLOWER "${CMAKE_MATCH_1}" dll)
  set(needs "${CMAKE_MATCH_2}")
  list(APPEND documented "${dll}")
  if(NOT dll IN_LIST import_names)
    list(APPEND failures "${DOC} lists ${dll}, which the DLL does not import")
  endif()
  string(REGEX MATCHALL "`[A-Za-z_][A-Za-z0-9_]*`" functions "${needs}")
  foreach(function IN LISTS functions)
    string(REPLACE "`" "" function "${function}")
    if(NOT "${dll}:${function}" IN_LIST imported_functions)
      list(APPEND failures "${DOC} says ${function} of ${dll} is needed, but the DLL does not import it")
    endif()
  endforeach()
endforeach()
foreach(dll IN LISTS import_names)
  if(NOT dll IN_LIST documented)
    list(APPEND failures "imports ${dll}, which ${DOC} does not list")
  endif()
endforeach()

list(LENGTH exported export_count)
message(STATUS "${DLL}: ${export_count} exports; imports ${import_names}")
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${DLL}:\n  ${text}")
endif()
