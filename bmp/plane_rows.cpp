// SPDX-License-Identifier: MIT
#include "plane_rows.h"

#include <cstddef>

#include "kernels/index_kernels.h"
#include "kernels/bgr_kernels.h"

void bmpExpandPlaneRow(uint32_t bitCount, const uint8_t* source, int32_t width,
                       const BmpPlanePalette& palette, BmpPlaneRowTargets targets) {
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

BmpPlaneRowTargets stepped(BmpPlaneRowTargets row, BmpPlaneRowSteps steps) {
    return BmpPlaneRowTargets{row.red + steps.red, row.green + steps.green, row.blue + steps.blue};
}

}  // namespace

// 24-bit rows go straight to the split kernel, found once for all of them:
// small images are many short rows, where a choice per row would cost as much
// as the split.
void bmpExpandPlaneRows(uint32_t bitCount, const uint8_t* source, ptrdiff_t sourceStride,
                        int32_t count, int32_t width, const BmpPlanePalette& palette,
                        BmpPlaneRowTargets first, BmpPlaneRowSteps steps) {
    if (width <= 0) return;
    BmpPlaneRowTargets row = first;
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
