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

namespace {

PlaneRowTargets stepped(PlaneRowTargets row, PlaneRowSteps steps) {
    return PlaneRowTargets{row.red + steps.red, row.green + steps.green, row.blue + steps.blue};
}

}  // namespace

// 24-bit rows go straight to the split kernel, found once for all of them:
// small images are many short rows, where a choice per row would cost as much
// as the split.
void bmpExpandPlaneRows(uint32_t bitCount, const uint8_t* source, ptrdiff_t sourceStride,
                        int32_t count, int32_t width, const PlanePalette& palette,
                        PlaneRowTargets first, PlaneRowSteps steps) {
    if (width <= 0) return;
    PlaneRowTargets row = first;
    if (bitCount == 24) {
        const auto split = bgrKernels().splitBgr;
        for (int32_t index = 0; index < count; ++index, source += sourceStride) {
            split(source, static_cast<size_t>(width), row.red, row.green, row.blue);
            if (index + 1 < count) row = stepped(row, steps);
        }
        return;
    }
    for (int32_t index = 0; index < count; ++index, source += sourceStride) {
        bmpExpandPlaneRow(bitCount, source, width, palette, row);
        if (index + 1 < count) row = stepped(row, steps);
    }
}
