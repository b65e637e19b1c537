# SPDX-License-Identifier: MIT
# Included by the *-linux-gnu.cmake toolchain files, not a toolchain file
# itself: the part they share. They set
# XIMG_BMP_CROSS_TRIPLE (the tool prefix and sysroot name under /usr) and,
# when the host cannot run the target's programs, XIMG_BMP_CROSS_QEMU (the
# qemu-user program that runs them, with the target's libraries from
# /usr/<triple>).
set(CMAKE_C_COMPILER ${XIMG_BMP_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${XIMG_BMP_CROSS_TRIPLE}-g++)
set(CMAKE_AR ${XIMG_BMP_CROSS_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${XIMG_BMP_CROSS_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${XIMG_BMP_CROSS_TRIPLE}-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${XIMG_BMP_CROSS_TRIPLE}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${XIMG_BMP_CROSS_TRIPLE}-strip CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${XIMG_BMP_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(XIMG_BMP_CROSS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${XIMG_BMP_CROSS_QEMU} -L /usr/${XIMG_BMP_CROSS_TRIPLE})
endif()
