// SPDX-License-Identifier: MIT
// Internal to the platform libraries, never installed: what xstd and ximg
// share with xsys beyond xsys.h. The functions come from the static library
// xsys_internal, linked into each DLL or shared object that uses them, since
// none of the libraries exports them.
#ifndef XSYS_INTERNAL_H
#define XSYS_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "xsys.h"

extern "C" {

// The FILE's position in bytes: 0, or XSYS_E_SEEK when it has none (a pipe).
int32_t xsys_osFileTell64(FILE* file, int64_t* position);
// Moves the FILE to offset from origin (SEEK_SET, SEEK_CUR, SEEK_END):
// 0 or XSYS_E_SEEK.
int32_t xsys_osFileSeek64(FILE* file, int64_t offset, int origin);

// Whether the FILE has a position (false for a pipe), learnt without moving
// it and, for a disk file, from the file's kind, so stdio keeps its buffer.
bool xsys_osFileHasPosition(FILE* file);
// The length of the disk file under the FILE: 0, or XSYS_E_SEEK when there
// is none (a pipe, a FILE without a descriptor).
int32_t xsys_osFileLength64(FILE* file, int64_t* length);

// Whether the FILE translates what it reads or writes (a Windows text or
// Unicode mode), learnt without changing its mode. Always false on POSIX.
bool xsys_osFileTranslates(FILE* file);

// Asks the system to back a large, freshly allocated block with large pages
// where it can, so that writing it whole takes a few page faults instead of
// one per 4 KiB. Only a hint: nothing about the block changes otherwise.
void xsys_osAdviseLargeBlock(void* block, size_t bytes);

// Zero-filled storage of `bytes` bytes (a unique block for 0), or null when
// none is to be had. Where the system has large pages, a block of 2 MiB or
// more starts at a 2 MiB boundary and has the hint. Freed only by
// xsys_osFreeStorage of the same library, which also takes null.
void* xsys_osAllocateStorage(size_t bytes);
void xsys_osFreeStorage(void* block);

}  // extern "C"

// The fault point that starts each tested platform call. In test builds it
// counts the call and, when the switch picks this one, returns the armed code
// before the call does anything. Without XIMG_BMP_FAULT_INJECTION it expands
// to nothing. None of the functions above has one: the calls that use them do.
#if defined(XIMG_BMP_FAULT_INJECTION)
#  define XSYS_FAULT_POINT()                                \
      do {                                                  \
          const int32_t injectedCode_ = xsys_faultCheck_(); \
          if (injectedCode_ < 0) return injectedCode_;      \
      } while (0)
#else
#  define XSYS_FAULT_POINT() \
      do {                   \
      } while (0)
#endif

#endif
