// SPDX-License-Identifier: MIT
// 64-bit FILE positions on POSIX through ftello/fseeko.
#if !defined(_FILE_OFFSET_BITS)
// The C library's own switch for a 64-bit off_t; the name is its to reserve.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#  define _FILE_OFFSET_BITS 64
#endif

#include <sys/types.h>

#include <cstdint>
#include <cstdio>

#include "xsys_internal.h"

static_assert(sizeof(off_t) == 8, "FILE positions must be 64-bit");

extern "C" {

int32_t xsys_osFileTell64(FILE* file, int64_t* position) {
    const off_t offset = ftello(file);
    if (offset < 0) return XSYS_E_SEEK;
    *position = static_cast<int64_t>(offset);
    return 0;
}

int32_t xsys_osFileSeek64(FILE* file, int64_t offset, int origin) {
    if (fseeko(file, static_cast<off_t>(offset), origin) != 0) return XSYS_E_SEEK;
    return 0;
}

}  // extern "C"
