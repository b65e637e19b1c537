// SPDX-License-Identifier: MIT
// Windows over a whole image.
#include "ximg.h"
#include "xsys_internal.h"

namespace {

// Fills a window with a bound image's dimensions, stride and storage pointer for both exported
// initialisers. The window borrows the pixels, so it holds only until the image gets new storage
// or is destructed.
int32_t fillWindow(ximg_window* window, const ximg_image8* image) {
    if (window == nullptr) return XIMG_E_INVALIDARG;
    *window = ximg_window{0, 0, 0, nullptr};
    // The window is already cleared by now, so a refused image leaves no stale pointer in it.
    if (image == nullptr) return XIMG_E_INVALIDARG;
    if (image->isBound == 0) return XIMG_E_NOTBOUND;
    *window = ximg_window{image->width, image->height, image->stride, image->storage};
    return 0;
}

}  // namespace

extern "C" {

int32_t ximg_window_init(ximg_window* window, ximg_image8* image) {
    XSYS_FAULT_POINT();
    return fillWindow(window, image);
}

int32_t ximg_windowConst_init(ximg_window* window, const ximg_image8* image) {
    XSYS_FAULT_POINT();
    return fillWindow(window, image);
}

}  // extern "C"
