// SPDX-License-Identifier: MIT
// Large pages need a privilege on Windows; ordinary pages are kept, and
// storage comes from the CRT heap.
#include <cstdlib>

#include "xsys_internal.h"

extern "C" void xsys_osAdviseLargeBlock(void* block, size_t bytes) {
    (void)block;
    (void)bytes;
}

extern "C" void* xsys_osAllocateStorage(size_t bytes) {
    return std::calloc(bytes != 0 ? bytes : 1, 1);
}

extern "C" void xsys_osFreeStorage(void* block) { std::free(block); }
