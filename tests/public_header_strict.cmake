# SPDX-License-Identifier: MIT
# Compiles public_header_strict.c with one compiler as C or as C++ under the
# strictest common warning set of its family, warnings as errors:
#
#   cmake -DCOMPILER=<path> -DLANGUAGE=C|CXX -DSOURCE=<file>
#         -DINCLUDES=<dir;dir> -P public_header_strict.cmake
#
# GCC gets every warning it has for C or C++ beyond -Wall -Wextra that a
# header can raise; clang gets -Weverything less the few that judge style
# rather than correctness (padding, C++98 compatibility).
cmake_minimum_required(VERSION 3.25)

foreach(variable COMPILER LANGUAGE SOURCE INCLUDES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "public_header_strict: ${variable} is required")
  endif()
endforeach()

execute_process(COMMAND "${COMPILER}" --version OUTPUT_VARIABLE version_text)
if(version_text MATCHES "clang")
  set(family clang)
else()
  set(family gcc)
endif()

set(gcc_common -Wall -Wextra -Wpedantic -pedantic-errors -Wconversion -Wsign-conversion
    -Wshadow -Wcast-qual -Wcast-align -Wundef -Wredundant-decls -Wwrite-strings
    -Wdouble-promotion -Wfloat-equal -Wmissing-declarations -Wpacked)
set(gcc_C -std=c99 -Wstrict-prototypes -Wmissing-prototypes -Wold-style-definition
    -Wnested-externs -Wbad-function-cast -Wc++-compat -Wjump-misses-init)
set(gcc_CXX -std=c++11 -Wold-style-cast -Wzero-as-null-pointer-constant -Wuseless-cast
    -Wextra-semi -Wnon-virtual-dtor -Wsuggest-override -Wduplicated-cond)
set(clang_common -Weverything -Wno-padded -pedantic-errors)
set(clang_C -std=c99 -Wno-declaration-after-statement)
set(clang_CXX -std=c++11 -Wno-c++98-compat -Wno-c++98-compat-pedantic)

if(LANGUAGE STREQUAL "CXX")
  set(language_flag -x c++)
else()
  set(language_flag -x c)
endif()
set(include_flags "")
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags "-I${dir}")
endforeach()

set(command "${COMPILER}" ${language_flag} ${${family}_common} ${${family}_${LANGUAGE}}
    -Werror ${include_flags} -fsyntax-only "${SOURCE}")
execute_process(COMMAND ${command} RESULT_VARIABLE status ERROR_VARIABLE errors
                OUTPUT_VARIABLE output)
if(NOT status EQUAL 0)
  string(REPLACE ";" " " shown "${command}")
  message(FATAL_ERROR "${shown}\n${output}${errors}")
endif()
message(STATUS "${COMPILER} (${family}, ${LANGUAGE}): the public headers compile clean")
