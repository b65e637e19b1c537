// SPDX-License-Identifier: MIT
// The tests' one reference decoder: what a loader must give for a file that
// bmp_builder made from a layout and a picture, worked out pixel by pixel and
// independently of the codec.
#ifndef TESTS_REFERENCE_DECODER_H
#define TESTS_REFERENCE_DECODER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bmp_builder.h"

namespace test {

using Planes = std::array<Bytes, 3>;  // red, green, blue; each top row first

// Blue, green and red of pixel x of a picture row (top row first, as
// bmp_builder's Picture): a 24-bit pixel's own bytes; a palette index's stored
// entry, or black for an index the file defines no entry for (beyond the
// palette, the depth's 2^bits, or a non-zero biClrUsed).
std::array<uint8_t, 3> referenceColour(const BmpLayout& layout, const Bytes& row, size_t x);

// The grey of a pixel: the mean of blue, green and red, rounded down.
uint8_t referenceGreyOf(const std::array<uint8_t, 3>& blueGreenRed);

// The whole picture as a loader gives it into an image without storage:
// width from the layout, one row per picture row.
Bytes referenceGrey(const BmpLayout& layout, const Picture& picture);
Planes referencePlanes(const BmpLayout& layout, const Picture& picture);

// What an image of imageWidth x imageHeight with storage holds after the load:
// the overlap at its top-left corner, from the picture's top rows for a
// bottom-up file and its bottom rows for a top-down one; outside it, the
// pixels it had (`background`, or `before` one plane at a time).
Bytes referenceGrey(const BmpLayout& layout, const Picture& picture, int32_t imageWidth,
                    int32_t imageHeight, uint8_t background);
Planes referencePlanes(const BmpLayout& layout, const Picture& picture, int32_t imageWidth,
                       int32_t imageHeight, const Planes& before);

// Deterministic pseudo-random palette entries (blue, green, red, reserved).
std::vector<PaletteEntry> randomPalette(size_t entries, uint32_t seed);

}  // namespace test

#endif
