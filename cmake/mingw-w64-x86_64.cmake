# SPDX-License-Identifier: MIT
# Cross-compiles for 64-bit Windows with MinGW-w64 and runs the target's
# programs under Wine, so CTest and gtest_discover_tests work on a Linux host.
#
#   cmake -S . -B build/windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The C run-time is the Universal C Runtime (ucrtbase.dll through the
# api-ms-win-crt-* sets), the one that programs built with Visual Studio 2015
# or later and MSYS2's UCRT64 use. A FILE* belongs to the run-time that made
# it, so only a DLL on the caller's run-time can take the caller's FILE*.
# XIMG_BMP_MINGW_CRT=msvcrt builds for classic MinGW programs instead.
#
# XIMG_BMP_MINGW_PREFIX and XIMG_BMP_WINE override the compiler prefix and
# the Wine loader; WINEPREFIX is read from the environment at run time.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(XIMG_BMP_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "MinGW-w64 tool prefix")
set(XIMG_BMP_MINGW_CRT ucrt CACHE STRING "C run-time of the DLLs: ucrt or msvcrt")
set_property(CACHE XIMG_BMP_MINGW_CRT PROPERTY STRINGS ucrt msvcrt)
set(XIMG_BMP_WINE /usr/lib/wine/wine64 CACHE FILEPATH "Wine loader for the target's programs")
# try_compile projects read this file again and need the same run-time.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES XIMG_BMP_MINGW_PREFIX XIMG_BMP_MINGW_CRT)

# The win32 thread model: Debian's winpthreads is built against msvcrt and
# does not link against the UCRT. The program and DLLs use no C++ threads.
set(CMAKE_C_COMPILER ${XIMG_BMP_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${XIMG_BMP_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${XIMG_BMP_MINGW_PREFIX}-windres)
set(CMAKE_AR ${XIMG_BMP_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${XIMG_BMP_MINGW_PREFIX}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${XIMG_BMP_MINGW_PREFIX}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${XIMG_BMP_MINGW_PREFIX}-strip CACHE FILEPATH "")

# GCC links msvcrt by its built-in specs. For the UCRT the same specs, with
# -lucrt in place of -lmsvcrt, are written beside the build at configure time,
# and _UCRT tells the MinGW headers which run-time they declare.
if(XIMG_BMP_MINGW_CRT STREQUAL "ucrt")
  set(ucrt_specs ${CMAKE_BINARY_DIR}/ucrt.specs)
  if(NOT EXISTS ${ucrt_specs})
    execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpspecs
                    OUTPUT_VARIABLE gcc_specs RESULT_VARIABLE specs_status)
    if(NOT specs_status EQUAL 0 OR NOT gcc_specs MATCHES "-lmsvcrt")
      message(FATAL_ERROR "${CMAKE_C_COMPILER} -dumpspecs gave no -lmsvcrt to replace")
    endif()
    string(REPLACE "-lmsvcrt" "-lucrt" gcc_specs "${gcc_specs}")
    file(WRITE ${ucrt_specs} "${gcc_specs}")
  endif()
  set(CMAKE_C_FLAGS_INIT "-D_UCRT -specs=${ucrt_specs}")
  set(CMAKE_CXX_FLAGS_INIT "-D_UCRT -specs=${ucrt_specs}")
elseif(NOT XIMG_BMP_MINGW_CRT STREQUAL "msvcrt")
  message(FATAL_ERROR "XIMG_BMP_MINGW_CRT must be ucrt or msvcrt, not ${XIMG_BMP_MINGW_CRT}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${XIMG_BMP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC run-time (libgcc, libstdc++) goes into every DLL and program, so
# Wine needs no run-time DLLs beside the binaries. Our own DLLs are still
# linked through their import libraries, given to the linker by path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Wine's 64-bit loader is a fixed-address program at 0x7d000000, and Linux
# starts its brk heap anywhere in the 1 GiB above it. Without Wine's
# preloader (Debian ships none) nothing keeps that heap off 0x7ffe0000, where
# Wine must map its shared user data page: about one start in a few thousand
# then ends with status 1 and no output before the program runs. Run with
# address randomisation off, the heap begins just above the loader.
if(CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux" AND EXISTS /usr/bin/setarch)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/setarch x86_64 -R ${XIMG_BMP_WINE})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${XIMG_BMP_WINE})
endif()
