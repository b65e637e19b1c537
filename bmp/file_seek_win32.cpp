// SPDX-License-Identifier: MIT
// _fseeki64 and _ftelli64: the run-time library's positions with 64-bit
// offsets; the file's kind and length from its handle.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <io.h>

#include "file_seek.h"

namespace {

// The handle under a disk file's FILE; none for a pipe or a console.
HANDLE diskHandle(std::FILE* file) {
    const int descriptor = _fileno(file);
    if (descriptor < 0) return INVALID_HANDLE_VALUE;
    const intptr_t handle = _get_osfhandle(descriptor);
    if (handle == -1) return INVALID_HANDLE_VALUE;
    const auto native = reinterpret_cast<HANDLE>(handle);
    return GetFileType(native) == FILE_TYPE_DISK ? native : INVALID_HANDLE_VALUE;
}

}  // namespace

bool bmpSeekFile(std::FILE* file, int64_t offset, int origin) {
    return _fseeki64(file, offset, origin) == 0;
}

bool bmpTellFile(std::FILE* file, int64_t* position) {
    const int64_t offset = _ftelli64(file);
    if (offset < 0) return false;
    *position = offset;
    return true;
}

// The run-time library would report a position for a pipe or a console
// too: only a disk file has one.
BmpFileKind bmpDescribeFile(std::FILE* file) {
    const HANDLE handle = diskHandle(file);
    if (handle == INVALID_HANDLE_VALUE) return {false, -1};
    LARGE_INTEGER size{};
    return {true, GetFileSizeEx(handle, &size) != 0 ? size.QuadPart : -1};
}

