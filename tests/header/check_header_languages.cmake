# Compiles the public header in each language standard it claims, and
# checks that the one below its least C++ fails with the header's own
# message; then the client with MFC's class names.
#
#   cmake -DC_COMPILER=cc -DCXX_COMPILER=c++ -DINCLUDE_DIR=include
#         -DSOURCE_DIR=tests/header -P check_header_languages.cmake
cmake_minimum_required(VERSION 3.16)
foreach(name C_COMPILER CXX_COMPILER INCLUDE_DIR SOURCE_DIR)
  if(NOT ${name})
    message(FATAL_ERROR "${name} must be given")
  endif()
endforeach()

set(failures)
# compile(COMPILER LANGUAGE STANDARD SOURCE WANT [DEFINE]): WANT is "ok" or
# the text that the compiler's message must hold.
function(compile compiler language standard source want)
  execute_process(COMMAND "${compiler}" -x ${language} -std=${standard} -pedantic-errors -Wall
      -Wextra -Werror -fsyntax-only -I "${INCLUDE_DIR}" ${ARGN} "${SOURCE_DIR}/${source}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(case "${source} as ${standard}")
  if(want STREQUAL "ok")
    if(NOT result EQUAL 0)
      set(failures "${failures}\n  ${case} does not compile:\n${output}" PARENT_SCOPE)
    endif()
  elseif(result EQUAL 0)
    set(failures "${failures}\n  ${case} compiles, but the header does not claim it" PARENT_SCOPE)
  elseif(NOT output MATCHES "${want}")
    set(failures "${failures}\n  ${case} fails, not with \"${want}\":\n${output}" PARENT_SCOPE)
  endif()
endfunction()

foreach(standard c99 c11 c17)
  compile("${C_COMPILER}" c ${standard} header_client.c ok)
endforeach()
foreach(standard c++11 c++14 c++17 c++20)
  compile("${CXX_COMPILER}" c++ ${standard} header_client.c ok)
endforeach()
compile("${CXX_COMPILER}" c++ c++03 header_client.c "torvane.h needs C\\+\\+11 or later")
compile("${CXX_COMPILER}" c++ c++11 mfc_client.cc ok)

if(failures)
  message(FATAL_ERROR "the public header:${failures}")
endif()
message(STATUS "the header compiles as C99, C11, C17 and C++11 to C++20, and refuses C++03")
