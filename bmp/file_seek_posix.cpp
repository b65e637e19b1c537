// SPDX-License-Identifier: MIT
// fseeko and ftello with a 64-bit off_t, also on 32-bit hosts; the file's
// kind and length from fstat.
#if !defined(_FILE_OFFSET_BITS)
// The C library's own switch for a 64-bit off_t; the name is its to reserve.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#  define _FILE_OFFSET_BITS 64
#endif

#include <sys/stat.h>
#include <sys/types.h>

#include "file_seek.h"

static_assert(sizeof(off_t) == 8, "FILE positions must be 64-bit");

namespace {

// The FILE's descriptor described, for a FILE that has one.
bool describe(std::FILE* file, struct stat* info) {
    const int descriptor = fileno(file);
    return descriptor >= 0 && fstat(descriptor, info) == 0;
}

}  // namespace

bool bmpSeekFile(std::FILE* file, int64_t offset, int origin) {
    return fseeko(file, static_cast<off_t>(offset), origin) == 0;
}

bool bmpTellFile(std::FILE* file, int64_t* position) {
    const off_t offset = ftello(file);
    if (offset < 0) return false;
    *position = static_cast<int64_t>(offset);
    return true;
}

BmpFileKind bmpDescribeFile(std::FILE* file) {
    struct stat info {};
    const bool described = describe(file, &info);
    if (described && S_ISREG(info.st_mode)) return {true, static_cast<int64_t>(info.st_size)};
    if (described && S_ISBLK(info.st_mode)) return {true, -1};
    return {ftello(file) >= 0, -1};
}

