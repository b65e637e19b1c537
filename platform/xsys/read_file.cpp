// SPDX-License-Identifier: MIT
// Reading a whole file into a byte vector.
#include <cstdint>
#include <cstdio>

#include "xsys_internal.h"
#include "xsys/memory_block.h"
#include "xsys/os.h"
#include "xstd.h"

namespace {

// The largest file one block can hold: 2 GiB - 1 on 32-bit hosts, whose
// address space has no room for more; on 64-bit hosts far beyond any file,
// the allocation deciding.
constexpr int64_t maxFileBytes = sizeof(void*) < 8 ? int64_t{INT32_MAX} : INT64_MAX / 4;
constexpr int64_t unknownSizeChunk = int64_t{64} * 1024;

// A block being filled; freed on destruction unless released.
struct Block {
    uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t capacity = 0;
    ~Block() { xsys_memory_free_internal(data); }
};

// Bytes left from the current position, or -1 when the FILE cannot tell (a pipe).
int64_t remainingBytes(FILE* file) {
    int64_t start = 0;
    int64_t end = 0;
    if (xsys_osFileTell64(file, &start) < 0 || xsys_osFileSeek64(file, 0, SEEK_END) < 0) return -1;
    const bool ended = xsys_osFileTell64(file, &end) >= 0;
    if (xsys_osFileSeek64(file, start, SEEK_SET) < 0 || !ended || end < start) return -1;
    return end - start;
}

// Moves the block into storage of at least newCapacity bytes.
int32_t growBlock(Block& block, int64_t newCapacity) {
    void* grown = nullptr;
    const int32_t status = xsysAllocateBlock(newCapacity, &grown);
    if (status < 0) return status;
    xsys_memory_copy(block.size, block.data, grown);
    xsys_memory_free_internal(block.data);
    block.data = static_cast<uint8_t*>(grown);
    block.capacity = newCapacity;
    return 0;
}

int32_t growForMore(Block& block) {
    if (block.capacity > maxFileBytes) return XSYS_E_FILETOOLARGE;
    const int64_t doubled = block.capacity * 2;
    const int64_t wanted = doubled < unknownSizeChunk ? unknownSizeChunk : doubled;
    return growBlock(block, wanted > maxFileBytes + 1 ? maxFileBytes + 1 : wanted);
}

// Reads to the end of the file. Capacity is one byte over the expected size,
// so the end is seen without a second allocation.
int32_t readAll(FILE* file, Block& block) {
    const int64_t expected = remainingBytes(file);
    if (expected > maxFileBytes) return XSYS_E_FILETOOLARGE;
    int32_t status = growBlock(block, expected >= 0 ? expected + 1 : unknownSizeChunk);
    for (; status >= 0; status = growForMore(block)) {
        const auto room = static_cast<size_t>(block.capacity - block.size);
        const size_t got = std::fread(block.data + block.size, 1, room, file);
        block.size += static_cast<int64_t>(got);
        if (block.size > maxFileBytes) return XSYS_E_FILETOOLARGE;
        if (got < room) return std::ferror(file) ? XSYS_E_READFAULT : 0;
    }
    return status;
}

}  // namespace

extern "C" int32_t xsys_fileReadFileBinaryW(const wchar_t* path, xstd_vector8* vector) {
    XSYS_FAULT_POINT();
    if (path == nullptr || vector == nullptr) return XSYS_E_INVALIDARG;
    FILE* file = nullptr;
    int32_t status = xsys_osFileOpen(path, "rb", &file);
    if (status < 0) return status;
    Block block;
    status = readAll(file, block);
    std::fclose(file);
    if (status < 0) return status;
    xsys_memory_free_internal(vector->data);
    vector->data = block.data;
    vector->size = block.size;
    vector->capacity = block.capacity;
    block.data = nullptr;
    return 0;
}
