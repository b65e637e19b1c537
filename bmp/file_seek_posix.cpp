// SPDX-License-Identifier: MIT
// fseeko with a 64-bit off_t, also on 32-bit hosts.
#if !defined(_FILE_OFFSET_BITS)
// The C library's own switch for a 64-bit off_t; the name is its to reserve.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#  define _FILE_OFFSET_BITS 64
#endif

#include <sys/types.h>

#include "file_seek.h"

static_assert(sizeof(off_t) == 8, "FILE positions must be 64-bit");

bool bmpSeekFile(std::FILE* file, int64_t offset, int origin) {
    return fseeko(file, static_cast<off_t>(offset), origin) == 0;
}
