// SPDX-License-Identifier: MIT
/* ximg: 8-bit image records, three-plane images, windows and storage. What
 * each field means and what each function does: docs/api.md, "Images and
 * windows". */
#ifndef XIMG_H
#define XIMG_H

#include <stdint.h>

#include "xstd.h"

/* Exported functions: dllexport while the DLL is built, dllimport for its
 * users, nothing for the static libraries (XIMG_BMP_STATIC, set by the
 * static CMake targets and pkg-config files). XIMG_CALL fixes the calling
 * convention whatever a Windows caller's default (/Gz, /Gv). */
#if defined(XIMG_BMP_STATIC)
#  define XIMG_API
#elif defined(_WIN32)
#  if defined(XIMG_BUILD)
#    define XIMG_API __declspec(dllexport)
#  else
#    define XIMG_API __declspec(dllimport)
#  endif
#else
#  define XIMG_API __attribute__((visibility("default")))
#endif
#if defined(_WIN32)
#  define XIMG_CALL __cdecl
#else
#  define XIMG_CALL
#endif
/* Typed constants, without an old-style cast in C++. */
#if defined(__cplusplus)
#  define XIMG_CONSTANT_(type, value) static_cast<type>(value)
#else
#  define XIMG_CONSTANT_(type, value) ((type)(value))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define XIMG_E_NOTBOUND    XIMG_CONSTANT_(int32_t, 0x80040A01) /* the image has no storage */
#define XIMG_E_INVALIDARG  XIMG_CONSTANT_(int32_t, 0x80070057)
/* storage beyond XIMG_MAX_PLANE_BYTES */
#define XIMG_E_TOOLARGE    XIMG_CONSTANT_(int32_t, 0x80040A02)

/* Largest storage one plane may have, in bytes (width x height). */
#define XIMG_MAX_PLANE_BYTES (XIMG_CONSTANT_(int64_t, 1) << 34)

/* Records keep the default packing whatever the caller's (/Zp, -fpack-struct). */
#pragma pack(push, 8)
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
#pragma pack(pop)

/* No storage, 0 x 0, user words 0. */
XIMG_API int32_t XIMG_CALL ximg_image8_construct(ximg_image8* image);
/* Frees storage; harmless on an image without storage. */
XIMG_API void XIMG_CALL ximg_image8_destruct(ximg_image8* image);
XIMG_API int32_t XIMG_CALL ximg_image3Plane8_construct(ximg_image3Plane8* image);
XIMG_API void XIMG_CALL ximg_image3Plane8_destruct(ximg_image3Plane8* image);

/* image is an ximg_image8 or an ximg_image3Plane8 (whose plane 0 is asked).
 * *isBound is non-zero when the image has storage. */
XIMG_API int32_t XIMG_CALL ximg_image_getIsBound(const void* image, int32_t* isBound);

/* New zero-filled storage of rect's width and height replaces the old; a 0-wide
 * or 0-high rectangle gives bound storage without pixels. User words are kept. */
XIMG_API int32_t XIMG_CALL ximg_image8_assignNewRect(ximg_image8* image, const xstd_rect32* rect);
/* The same for all three planes; on failure the image is left as it was. */
XIMG_API int32_t XIMG_CALL ximg_image3Plane8_assignNewRect(ximg_image3Plane8* image,
                                                           const xstd_rect32* rect);

/* A window over the whole image. On an image without storage: XIMG_E_NOTBOUND
 * and a 0 x 0 window with a null pointer. */
XIMG_API int32_t XIMG_CALL ximg_window_init(ximg_window* window, ximg_image8* image);
XIMG_API int32_t XIMG_CALL ximg_windowConst_init(ximg_window* window, const ximg_image8* image);

#ifdef __cplusplus
}
#endif

#endif
