// SPDX-License-Identifier: MIT
// Internal: the writers' refusal of images they cannot store, done before any
// byte is written; the geometry of what they then write comes from
// bmpStoreGeometry.
#ifndef BMP_IMAGE_CHECKS_H
#define BMP_IMAGE_CHECKS_H

#include <cstdint>

#include "bmp_format.h"
#include "ximg.h"

// Fills the read-only window and the geometry of an 8-bit image written with
// `overhead` bytes besides the rows. The image library's code for an image
// without storage; BMP_E_SIZE for a negative width or height or a file size
// that leaves int32.
int32_t bmpPrepareGreyStore(const ximg_image8* image, int32_t overhead, ximg_window* window,
                            BmpStoreGeometry* geometry);

// The same for a three-plane image written at 24 bits, filling one window per
// plane; planes that differ in width or height give BMP_E_SIZE.
int32_t bmpPrepareColourStore(const ximg_image3Plane8* image, int32_t overhead,
                              ximg_window windows[3], BmpStoreGeometry* geometry);

#endif
