# SPDX-License-Identifier: MIT
# Cross-compiles for 32-bit x86 Linux with Debian's g++-i686-linux-gnu. An
# x86-64 kernel runs the programs itself (with libc6-i386, lib32stdc++6 and
# lib32gcc-s1 installed), so no emulator is set.
#
#   cmake -S . -B build/i686 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
#
# GoogleTest is built from /usr/src/googletest (XIMG_BMP_GTEST_SOURCE_DIR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(XIMG_BMP_CROSS_TRIPLE i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
