// SPDX-License-Identifier: MIT
// 64-bit FILE positions on Windows through _ftelli64/_fseeki64; the file's
// kind and length from its handle.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <io.h>

#include <cstdint>
#include <cstdio>

#include "xsys_internal.h"

namespace {

// Only disk files have a position. The run-time library would report one for
// a pipe or a console too, so those are refused here, as POSIX refuses pipes.
HANDLE diskHandle(FILE* file) {
    const intptr_t handle = _get_osfhandle(_fileno(file));
    if (handle == -1) return INVALID_HANDLE_VALUE;
    const auto native = reinterpret_cast<HANDLE>(handle);
    return GetFileType(native) == FILE_TYPE_DISK ? native : INVALID_HANDLE_VALUE;
}

bool hasPosition(FILE* file) { return diskHandle(file) != INVALID_HANDLE_VALUE; }

}  // namespace

extern "C" {

int32_t xsys_osFileTell64(FILE* file, int64_t* position) {
    if (!hasPosition(file)) return XSYS_E_SEEK;
    const int64_t offset = _ftelli64(file);
    if (offset < 0) return XSYS_E_SEEK;
    *position = offset;
    return 0;
}

int32_t xsys_osFileSeek64(FILE* file, int64_t offset, int origin) {
    if (!hasPosition(file) || _fseeki64(file, offset, origin) != 0) return XSYS_E_SEEK;
    return 0;
}

bool xsys_osFileHasPosition(FILE* file) { return hasPosition(file); }

int32_t xsys_osFileLength64(FILE* file, int64_t* length) {
    const HANDLE handle = diskHandle(file);
    LARGE_INTEGER size{};
    if (handle == INVALID_HANDLE_VALUE || GetFileSizeEx(handle, &size) == 0) return XSYS_E_SEEK;
    *length = size.QuadPart;
    return 0;
}

}  // extern "C"
