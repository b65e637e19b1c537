# SPDX-License-Identifier: MIT
# Toolchain: C for the MSVC ABI without MSVC, as a consumer's compiler: clang
# for x86_64-pc-windows-msvc with MinGW-w64's UCRT headers, linked by
# lld-link against MinGW-w64's UCRT import library. There is no MSVC start-up
# code, so programs name their entry point consumerMain.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_C_FLAGS_INIT "-D_UCRT -isystem /usr/share/mingw-w64/include")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-fuse-ld=lld -nostdlib -Wl,/nodefaultlib -Wl,/entry:consumerMain -Wl,/subsystem:console")
set(CMAKE_C_STANDARD_LIBRARIES "/usr/x86_64-w64-mingw32/lib/libucrt.a" CACHE STRING "")
# No MSVC libraries to link a test program with.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
