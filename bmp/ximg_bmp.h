// SPDX-License-Identifier: MIT
/* ximg_bmp: loads and writes Windows bitmap (BMP) images. The interface's
 * rules, every function's results and the image records and streams it takes
 * are stated once, in docs/api.md; this header gives each function in brief.
 *
 * Uncompressed 1-, 4-, 8- and 24-bit files load into 8-bit grey images (the
 * mean of blue, green and red, rounded down) or three-plane colour images
 * (plane 0 red, 1 green, 2 blue). 8-bit images are written as 8-bit BMPs with
 * a 256-entry grey palette, three-plane images as 24-bit BMPs; every written
 * file ends with a 20-byte image trailer that the loaders step over.
 *
 * Every function returns a signed 32-bit code: negative is failure, so test
 * the sign (names and messages: ximg_bmp_results.h). The caller owns every
 * FILE, stream, block and image; FILEs are opened in binary mode; paths are
 * null-terminated wide strings. Needs C99 or C++. Version:
 * XIMG_BMP_VERSION_* from ximg_bmp_version.h (included here). */
#ifndef XIMG_BMP_H
#define XIMG_BMP_H

#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#include "ximg.h"
#include "ximg_bmp_version.h"
#include "xstd.h"

/* Exported functions: dllexport while the DLL is built, dllimport for its
 * users, nothing for the static libraries (XIMG_BMP_STATIC, set by the
 * static CMake targets and pkg-config files). XIMG_BMP_CALL fixes the calling
 * convention whatever a Windows caller's default (/Gz, /Gv). */
#if defined(XIMG_BMP_STATIC)
#  define XIMG_BMP_API
#elif defined(_WIN32)
#  if defined(XIMG_BMP_BUILD)
#    define XIMG_BMP_API __declspec(dllexport)
#  else
#    define XIMG_BMP_API __declspec(dllimport)
#  endif
#else
#  define XIMG_BMP_API __attribute__((visibility("default")))
#endif
#if defined(_WIN32)
#  define XIMG_BMP_CALL __cdecl
#else
#  define XIMG_BMP_CALL
#endif
/* Typed constants, without an old-style cast in C++. */
#if defined(__cplusplus)
#  define XIMG_BMP_CONSTANT_(type, value) static_cast<type>(value)
#else
#  define XIMG_BMP_CONSTANT_(type, value) ((type)(value))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
/* a write stored fewer bytes than asked */
#define BMP_E_WRITE       XIMG_BMP_CONSTANT_(int32_t, 0x80000622)
/* not "BM", plane count not 1, or header too short */
#define BMP_E_FORMAT      XIMG_BMP_CONSTANT_(int32_t, 0x80000623)
/* getting, setting or moving the position failed */
#define BMP_E_POSITION    XIMG_BMP_CONSTANT_(int32_t, 0x80000624)
/* a read failed or returned fewer bytes than asked */
#define BMP_E_READ        XIMG_BMP_CONSTANT_(int32_t, 0x80000625)
/* bits per pixel not supported by the operation */
#define BMP_E_DEPTH       XIMG_BMP_CONSTANT_(int32_t, 0x80000626)
/* the compression field is not 0 */
#define BMP_E_COMPRESSION XIMG_BMP_CONSTANT_(int32_t, 0x80000627)
/* a width, height or byte count is negative or does not fit the 32-bit
 * arithmetic of the format */
#define BMP_E_SIZE        XIMG_BMP_CONSTANT_(int32_t, 0x80000628)
/* the FILE is open in text mode (Windows); open it with "rb" or "wb" */
#define BMP_E_TEXTMODE    XIMG_BMP_CONSTANT_(int32_t, 0x80000629)

/* First word of the 20-byte image trailer written after the pixel rows. */
#define BMP_TRAILER_TAG   XIMG_BMP_CONSTANT_(uint32_t, 0x11ad73f2)

/* ---- probe ---- */

/* Width, height (negative for a top-down file) and bits per pixel of the BMP
 * at the FILE's position, as its headers store them; any bit count is
 * reported. Outputs are 0 unless the headers pass. Results: 0, BMP_E_FORMAT,
 * BMP_E_READ, BMP_E_COMPRESSION, BMP_E_POSITION. Position: restored. */
XIMG_BMP_API int32_t XIMG_BMP_CALL ximg_bmpGetImageSize(FILE* file, int32_t* width, int32_t* height,
                                                        uint32_t* bitsPerPixel);

/* ---- size query ---- */

/* The exact block size the memory writer of bitsPerPixel (8 or 24) writes for
 * width x height pixels; *size keeps 74 after a failure. Results: 0,
 * BMP_E_DEPTH, BMP_E_SIZE. */
XIMG_BMP_API int32_t XIMG_BMP_CALL ximg_bmpGetStorageSize(int32_t width, int32_t height,
                                                          uint32_t bitsPerPixel, int32_t* size);

