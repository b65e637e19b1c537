// SPDX-License-Identifier: MIT
#include "row_stage.h"

#include <algorithm>
#include <cstring>

#include "xsys.h"

// Gathers a writer's bytes in one buffer and passes them to fwrite when it is full. A caller
// either fills the span from bmpStageSpace and commits the count, or lets bmpStageBytes do both.
// The destructor writes nothing, so a last bmpStageFlush must come before the stage goes away.
BmpRowStage::BmpRowStage(std::FILE* target, size_t rowsBytes) : file(target) {
    bytes = std::span<uint8_t>(stackBytes.data(), stackBytes.size());
    if (rowsBytes <= stackBytes.size()) return;
    // 5000 bytes of rows get a block of 5000; 300000 get 262144 and leave in two pieces.
    const size_t capacity = std::min(rowsBytes, kRowStageBytes);
    // The codec's allocator, so that the test builds' fault switch reaches it
    // too: when it gives nothing, the stack buffer serves.
    void* heap = nullptr;
    if (xsys_memory_alloc_internal(static_cast<int64_t>(capacity), &heap) < 0) return;
    heapBytes = static_cast<uint8_t*>(heap);
    bytes = std::span<uint8_t>(heapBytes, capacity);
}

BmpRowStage::~BmpRowStage() { xsys_memory_free_internal(heapBytes); }

std::span<uint8_t> bmpStageSpace(BmpRowStage& stage) {
    if (stage.used == stage.bytes.size() && !bmpStageFlush(stage)) return {};
    return stage.bytes.subspan(stage.used);
}

void bmpStageCommit(BmpRowStage& stage, size_t count) { stage.used += count; }

bool bmpStageBytes(BmpRowStage& stage, const uint8_t* data, size_t count) {
    while (count > 0) {
        const std::span<uint8_t> space = bmpStageSpace(stage);
        if (space.empty()) return false;
        const size_t piece = std::min(count, space.size());
        std::memcpy(space.data(), data, piece);
        bmpStageCommit(stage, piece);
        data += piece;
        count -= piece;
    }
    return true;
}

bool bmpStageFlush(BmpRowStage& stage) {
    const size_t count = stage.used;
    // Reset before the write, so a refused piece is dropped and not tried again.
    stage.used = 0;
    return count == 0 || std::fwrite(stage.bytes.data(), 1, count, stage.file) == count;
}
