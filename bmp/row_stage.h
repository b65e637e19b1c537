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

// On the writer's stack; 32 KiB keeps it modest for threads with small stacks.
inline constexpr size_t kRowStageBytes = size_t{32} * 1024;

struct RowStage {
    explicit RowStage(std::FILE* target) : file(target) {}
    std::FILE* file;
    size_t used = 0;
    std::array<uint8_t, kRowStageBytes> bytes;  // only the first `used` are meaningful
};

// The free end of the buffer, at least one byte: what is staged is written
// out first when the buffer is full. Empty after a short write.
std::span<uint8_t> bmpStageSpace(RowStage& stage);

// Counts `count` bytes, placed in the span bmpStageSpace gave, as staged.
void bmpStageCommit(RowStage& stage, size_t count);

// Stages `count` bytes from `data`, writing out full buffers on the way.
bool bmpStageBytes(RowStage& stage, const uint8_t* data, size_t count);

// Writes out what is staged. True when every byte was taken.
bool bmpStageFlush(RowStage& stage);

#endif