/* ---- grey loading ----
 * 1-, 4-, 8- and 24-bit files into an 8-bit image. An image without storage
 * is given the file's size; one with storage receives the overlap at its
 * top-left corner and keeps its other pixels. Results: the last stream call's
 * non-negative status (normally 0), or BMP_E_READ, BMP_E_FORMAT,
 * BMP_E_COMPRESSION, BMP_E_DEPTH, BMP_E_SIZE, BMP_E_POSITION, platform codes.
 * Position on success: after the image trailer if one follows the rows, else
 * at the rows' end; after a failure, where the failing step left it. */

/* From a stream standing at position 0, where the BMP begins; not deleted.
 * Making the stream: docs/api.md, "Streams". */
XIMG_BMP_API int32_t XIMG_BMP_CALL ximg_bmpLoadStream8(xstd_stream stream, ximg_image8* image);

/* From a readable, seekable FILE; its current position counts as 0. */
XIMG_BMP_API int32_t XIMG_BMP_CALL ximg_bmpLoad8(FILE* file, ximg_image8* image);

/* From size bytes at data, only read; reads as a FILE of those bytes would. */
XIMG_BMP_API int32_t XIMG_BMP_CALL ximg_bmpLoadFromMemory8(const void* data, int32_t size,
                                                          ximg_image8* image);

/* From the file at path, read whole first; its open or read failure leaves
 * the image untouched. */
XIMG_BMP_API int32_t XIMG_BMP_CALL ximg_bmpLoadFilename8(const wchar_t* path, ximg_image8* image);

/* ---- colour loading ----
 * 1-, 4-, 8- and 24-bit files into a three-plane image, sized or clipped as
 * the grey loaders do (planes with storage must share one size). Results: 0
 * (or the row buffer allocation's status when no row is loaded), or
 * BMP_E_READ, BMP_E_FORMAT, BMP_E_COMPRESSION, BMP_E_DEPTH, BMP_E_SIZE,
 * BMP_E_POSITION, platform codes. Position: as for the grey loaders. */

/* From a readable, seekable FILE; its current position counts as 0, as for
 * ximg_bmpLoad8. */
XIMG_BMP_API int32_t XIMG_BMP_CALL ximg_bmpLoad3Plane8(FILE* file, ximg_image3Plane8* image);

/* From the file at path, opened "rb" and closed on every way out. */
XIMG_BMP_API int32_t XIMG_BMP_CALL ximg_bmpLoadFilename3Plane8(const wchar_t* path,
                                                              ximg_image3Plane8* image);

/* ---- grey writing ----
 * An 8-bit image as a bottom-up 8-bit BMP with the grey palette and the
 * trailer. An image without storage (XIMG_E_NOTBOUND) or of unstorable size
 * (BMP_E_SIZE) is refused before a byte is written. Results: 0, those
 * refusals, BMP_E_WRITE for a short write, platform codes. A FILE is left
 * after the last byte written, unmoved after a refusal. */

/* To a FILE from its position; the FILE is neither flushed nor closed. */
XIMG_BMP_API int32_t XIMG_BMP_CALL ximg_bmpStore8(FILE* file, const ximg_image8* image);

/* To the file at path, created or emptied ("wb") only once the image passed;
 * flushed and closed on every way out. */
XIMG_BMP_API int32_t XIMG_BMP_CALL ximg_bmpStoreFilename8(const wchar_t* path,
                                                         const ximg_image8* image);

/* Into a block of the size ximg_bmpGetStorageSize gives at 8 bits, written
 * from its first byte; the block is not written after a refusal. */
XIMG_BMP_API int32_t XIMG_BMP_CALL ximg_bmpStoreToMemory8(void* block, const ximg_image8* image);

/* ---- colour writing ----
 * A three-plane image as a bottom-up 24-bit BMP (bytes blue, green, red) with
 * the trailer; the FILE and path forms carry the grey palette, the memory form
 * none. Refusals and results: as for the grey writers, and BMP_E_SIZE for
 * planes that differ in size. */

/* To a FILE from its position, as ximg_bmpStore8 does. */
XIMG_BMP_API int32_t XIMG_BMP_CALL ximg_bmpStore3Plane8(FILE* file, const ximg_image3Plane8* image);

/* To the file at path, as ximg_bmpStoreFilename8 does. */
XIMG_BMP_API int32_t XIMG_BMP_CALL ximg_bmpStoreFilename3Plane8(const wchar_t* path,
                                                                const ximg_image3Plane8* image);

/* Into a block of the size ximg_bmpGetStorageSize gives at 24 bits, written
 * from its first byte; the block is not written after a refusal. */
XIMG_BMP_API int32_t XIMG_BMP_CALL ximg_bmpStoreToMemory24(void* block,
                                                          const ximg_image3Plane8* image);

#ifdef __cplusplus
}
#endif

#endif
