// SPDX-License-Identifier: MIT
// Internal: the pixel rows of a FILE writer, gathered in a fixed buffer and
// handed to fwrite in one piece each time it fills, so stdio passes them to
// the file in large writes instead of one per row or per few thousand bytes.
// A short count is the first refused byte: nothing staged after it is
// written and the writer stops, exactly as with one write per row or byte.
#ifndef BMP_ROW_STAGE_H
#define BMP_ROW_STAGE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

// The size of a full piece. The buffer comes from the heap, as large as the
// rows to write up to this size; rows that fit in the small buffer on the
// writer's stack, or a heap that cannot spare the block, use that instead.
inline constexpr size_t kRowStageBytes = size_t{256} * 1024;
inline constexpr size_t kRowStageStackBytes = size_t{4} * 1024;

struct BmpRowStage {
    // `rowsBytes`: how many bytes the writer will stage in all.
    BmpRowStage(std::FILE* target, size_t rowsBytes);
    ~BmpRowStage();
    BmpRowStage(const BmpRowStage&) = delete;
    BmpRowStage& operator=(const BmpRowStage&) = delete;

    std::FILE* file;
    std::span<uint8_t> bytes;  // the buffer; only the first `used` are meaningful
    size_t used = 0;
    uint8_t* heapBytes = nullptr;
    std::array<uint8_t, kRowStageStackBytes> stackBytes;
};

// What `rows` rows of `stride` bytes stage in all; none for a height of 0 or less.
inline size_t bmpStagedBytes(int32_t rows, size_t stride) {
    return rows > 0 ? static_cast<size_t>(rows) * stride : 0;
}

// The free end of the buffer, at least one byte: what is staged is written
// out first when the buffer is full. Empty after a short write.
std::span<uint8_t> bmpStageSpace(BmpRowStage& stage);

// Counts `count` bytes, placed in the span bmpStageSpace gave, as staged.
void bmpStageCommit(BmpRowStage& stage, size_t count);

// Stages `count` bytes from `data`, writing out full buffers on the way.
bool bmpStageBytes(BmpRowStage& stage, const uint8_t* data, size_t count);

// Writes out what is staged. True when every byte was taken.
bool bmpStageFlush(BmpRowStage& stage);

#endif
