// SPDX-License-Identifier: MIT
// Large-page hint for big blocks on systems with madvise.
#include <sys/mman.h>

#include <cstdint>

#include "xsys_internal.h"

extern "C" void xsys_osAdviseLargeBlock(void* block, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    // Only whole 2 MiB extents inside the block can take a large page.
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    if (block == nullptr) return;
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t begin = (start + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (start + bytes) & ~(kLargePage - 1);
    if (end <= begin) return;
    // The hint is advisory: a refusal leaves ordinary pages, which work too.
    (void)madvise(static_cast<char*>(block) + (begin - start), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}
