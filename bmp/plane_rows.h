// SPDX-License-Identifier: MIT
// Internal: turns the read part of one stored BMP row into one row of each of
// the three planes of a colour image (red, green, blue).
#ifndef BMP_PLANE_ROWS_H
#define BMP_PLANE_ROWS_H

#include <array>
#include <cstddef>
#include <cstdint>

// Colour of every palette index, one table per plane. Indices the file gives
// no entry for stay 0 in all three.
struct BmpPlanePalette {
    std::array<uint8_t, 256> red{};
    std::array<uint8_t, 256> green{};
    std::array<uint8_t, 256> blue{};
};

// One destination row in each plane.
struct BmpPlaneRowTargets {
    uint8_t* red;
    uint8_t* green;
    uint8_t* blue;
};

// Bytes from one destination row to the next in each plane; negative where
// the rows go upwards.
struct BmpPlaneRowSteps {
    ptrdiff_t red;
    ptrdiff_t green;
    ptrdiff_t blue;
};

// Writes `width` pixels packed at `bitCount` bits (1, 4, 8 or 24) from `source`
// into the three rows. Palette depths look each index up in `palette`; 24-bit
// pixels are split from their blue, green, red bytes. `source` holds at least
// the bytes that `width` pixels occupy; other bit counts write nothing.
void bmpExpandPlaneRow(uint32_t bitCount, const uint8_t* source, int32_t width,
                       const BmpPlanePalette& palette, BmpPlaneRowTargets targets);

// The same for `count` stored rows `sourceStride` bytes apart, into rows of the
// planes from `first` on, `steps` apart: the choice of form is made once.
void bmpExpandPlaneRows(uint32_t bitCount, const uint8_t* source, ptrdiff_t sourceStride,
                        int32_t count, int32_t width, const BmpPlanePalette& palette,
                        BmpPlaneRowTargets first, BmpPlaneRowSteps steps);

#endif
