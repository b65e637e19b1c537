// SPDX-License-Identifier: MIT
// Internal to xsys: the allocator behind xsys_memory_alloc_internal, without
// its fault point, for xsys's own calls that hand out such blocks.
#ifndef XSYS_MEMORY_BLOCK_H
#define XSYS_MEMORY_BLOCK_H

#include <cstdint>

// 0 and a block of size bytes (a unique block for 0); XSYS_E_INVALIDARG for a
// negative size, XSYS_E_OUTOFMEMORY with *block null when none is to be had.
int32_t xsysAllocateBlock(int64_t size, void** block);

#endif
