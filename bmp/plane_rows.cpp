#include "plane_rows.h"

#include <cstddef>

#include "simd_bgr.h"

namespace {

// One table look-up per plane and pixel.
inline void putIndex(const PlanePalette& palette, unsigned index, size_t x,
                     uint8_t* __restrict red, uint8_t* __restrict green,
                     uint8_t* __restrict blue) {
    red[x] = palette.red[index];
    green[x] = palette.green[index];
    blue[x] = palette.blue[index];
}

void expandIndices8(const uint8_t* __restrict source, size_t width, const PlanePalette& palette,
                    uint8_t* __restrict red, uint8_t* __restrict green, uint8_t* __restrict blue) {
    for (size_t x = 0; x < width; ++x) putIndex(palette, source[x], x, red, green, blue);
}

// First pixel in the high nibble.
void expandIndices4(const uint8_t* __restrict source, size_t width, const PlanePalette& palette,
                    uint8_t* __restrict red, uint8_t* __restrict green, uint8_t* __restrict blue) {
    for (size_t x = 0; x < width; ++x) {
        const unsigned shift = static_cast<unsigned>(~x & 1u) << 2;
        putIndex(palette, (source[x >> 1] >> shift) & 0x0Fu, x, red, green, blue);
    }
}

// First pixel in the most significant bit.
void expandIndices1(const uint8_t* __restrict source, size_t width, const PlanePalette& palette,
                    uint8_t* __restrict red, uint8_t* __restrict green, uint8_t* __restrict blue) {
    for (size_t x = 0; x < width; ++x) {
        const unsigned shift = 7u - static_cast<unsigned>(x & 7u);
        putIndex(palette, (source[x >> 3] >> shift) & 1u, x, red, green, blue);
    }
}

}  // namespace

void bmpExpandPlaneRow(uint32_t bitCount, const uint8_t* source, int32_t width,
                       const PlanePalette& palette, PlaneRowTargets targets) {
    if (width <= 0) return;
    const auto pixels = static_cast<size_t>(width);
    switch (bitCount) {
        case 24:
            bgrKernels().splitBgr(source, pixels, targets.red, targets.green, targets.blue);
            break;
        case 8:
            expandIndices8(source, pixels, palette, targets.red, targets.green, targets.blue);
            break;
        case 4:
            expandIndices4(source, pixels, palette, targets.red, targets.green, targets.blue);
            break;
        case 1:
            expandIndices1(source, pixels, palette, targets.red, targets.green, targets.blue);
            break;
        default:
            break;
    }
}
