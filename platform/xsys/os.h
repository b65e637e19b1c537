// Internal to xsys: the operating-system half, one source per system
// (file_posix.cpp, memory_posix.cpp; file_win32.cpp, memory_win32.cpp and
// errors_win32.cpp), with errno mapped for both in errno_codes.cpp.
//
// Each half provides:
//   - xsys_osFileOpen: a wide path converted to the native form and opened
//     with a narrow stdio mode that the caller has already checked.
//   - xsys_osFileTell64 / xsys_osFileSeek64: 64-bit FILE positions, exported
//     for the stream library (xstd), which shares the FILE handling.
//   - xsys_osAdviseLargeBlock (memory_posix.cpp, memory_win32.cpp): a hint
//     that a large fresh block will be written whole, exported for the image
//     library's storage.
// None of these has a fault point: the public calls that use them count.
#ifndef XSYS_OS_H
#define XSYS_OS_H

#include <cstdint>
#include <cstdio>

#include "xsys.h"

extern "C" {

// Opens path with mode ("rb", "w+b", ...). 0 and *file set, or a negative
// code with *file null: XSYS_E_NAMEINVALID when the path has no native form,
// else the mapped errno of the open.
int32_t xsys_osFileOpen(const wchar_t* path, const char* mode, FILE** file);

// The FILE's position in bytes: 0, or XSYS_E_SEEK when it has none (a pipe).
XSYS_API int32_t xsys_osFileTell64(FILE* file, int64_t* position);
// Moves the FILE to offset from origin (SEEK_SET, SEEK_CUR, SEEK_END):
// 0 or XSYS_E_SEEK.
XSYS_API int32_t xsys_osFileSeek64(FILE* file, int64_t offset, int origin);

// Asks the system to back a large, freshly allocated block with large pages
// where it can, so that writing it whole takes a few page faults instead of
// one per 4 KiB. Only a hint: nothing about the block changes otherwise.
XSYS_API void xsys_osAdviseLargeBlock(void* block, size_t bytes);

}  // extern "C"

#endif
