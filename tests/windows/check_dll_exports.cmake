# Reads torvane.dll's export and import tables with objdump -p and checks
# that the nine exports carry their plain names, that no decorated __stdcall
# name (Name@N) is exported, and that the DLL needs only system DLLs: no
# run time of the compiler (libstdc++, libgcc, libwinpthread).
#
#   cmake -DOBJDUMP=i686-w64-mingw32-objdump -DDLL=bin/torvane.dll -P check_dll_exports.cmake
cmake_minimum_required(VERSION 3.16)
if(NOT OBJDUMP OR NOT DLL)
  message(FATAL_ERROR "OBJDUMP and DLL must be given")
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

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(import IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
  string(STRIP "${dll}" dll)
  list(APPEND import_names "${dll}")
  string(TOLOWER "${dll}" dll_lower)
  if(dll_lower MATCHES "^lib|stdc\\+\\+|gcc|pthread|mingw")
    list(APPEND failures "imports the compiler's run time: ${dll}")
  endif()
endforeach()

list(LENGTH exported export_count)
message(STATUS "${DLL}: ${export_count} exports; imports ${import_names}")
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${DLL}:\n  ${text}")
endif()
