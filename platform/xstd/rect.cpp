// SPDX-License-Identifier: MIT
// Rectangles.
#include "xstd.h"
#include "xsys_internal.h"

// Fills a rectangle only once its arguments pass, so a refused call leaves *rect unchanged; zero
// sizes and negative x or y are accepted.
extern "C" int32_t xstd_rect32_init(xstd_rect32* rect, int32_t x, int32_t y, int32_t width,
                                    int32_t height) {
    XSYS_FAULT_POINT();
    if (rect == nullptr || width < 0 || height < 0) return XSTD_E_INVALIDARG;
    *rect = xstd_rect32{x, y, width, height};
    return 0;
}
