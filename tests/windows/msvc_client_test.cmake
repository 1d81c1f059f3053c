# Builds msvc_client.c as a Visual Studio client is built, for the MSVC
# target (clang --target=i686-pc-windows-msvc) and linked by lld-link with
# its default /safeseh against the DLL's torvane.lib, then runs it beside a
# copy of torvane.dll under the build's Wine.
#
#   cmake -DCLANG=clang -DLLD_LINK=lld-link -DDLLTOOL=llvm-dlltool
#         -DSOURCE_DIR=tests/windows -DINCLUDE_DIR=include
#         -DIMPORT_LIBRARY=torvane.lib -DDLL=bin/torvane.dll -DWORK_DIR=dir
#         "-DRUNNER=env|WINEPREFIX=...|wine" -P msvc_client_test.cmake
#
# RUNNER separates its words with '|'.
cmake_minimum_required(VERSION 3.16)
foreach(name CLANG LLD_LINK DLLTOOL SOURCE_DIR INCLUDE_DIR IMPORT_LIBRARY DLL WORK_DIR RUNNER)
  if(NOT ${name})
    message(FATAL_ERROR "${name} must be given")
  endif()
endforeach()
string(REPLACE "|" ";" runner "${RUNNER}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# The client's kernel32 functions, from an import library made here: the
# MSVC target's system libraries are not at hand.
run("making kernel32.lib" "${DLLTOOL}" -m i386 -k -d "${SOURCE_DIR}/msvc_kernel32.def"
  -l "${WORK_DIR}/kernel32.lib")
run("compiling the client" "${CLANG}" --target=i686-pc-windows-msvc -ffreestanding -std=c99
  -Wall -Wextra -Wpedantic -Werror -O1 -I "${INCLUDE_DIR}" -c "${SOURCE_DIR}/msvc_client.c"
  -o "${WORK_DIR}/msvc_client.obj")
# The program lies beside torvane.dll, where Windows looks first.
file(COPY "${DLL}" DESTINATION "${WORK_DIR}")
set(program "${WORK_DIR}/msvc_client.exe")
run("linking the client" "${LLD_LINK}" /nologo /NODEFAULTLIB /ENTRY:ClientMain
  /SUBSYSTEM:CONSOLE "${WORK_DIR}/msvc_client.obj" "${IMPORT_LIBRARY}"
  "${WORK_DIR}/kernel32.lib" "/OUT:${program}")
run("running the client" ${runner} "${program}")
if(NOT output MATCHES "^ok\r?\n$")
  message(FATAL_ERROR "the client ran but said: ${output}")
endif()
message(STATUS "the MSVC-target client links with /safeseh and runs")
