# SPDX-License-Identifier: MIT
# Cross-compiles for big-endian 64-bit IBM Z Linux with Debian's
# g++-s390x-linux-gnu and runs the target's programs under qemu-user, so CTest
# and gtest_discover_tests work on an x86-64 host.
#
#   cmake -S . -B build/s390x -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
#
# GoogleTest is built from /usr/src/googletest (XIMG_BMP_GTEST_SOURCE_DIR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(XIMG_BMP_CROSS_TRIPLE s390x-linux-gnu)
set(XIMG_BMP_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
