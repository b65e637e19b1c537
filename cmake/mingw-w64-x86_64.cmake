# Cross-compiles for 64-bit Windows with MinGW-w64 (posix threads variant) and
# runs the target's programs under Wine, so CTest and gtest_discover_tests work
# on a Linux host.
#
#   cmake -S . -B build/windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# XIMG_BMP_MINGW_PREFIX and XIMG_BMP_WINE override the compiler prefix and
# the Wine loader; WINEPREFIX is read from the environment at run time.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(XIMG_BMP_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "MinGW-w64 tool prefix")
set(XIMG_BMP_WINE /usr/lib/wine/wine64 CACHE FILEPATH "Wine loader for the target's programs")

set(CMAKE_C_COMPILER ${XIMG_BMP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${XIMG_BMP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${XIMG_BMP_MINGW_PREFIX}-windres)
set(CMAKE_AR ${XIMG_BMP_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${XIMG_BMP_MINGW_PREFIX}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${XIMG_BMP_MINGW_PREFIX}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${XIMG_BMP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC runtime (libgcc, libstdc++, winpthread) goes into every DLL and
# program, so Wine needs no runtime DLLs beside the binaries. Our own DLLs are
# still linked through their import libraries, given to the linker by path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${XIMG_BMP_WINE})
