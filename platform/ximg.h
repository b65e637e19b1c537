// SPDX-License-Identifier: MIT
/* ximg: 8-bit image records, three-plane images, windows and storage. */
#ifndef XIMG_H
#define XIMG_H

#include <stdint.h>

#include "xstd.h"

#if defined(_WIN32)
#  if defined(XIMG_BUILD)
#    define XIMG_API __declspec(dllexport)
#  else
#    define XIMG_API __declspec(dllimport)
#  endif
#else
#  define XIMG_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define XIMG_E_NOTBOUND    ((int32_t)0x80040A01) /* the image has no storage */
#define XIMG_E_INVALIDARG  ((int32_t)0x80070057)
#define XIMG_E_TOOLARGE    ((int32_t)0x80040A02) /* storage beyond XIMG_MAX_PLANE_BYTES */

/* Largest storage one plane may have, in bytes (width x height). */
#define XIMG_MAX_PLANE_BYTES ((int64_t)1 << 34)

typedef struct ximg_image8 {
    int32_t width;
    int32_t height;
    uint32_t userWord0; /* caller metadata, carried in the BMP trailer */
    uint32_t userWord1;
    uint8_t* storage;   /* top row first, rows stride bytes apart */
    int32_t stride;
    int32_t isBound;
} ximg_image8;

typedef struct ximg_image3Plane8 {
    ximg_image8 planes[3]; /* red, green, blue */
} ximg_image3Plane8;

typedef struct ximg_window {
    int32_t width;
    int32_t height;
    int32_t stride;
    uint8_t* data; /* first pixel of the top row */
} ximg_window;

/* No storage, 0 x 0, user words 0. */
XIMG_API int32_t ximg_image8_construct(ximg_image8* image);
/* Frees storage; harmless on an image without storage. */
XIMG_API void ximg_image8_destruct(ximg_image8* image);
XIMG_API int32_t ximg_image3Plane8_construct(ximg_image3Plane8* image);
XIMG_API void ximg_image3Plane8_destruct(ximg_image3Plane8* image);

/* image is an ximg_image8 or an ximg_image3Plane8 (whose plane 0 is asked).
 * *isBound is non-zero when the image has storage. */
XIMG_API int32_t ximg_image_getIsBound(const void* image, int32_t* isBound);

/* New zero-filled storage of rect's width and height replaces the old; a 0-wide
 * or 0-high rectangle gives bound storage without pixels. User words are kept. */
XIMG_API int32_t ximg_image8_assignNewRect(ximg_image8* image, const xstd_rect32* rect);
/* The same for all three planes; on failure the image is left as it was. */
XIMG_API int32_t ximg_image3Plane8_assignNewRect(ximg_image3Plane8* image,
                                                 const xstd_rect32* rect);

/* A window over the whole image. On an image without storage: XIMG_E_NOTBOUND
 * and a 0 x 0 window with a null pointer. */
XIMG_API int32_t ximg_window_init(ximg_window* window, ximg_image8* image);
XIMG_API int32_t ximg_windowConst_init(ximg_window* window, const ximg_image8* image);

#ifdef __cplusplus
}
#endif

#endif
