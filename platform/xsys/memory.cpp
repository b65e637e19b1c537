// SPDX-License-Identifier: MIT
// Heap blocks for the codec and the byte vector.
#include <cstdlib>
#include <cstring>

#include "xsys_internal.h"
#include "xsys/memory_block.h"

// Blocks come from malloc with their bytes uninitialised, and std::free releases them.
int32_t xsysAllocateBlock(int64_t size, void** block) {
    if (block == nullptr) return XSYS_E_INVALIDARG;
    if (size < 0) {
        *block = nullptr;
        return XSYS_E_INVALIDARG;
    }
    // A 0-byte request still gets a unique, freeable block.
    const auto bytes = static_cast<uint64_t>(size == 0 ? 1 : size);
    // True only where size_t is narrower than 64 bits; with 32 bits the cast below would cut a
    // request of 4 GiB + 16 to 16 bytes.
    if (bytes > SIZE_MAX) {
        *block = nullptr;
        return XSYS_E_OUTOFMEMORY;
    }
    *block = std::malloc(static_cast<size_t>(bytes));
    if (*block == nullptr) return XSYS_E_OUTOFMEMORY;
    xsys_osAdviseLargeBlock(*block, static_cast<size_t>(bytes));
    return 0;
}

extern "C" {

int32_t xsys_memory_alloc_internal(int64_t size, void** block) {
    // An injected fault returns before *block is written, whereas a failed malloc leaves it null.
    XSYS_FAULT_POINT();
    return xsysAllocateBlock(size, block);
}

int32_t xsys_memory_alloc64_internal(int64_t size, void** block) {
    XSYS_FAULT_POINT();
    return xsysAllocateBlock(size, block);
}

void xsys_memory_free_internal(void* block) { std::free(block); }

int32_t xsys_memory_copy(int64_t size, const void* source, void* destination) {
    // A negative size would turn into a huge size_t, so it copies nothing and still returns 0;
    // memmove lets the ranges overlap.
    if (size > 0 && source != nullptr && destination != nullptr)
        std::memmove(destination, source, static_cast<size_t>(size));
    return 0;
}

}  // extern "C"
