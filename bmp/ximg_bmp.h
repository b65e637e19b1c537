/* ximg_bmp: loads and writes Windows bitmap (BMP) images.
 *
 * Uncompressed 1-, 4-, 8- and 24-bit files load into 8-bit grey images (the
 * integer mean of blue, green and red); 24-bit files load into three-plane
 * colour images. 8-bit images are written as 8-bit BMPs with a 256-entry grey
 * palette, three-plane images as 24-bit BMPs. Every written file ends with a
 * 20-byte image trailer that the loaders step over.
 *
 * Every function returns a signed 32-bit result: negative on failure, zero or
 * positive on success (test the sign). Failure codes of the platform libraries
 * (XSYS_E_*, XSTD_E_*, XIMG_E_*) are passed on unchanged. The library keeps no
 * state; calls on different files, streams, blocks and images may run at once. */
#ifndef XIMG_BMP_H
#define XIMG_BMP_H

#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#include "ximg.h"
#include "xstd.h"

#if defined(_WIN32)
#  if defined(XIMG_BMP_BUILD)
#    define XIMG_BMP_API __declspec(dllexport)
#  else
#    define XIMG_BMP_API __declspec(dllimport)
#  endif
#else
#  define XIMG_BMP_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define BMP_E_WRITE       ((int32_t)0x80000622) /* a write stored fewer bytes than asked */
#define BMP_E_FORMAT      ((int32_t)0x80000623) /* not "BM", plane count not 1, or header too short */
#define BMP_E_POSITION    ((int32_t)0x80000624) /* getting, setting or moving the position failed */
#define BMP_E_READ        ((int32_t)0x80000625) /* a read failed or returned fewer bytes than asked */
#define BMP_E_DEPTH       ((int32_t)0x80000626) /* bits per pixel not supported by the operation */
#define BMP_E_COMPRESSION ((int32_t)0x80000627) /* the compression field is not 0 */
#define BMP_E_SIZE        ((int32_t)0x80000628) /* a width, height or byte count is negative or
                                                   does not fit the 32-bit arithmetic of the format */

/* First word of the 20-byte image trailer written after the pixel rows. */
#define BMP_TRAILER_TAG   ((uint32_t)0x11ad73f2)

/* ---- probe ---- */
XIMG_BMP_API int32_t ximg_bmpGetImageSize(FILE* file, int32_t* width, int32_t* height,
                                          uint32_t* bitsPerPixel);

/* ---- size query ---- */
XIMG_BMP_API int32_t ximg_bmpGetStorageSize(int32_t width, int32_t height,
                                            uint32_t bitsPerPixel, int32_t* size);

/* ---- grey loading ---- */
XIMG_BMP_API int32_t ximg_bmpLoadStream8(xstd_stream stream, ximg_image8* image);
XIMG_BMP_API int32_t ximg_bmpLoad8(FILE* file, ximg_image8* image);
XIMG_BMP_API int32_t ximg_bmpLoadFromMemory8(const void* data, int32_t size, ximg_image8* image);
XIMG_BMP_API int32_t ximg_bmpLoadFilename8(const wchar_t* path, ximg_image8* image);

/* ---- colour loading ---- */
XIMG_BMP_API int32_t ximg_bmpLoad3Plane8(FILE* file, ximg_image3Plane8* image);
XIMG_BMP_API int32_t ximg_bmpLoadFilename3Plane8(const wchar_t* path, ximg_image3Plane8* image);

/* ---- grey writing ---- */
XIMG_BMP_API int32_t ximg_bmpStore8(FILE* file, const ximg_image8* image);
XIMG_BMP_API int32_t ximg_bmpStoreFilename8(const wchar_t* path, const ximg_image8* image);
XIMG_BMP_API int32_t ximg_bmpStoreToMemory8(void* block, const ximg_image8* image);

/* ---- colour writing ---- */
XIMG_BMP_API int32_t ximg_bmpStore3Plane8(FILE* file, const ximg_image3Plane8* image);
XIMG_BMP_API int32_t ximg_bmpStoreFilename3Plane8(const wchar_t* path,
                                                  const ximg_image3Plane8* image);
XIMG_BMP_API int32_t ximg_bmpStoreToMemory24(void* block, const ximg_image3Plane8* image);

#ifdef __cplusplus
}
#endif

#endif
