// SPDX-License-Identifier: MIT
// The storage-size query: the exact block size the memory writers fill.
#include <cstdint>

#include "bmp_format.h"
#include "xsys.h"
#include "ximg_bmp.h"

namespace {

// Bytes besides the rows: 8-bit files carry the grey palette, 24-bit memory
// files do not. BMP_E_DEPTH for any other bit count.
int32_t storedOverhead(uint32_t bitsPerPixel, int32_t* overhead) {
    if (bitsPerPixel == 8) {
        *overhead = kBmpWithPaletteOverhead;
        return 0;
    }
    if (bitsPerPixel == 24) {
        *overhead = kBmpWithoutPaletteOverhead;
        return 0;
    }
    return BMP_E_DEPTH;
}

}  // namespace

extern "C" int32_t ximg_bmpGetStorageSize(int32_t width, int32_t height, uint32_t bitsPerPixel,
                                          int32_t* size) {
    if (size == nullptr) return XSYS_E_INVALIDARG;
    // Every refusal below leaves this in the output.
    *size = kBmpWithoutPaletteOverhead;
    int32_t overhead = 0;
    if (int32_t rc = storedOverhead(bitsPerPixel, &overhead); rc < 0) return rc;
    BmpStoreGeometry geometry{};
    if (int32_t rc = bmpStoreGeometry(width, height, bitsPerPixel, overhead, &geometry); rc < 0)
        return rc;
    *size = geometry.fileSize;
    return 0;
}
