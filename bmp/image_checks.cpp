// SPDX-License-Identifier: MIT
#include "image_checks.h"

#include "bmp_format.h"
#include "ximg_bmp.h"

namespace {

// Prepares an image for writing: opens a read-only window on each plane, then has bmpStoreGeometry
// work out the layout for 8 or 24 bits per pixel. The first failing step ends the work with its
// code, and windows filled before it keep their values, so callers may use the outputs only after
// success.
bool sameSize(const ximg_image8& a, const ximg_image8& b) {
    return a.width == b.width && a.height == b.height;
}

// Every plane's window must cover plane 0's rows and columns, since the rows
// are read through the windows with plane 0's width and row count.
bool windowsCoverPlane0(const ximg_window windows[3], const ximg_image8& plane0) {
    for (int plane = 0; plane < 3; ++plane) {
        if (windows[plane].width != plane0.width || windows[plane].height != plane0.height)
            return false;
    }
    return true;
}

}  // namespace

int32_t bmpPrepareGreyStore(const ximg_image8* image, int32_t overhead, ximg_window* window,
                            BmpStoreGeometry* geometry) {
    if (int32_t rc = ximg_windowConst_init(window, image); rc < 0) return rc;
    return bmpStoreGeometry(image->width, image->height, 8, overhead, geometry);
}

int32_t bmpPrepareColourStore(const ximg_image3Plane8* image, int32_t overhead,
                              ximg_window windows[3], BmpStoreGeometry* geometry) {
    for (int plane = 0; plane < 3; ++plane) {
        if (int32_t rc = ximg_windowConst_init(&windows[plane], &image->planes[plane]); rc < 0)
            return rc;
    }
    const ximg_image8& plane0 = image->planes[0];
    // Plane 0 alone supplies the size below, so the others must agree with it: planes of 640x480,
    // 640x480 and 320x480 fail at the second comparison, before any geometry is computed.
    if (!sameSize(plane0, image->planes[1]) || !sameSize(plane0, image->planes[2]) ||
        !windowsCoverPlane0(windows, plane0))
        return BMP_E_SIZE;
    return bmpStoreGeometry(plane0.width, plane0.height, 24, overhead, geometry);
}
