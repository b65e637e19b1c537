# SPDX-License-Identifier: MIT
# Cross-compiles for 64-bit Windows with clang and lld against MinGW-w64 (the
# same headers, libraries and Universal C Runtime as mingw-w64-x86_64.cmake),
# so that a RelWithDebInfo build carries CodeView debug information in PDB
# files, which Visual Studio and WinDbg read:
#
#   cmake -S . -B build/windows-pdb -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/clang-mingw-w64-x86_64.cmake
#
# Debian's clang does not find the GCC run-time of Debian's MinGW-w64 (its
# folder is named <version>-win32), so the folder is given here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(XIMG_BMP_MINGW_PREFIX x86_64-w64-mingw32)
file(GLOB XIMG_BMP_MINGW_GCC_DIRS LIST_DIRECTORIES true
     /usr/lib/gcc/${XIMG_BMP_MINGW_PREFIX}/*-win32)
list(SORT XIMG_BMP_MINGW_GCC_DIRS COMPARE NATURAL ORDER DESCENDING)
list(GET XIMG_BMP_MINGW_GCC_DIRS 0 XIMG_BMP_MINGW_GCC_DIR)
if(NOT IS_DIRECTORY "${XIMG_BMP_MINGW_GCC_DIR}")
  message(FATAL_ERROR "no MinGW-w64 GCC run-time (g++-mingw-w64-x86-64-win32) found")
endif()

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${XIMG_BMP_MINGW_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${XIMG_BMP_MINGW_PREFIX})
set(CMAKE_RC_COMPILER ${XIMG_BMP_MINGW_PREFIX}-windres)
set(CMAKE_AR ${XIMG_BMP_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${XIMG_BMP_MINGW_PREFIX}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${XIMG_BMP_MINGW_PREFIX}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${XIMG_BMP_MINGW_PREFIX}-strip CACHE FILEPATH "")

# The MinGW-w64 tree as the system root, so no host header is ever found;
# libstdc++'s headers given by hand. The UCRT: _UCRT for the headers, -lucrt
# in place of clang's default msvcrt (XIMG_BMP_MINGW_CRT tells the tests, as
# with GCC). Debug information as CodeView, which lld writes into PDB files.
set(XIMG_BMP_MINGW_CRT ucrt CACHE STRING "C run-time of the DLLs: ucrt only, with clang")
set(XIMG_BMP_MINGW_SYSROOT /usr/${XIMG_BMP_MINGW_PREFIX})
set(libstdcxx ${XIMG_BMP_MINGW_GCC_DIR}/include/c++)
set(CMAKE_C_FLAGS_INIT "--sysroot=${XIMG_BMP_MINGW_SYSROOT} -D_UCRT -gcodeview -femulated-tls")
set(CMAKE_CXX_FLAGS_INIT
    "--sysroot=${XIMG_BMP_MINGW_SYSROOT} -nostdinc++ -isystem ${libstdcxx} -isystem ${libstdcxx}/${XIMG_BMP_MINGW_PREFIX} -isystem ${libstdcxx}/backward -D_UCRT -gcodeview -femulated-tls")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -static -L${XIMG_BMP_MINGW_GCC_DIR}")
endforeach()
set(CMAKE_C_STANDARD_LIBRARIES "-lucrt" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lucrt" CACHE STRING "")

set(CMAKE_FIND_ROOT_PATH /usr/${XIMG_BMP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
