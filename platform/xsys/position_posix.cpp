// SPDX-License-Identifier: MIT
// 64-bit FILE positions on POSIX through ftello/fseeko; the file's kind and
// length from fstat.
#if !defined(_FILE_OFFSET_BITS)
// The C library's own switch for a 64-bit off_t; the name is its to reserve.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#  define _FILE_OFFSET_BITS 64
#endif

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>

#include "xsys_internal.h"

static_assert(sizeof(off_t) == 8, "FILE positions must be 64-bit");

namespace {

// The FILE's descriptor described, for a FILE that has one.
bool describe(FILE* file, struct stat* info) {
    const int descriptor = fileno(file);
    return descriptor >= 0 && fstat(descriptor, info) == 0;
}

}  // namespace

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

bool xsys_osFileHasPosition(FILE* file) {
    struct stat info {};
    if (describe(file, &info) && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) return true;
    return ftello(file) >= 0;
}

int32_t xsys_osFileLength64(FILE* file, int64_t* length) {
    struct stat info {};
    if (!describe(file, &info) || !S_ISREG(info.st_mode)) return XSYS_E_SEEK;
    *length = static_cast<int64_t>(info.st_size);
    return 0;
}

}  // extern "C"
