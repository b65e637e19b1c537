// SPDX-License-Identifier: MIT
// Assembles BMP files for tests: headers, palette, rows and tail, with any field
// overridden, so each case states only what differs from a valid file.
#ifndef TESTS_BMP_BUILDER_H
#define TESTS_BMP_BUILDER_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace test {

using Bytes = std::vector<uint8_t>;
using PaletteEntry = std::array<uint8_t, 4>;  // blue, green, red, reserved

// One picture, top row first. For 24 bits each row holds 3 x width bytes in file
// order (blue, green, red); for 1, 4 and 8 bits each row holds width indices.
using Picture = std::vector<Bytes>;

struct BmpLayout {
    // File header; unset sizes are computed from the rest.
    uint16_t type = 0x4D42;
    std::optional<uint32_t> fileSize;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    std::optional<uint32_t> offBits;
    // Info header.
    uint32_t infoSize = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    uint32_t xPelsPerMeter = 0;
    uint32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
    // Header bytes after the first 40; when unset and infoSize > 40, that many zeros.
    std::optional<Bytes> headerExtension;
    std::vector<PaletteEntry> palette;
    Bytes gap;     // between palette and pixel rows
    Bytes pixels;  // the rows exactly as stored, padding included
    Bytes tail;    // after the rows: a trailer, stray bytes, ...
};

// The file's bytes. offBits defaults to where the rows begin, fileSize to the
// total length.
Bytes buildBmp(const BmpLayout& layout);

// Bytes a row of `width` pixels takes, and its 4-byte stride.
int32_t rowBytes(uint16_t bitCount, int32_t width);
int32_t rowStride(uint16_t bitCount, int32_t width);

// Packs a picture (top row first) into stored rows with zero padding;
// bottom-up order when bottomUp, else top-down.
Bytes packRows(uint16_t bitCount, int32_t width, const Picture& picture, bool bottomUp);

// A layout for `picture`: width from the picture, height positive for bottom-up
// and negative for top-down, rows packed accordingly. No palette.
BmpLayout pictureLayout(uint16_t bitCount, int32_t width, const Picture& picture,
                    bool bottomUp = true);

// 2^bitCount entries (at most 256): entry i is (i, i, i, 0).
std::vector<PaletteEntry> greyPalette(int entries);

// The 20-byte image trailer the library writes.
Bytes imageTrailer(uint32_t bitsWord, uint32_t userWord0, uint32_t userWord1);

// Deterministic pseudo-random bytes.
Bytes randomBytes(size_t count, uint32_t seed);

// A picture of the given size with deterministic content (values < maxValue).
Picture randomPicture(int32_t rowLength, int32_t rows, uint32_t seed, int maxValue = 256);

// Little-endian field access into a built file.
uint32_t readU32(const Bytes& bytes, size_t offset);
uint16_t readU16(const Bytes& bytes, size_t offset);
void writeU32(Bytes& bytes, size_t offset, uint32_t value);
void writeU16(Bytes& bytes, size_t offset, uint16_t value);

}  // namespace test

#endif
