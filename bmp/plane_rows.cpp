// SPDX-License-Identifier: MIT
#include "plane_rows.h"

#include <cstddef>

#include "kernels/index_unpack.h"
#include "kernels/simd_bgr.h"

void bmpExpandPlaneRow(uint32_t bitCount, const uint8_t* source, int32_t width,
                       const PlanePalette& palette, PlaneRowTargets targets) {
    if (width <= 0) return;
    const auto pixels = static_cast<size_t>(width);
    switch (bitCount) {
        case 24:
            bgrKernels().splitBgr(source, pixels, targets.red, targets.green, targets.blue);
            break;
        case 8:
        case 4:
        case 1:
            // One index row, looked up in each plane's table.
            bmpUnpackIndices(bitCount, source, pixels, palette.red, targets.red);
            bmpUnpackIndices(bitCount, source, pixels, palette.green, targets.green);
            bmpUnpackIndices(bitCount, source, pixels, palette.blue, targets.blue);
            break;
        default:
            break;
    }
}
