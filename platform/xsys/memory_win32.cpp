// SPDX-License-Identifier: MIT
// Large pages need a privilege on Windows; ordinary pages are kept.
#include "xsys_internal.h"

extern "C" void xsys_osAdviseLargeBlock(void* block, size_t bytes) {
    (void)block;
    (void)bytes;
}
