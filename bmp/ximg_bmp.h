/* ximg_bmp: loads and writes Windows bitmap (BMP) images.
 *
 * Uncompressed 1-, 4-, 8- and 24-bit files load into 8-bit grey images (the
 * integer mean of blue, green and red, rounded down); the same files load into
 * three-plane colour images (red, green, blue; palette files in their
 * palette's colours). 8-bit images are written as 8-bit BMPs with a 256-entry
 * grey palette, three-plane images as 24-bit BMPs. Every written file ends with
 * a 20-byte image trailer (BMP_TRAILER_TAG, 0, a bits word, and the image
 * record's userWord0 and userWord1) that the loaders step over.
 *
 * Results: every function returns a signed 32-bit result, negative on failure
 * and zero or positive on success, so callers test the sign (the grey loaders
 * may return a positive success). Failure codes of the platform libraries
 * (XSYS_E_*, XSTD_E_*, XIMG_E_*) are passed on unchanged. A null FILE,
 * stream, path, image, block or output pointer gives XSYS_E_INVALIDARG
 * (0x80070057, the same value as XSTD_E_INVALIDARG and XIMG_E_INVALIDARG)
 * before any path, FILE, stream, block or image is touched; the probe still
 * sets the outputs it was given to 0 first. A path that names a directory
 * gives XSYS_E_ISDIRECTORY; devices and FIFOs are read and written as files.
 * Nothing is retried or logged; the first failing step ends the call and what
 * it did before stays (bytes written, storage given, pixels converted).
 *
 * Ownership: the caller owns every FILE, stream, memory block and image it
 * passes in, before and after the call; no function closes, deletes or frees
 * any of them. Loaders may give an image without storage new storage, which
 * the caller then releases with ximg_image8_destruct or
 * ximg_image3Plane8_destruct; writers only read the image. The library keeps
 * no state: calls on different files, streams, blocks and images may run at
 * once, and any one of them must be used by one call at a time.
 *
 * FILEs: open every FILE in binary mode ("rb", "wb", "r+b", ...). On Windows
 * a text-mode FILE would change line ends in the pixels, so each FILE
 * function refuses one with BMP_E_TEXTMODE before it reads or writes a byte,
 * leaving the FILE as it was. A FILE must come from the C run-time these
 * DLLs use: the Universal C Runtime (see README, Windows).
 *
 * Sizes: widths, heights and byte counts are signed 32-bit values. A negative
 * width, a biHeight of INT32_MIN, or a row length, row stride or total size
 * that leaves int32 is refused by the loaders, writers and size query with
 * BMP_E_SIZE, before any storage is given, any block is sized or any byte is
 * written. In particular a file whose stored rows take more than 2 GiB
 * (|biHeight| x row stride above INT32_MAX) is refused by the grey and the
 * three-plane loaders alike. The probe reports such sizes as they are stored.
 *
 * Cost: a load takes time and memory in proportion to the bytes the file
 * holds and the storage the image is given. Storage given to an image is not
 * written beyond the rows that arrived, so a short file behind a large
 * header costs address space, not resident memory.
 *
 * Paths are null-terminated wide strings, opened "rb" for loading and "wb"
 * for storing.
 *
 * FILEs: open every FILE you pass in binary mode ("rb", "wb", "rb+", ...). On
 * Windows a text-mode FILE would translate line ends and stop at byte 0x1A;
 * the FILE functions refuse it with BMP_E_TEXTMODE. The FILE writers neither
 * flush nor close the FILE: stdio may still hold the last bytes when they
 * return, so the caller must check the results of fflush and fclose (or of
 * fclose alone) before counting the file as written.
 *
 * Names and messages for every result code, the codec's and the platform
 * libraries': ximg_bmp_results.h. Version: XIMG_BMP_VERSION_MAJOR, _MINOR,
 * _PATCH and XIMG_BMP_VERSION_STRING, from ximg_bmp_version.h (included here).
 *
 * Linking: the codec links the platform libraries ximg, xstd and xsys. On
 * Linux each installed library carries the run path $ORIGIN, so the four find
 * one another in their folder wherever the installed tree is moved; a program
 * needs only its own way to the codec (a run path, or LD_LIBRARY_PATH). On
 * Windows the four DLLs go beside the program or on PATH. */
#ifndef XIMG_BMP_H
#define XIMG_BMP_H

#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#include "ximg.h"
#include "ximg_bmp_version.h"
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
#define BMP_E_TEXTMODE    ((int32_t)0x80000629) /* the FILE is open in text mode (Windows); open it
                                                   with "rb" or "wb" */

/* First word of the 20-byte image trailer written after the pixel rows. */
#define BMP_TRAILER_TAG   ((uint32_t)0x11ad73f2)

/* ---- probe ---- */

/* ximg_bmpGetImageSize: the width, height and bits per pixel of the BMP that
 * starts at the FILE's current position, from its 14-byte file header and the
 * first 40 bytes of its info header.
 *
 * file: an open, readable FILE; kept by the caller. width, height,
 * bitsPerPixel: receive biWidth and biHeight exactly as stored (the height is
 * negative for a top-down file) and biBitCount. The probe does not judge
 * whether a loader accepts the file: any size and bit count (16 or 32, say)
 * that passes the header checks is reported with result 0.
 *
 * Results: 0; BMP_E_FORMAT when the first two bytes are not "BM" (also for a
 * file of fewer than 2 bytes) or biPlanes is not 1; BMP_E_READ when the file
 * ends inside the headers; BMP_E_COMPRESSION when biCompression is not 0
 * (run-length encoded and bit-field files; it wins over the plane count);
 * BMP_E_POSITION when the position cannot be saved (a pipe, say) or restored.
 * The outputs are set to 0 first and hold the header values only on success
 * (and after a failed restore that followed good headers).
 *
 * Position: restored to where it was on entry, also after a failure; when the
 * restore itself fails, the result is BMP_E_POSITION and the position is
 * after the bytes read. */
XIMG_BMP_API int32_t ximg_bmpGetImageSize(FILE* file, int32_t* width, int32_t* height,
                                          uint32_t* bitsPerPixel);

/* ---- size query ---- */

/* ximg_bmpGetStorageSize: the exact size of the block that
 * ximg_bmpStoreToMemory8 (bitsPerPixel 8) or ximg_bmpStoreToMemory24
 * (bitsPerPixel 24) writes for an image of width x height pixels:
 * stride(width) x height + 1098 at 8 bits, stride(3 x width) x height + 74 at
 * 24 bits, where stride(n) is n rounded up to a multiple of 4, and 4 for n = 0.
 *
 * size: receives the byte count; it is set to 74 first, and keeps 74 after
 * every failure. Results: 0; BMP_E_DEPTH for a bit count other than 8 and 24
 * (tested first); BMP_E_SIZE for a negative width or height, or a size that
 * leaves int32, which the memory writers refuse as well. */
XIMG_BMP_API int32_t ximg_bmpGetStorageSize(int32_t width, int32_t height,
                                            uint32_t bitsPerPixel, int32_t* size);

/* ---- grey loading ----
 *
 * The four grey loaders decode an uncompressed BMP of 1, 4, 8 or 24 bits per
 * pixel, bottom-up or top-down, with an info header of 40 bytes or longer,
 * into an 8-bit image. A palette entry, and a 24-bit pixel, becomes
 * (blue + green + red) / 3 rounded down; palette indices at or above a
 * non-zero biClrUsed have no entry and give 0. The pixel rows are found
 * through bfOffBits.
 *
 * Image without storage: it is given storage of biWidth x |biHeight| pixels
 * after the headers and palette are read and the sizes checked, and every
 * pixel is loaded. The storage stays when a later step fails (a bit count
 * other than 1, 4, 8 and 24 is only refused after it, and a short pixel read
 * leaves its zero-filled pixels).
 * Image with storage: its size and storage are kept; it receives the overlap
 * of the picture and the image, min(biWidth, width) x min(|biHeight|,
 * height) pixels at its top-left corner, and its other pixels stay. From a
 * bottom-up file that overlap holds the picture's top rows, from a top-down
 * file its bottom rows; in both the leftmost columns.
 *
 * Results, shared by all four (besides those of each entry point):
 * - success: the non-negative status of the last stream call (normally 0);
 * - BMP_E_READ: the file ends inside the headers, the palette or the pixel
 *   rows that are loaded;
 * - BMP_E_FORMAT: not "BM", biPlanes not 1, or biSize below 40;
 * - BMP_E_COMPRESSION: biCompression not 0 (RLE8, RLE4, bit fields), before
 *   any storage is given;
 * - BMP_E_DEPTH: a bit count other than 1, 4, 8 and 24 (16, 32), after an
 *   image without storage was given storage;
 * - BMP_E_SIZE: see Sizes above;
 * - BMP_E_POSITION: the seek to bfOffBits, or over the rows that do not fit,
 *   fails (a FILE without a position, a pipe), or the position after the
 *   rows cannot be told or restored. Every input, memory included, may be
 *   placed past its end, as stdio allows: reading there reads short;
 * - the stream's code when passing over a longer info header fails;
 * - the image library's and the allocator's codes (XSYS_E_OUTOFMEMORY,
 *   XIMG_E_TOOLARGE, ...) when storage or the pixel block cannot be had. */

/* ximg_bmpLoadStream8: loads from a stream of the standard-services library.
 *
 * stream: the BMP must begin at the stream's position 0 and the stream must
 * stand there: the headers and palette are read from the current position,
 * and the pixel rows are sought at bfOffBits from position 0. The caller keeps
 * the stream; it is not deleted.
 * image: the image to fill, as described above.
 *
 * Position: after a successful load the stream stands after the image trailer
 * when one directly follows the last pixel row, else at the end of the last
 * pixel row (padding included); after a failure, wherever the failing step
 * left it. */
XIMG_BMP_API int32_t ximg_bmpLoadStream8(xstd_stream stream, ximg_image8* image);

/* ximg_bmpLoad8: loads from an open stdio FILE, through a stream attached to
 * it for the call.
 *
 * file: an open, readable and seekable FILE (from a pipe the load fails at
 * its first seek, with BMP_E_POSITION or XSTD_E_SEEK); kept by the caller and
 * never closed. The BMP is read from the FILE's current position, which
 * counts as position 0, so a BMP embedded in a larger file loads when the
 * FILE stands at its first byte.
 *
 * Position: as ximg_bmpLoadStream8 leaves the stream: on success after the
 * trailer or at the end of the pixel rows, after a failure wherever the
 * failing step left it. */
XIMG_BMP_API int32_t ximg_bmpLoad8(FILE* file, ximg_image8* image);

/* ximg_bmpLoadFromMemory8: loads from a BMP held in memory.
 *
 * data: the first byte of the BMP; only read, never beyond size bytes, and
 * kept by the caller; a null pointer is refused whatever the size. size: the
 * block's length in bytes; a negative size gives XSTD_E_INVALIDARG. The block
 * reads as a FILE of its bytes would: a bfOffBits beyond it, or pixel rows
 * that end past it, give BMP_E_READ, and every result, size and pixel is the
 * one the other grey entry points give for the same bytes. */
XIMG_BMP_API int32_t ximg_bmpLoadFromMemory8(const void* data, int32_t size, ximg_image8* image);

/* ximg_bmpLoadFilename8: loads the BMP file at a path. The whole file is read
 * into memory and closed first, then decoded as by ximg_bmpLoadFromMemory8.
 *
 * path: a null-terminated wide path. Failures of reading the file are passed
 * on: XSYS_E_NOTFOUND, XSYS_E_ACCESSDENIED, XSYS_E_NAMEINVALID (a path with
 * no native form), XSYS_E_ISDIRECTORY, XSYS_E_FILETOOLARGE (more than
 * INT32_MAX bytes),
 * XSYS_E_READFAULT, XSYS_E_OUTOFMEMORY; the image is then untouched. */
XIMG_BMP_API int32_t ximg_bmpLoadFilename8(const wchar_t* path, ximg_image8* image);

/* ---- colour loading ---- */

/* ximg_bmpLoad3Plane8: loads an uncompressed BMP from an open stdio FILE into
 * a three-plane image: red into plane 0, green into plane 1, blue into plane
 * 2. 24-bit pixels are split into their bytes; 1-, 4- and 8-bit pixels take
 * the red, green and blue of their palette entry, and indices at or above a
 * non-zero biClrUsed give 0 in all three planes. The palette is read after
 * the whole info header, whatever its length; the rows are found through
 * bfOffBits. Rows are read in pieces of whole rows of up to 64 KiB, or one
 * at a time when more than 3 bytes of each stored row do not reach the image.
 *
 * file: an open, readable and seekable FILE, standing at the start of the
 * BMP, which must begin at the start of the file: the headers are read from
 * the current position and the rows sought at bfOffBits from the file's
 * start. Kept by the caller and never closed.
 * image: the three planes to fill. Without storage, all three planes are given
 * biWidth x |biHeight| pixels, which stay when a later step fails. With
 * storage, the planes must share one size (else BMP_E_SIZE before anything
 * changes); each receives the overlap with the picture at its top-left
 * corner, as the grey loaders do, and keeps its other pixels.
 *
 * Results: 0 (or the non-negative status of the buffer's allocation when no
 * row is loaded); BMP_E_FORMAT, BMP_E_READ, BMP_E_COMPRESSION as the probe
 * gives them for the headers, and BMP_E_FORMAT for biSize below 40;
 * BMP_E_READ for a short palette entry, and at the first pixel row that the
 * file does not hold whole: the rows before it are loaded, that row and the
 * rows after it keep what the planes held (zeros for new storage, the
 * caller's pixels otherwise);
 * BMP_E_DEPTH for a bit count other than 1, 4, 8 and 24, after storage was
 * given; BMP_E_SIZE as under Sizes above, or for planes of differing sizes;
 * BMP_E_POSITION when a seek fails (a bfOffBits of 2^31 or more, a pipe) or
 * the position after the rows cannot be saved or restored; the image
 * library's and the allocator's codes when storage or the row buffer cannot
 * be had.
 *
 * Position: after a successful load, after the image trailer when one
 * directly follows the last pixel row, else at the end of the last pixel row
 * (padding included); after a failure, wherever the failing step left it. */
XIMG_BMP_API int32_t ximg_bmpLoad3Plane8(FILE* file, ximg_image3Plane8* image);

/* ximg_bmpLoadFilename3Plane8: opens the path "rb", loads it as
 * ximg_bmpLoad3Plane8 does and closes the file on every way out.
 *
 * Results: those of ximg_bmpLoad3Plane8, or the open's failure code
 * (XSYS_E_NOTFOUND, XSYS_E_ACCESSDENIED, XSYS_E_NAMEINVALID, XSYS_E_ISDIRECTORY,
 * ...), in which
 * case the image is untouched. */
XIMG_BMP_API int32_t ximg_bmpLoadFilename3Plane8(const wchar_t* path, ximg_image3Plane8* image);

/* ---- grey writing ----
 *
 * The grey writers store an 8-bit image as an 8-bit, bottom-up BMP: 14-byte
 * file header, 40-byte info header, a 256-entry grey palette (entry i is
 * i, i, i, 0, so a pixel's value is its grey level), the rows from the bottom
 * row up, each padded with zero bytes to a multiple of 4 (4 zero bytes for a
 * width of 0), and the image trailer with bits word 8: stride(width) x height
 * + 1098 bytes in all, which bfSize holds. The image is only read.
 *
 * Refused before any byte is written: an image without storage
 * (XIMG_E_NOTBOUND), and BMP_E_SIZE for a negative width or height or a file
 * size that leaves int32. */

/* ximg_bmpStore8: writes the BMP to an open stdio FILE from its current
 * position.
 *
 * file: open for writing; kept by the caller, neither flushed nor closed here.
 * stdio may hold the last bytes in its buffer and fail to write them only at
 * fflush or fclose: the caller must check the result of both.
 *
 * Results: 0, the refusals above, or BMP_E_WRITE when a write stores fewer
 * bytes than asked: within the file header, the info header or the trailer
 * once the whole group has been attempted, at once for a palette entry, a
 * row or its padding. Nothing is written after a short write, and what was
 * written stays.
 *
 * Position: after the trailer on success; after the last byte written on
 * BMP_E_WRITE; unmoved after a refusal. */
XIMG_BMP_API int32_t ximg_bmpStore8(FILE* file, const ximg_image8* image);

/* ximg_bmpStoreFilename8: checks the image, then creates or empties the file
 * at the path ("wb"), writes the BMP as ximg_bmpStore8 does and closes the
 * file on every way out. A refused image leaves an existing file untouched
 * and creates none; after BMP_E_WRITE the bytes written stay. The file is
 * flushed before it is closed: bytes the system refuses then (a full disk,
 * a file-size limit) give BMP_E_WRITE too.
 *
 * Results: those of ximg_bmpStore8, or the open's failure code
 * (XSYS_E_NOTFOUND for a missing directory, XSYS_E_ACCESSDENIED,
 * XSYS_E_NAMEINVALID, ...). */
XIMG_BMP_API int32_t ximg_bmpStoreFilename8(const wchar_t* path, const ximg_image8* image);

/* ximg_bmpStoreToMemory8: writes the same bytes as ximg_bmpStore8 into a
 * block, from its first byte on.
 *
 * block: writable and at least ximg_bmpGetStorageSize(width, height, 8, ...)
 * bytes long; the writer is not told its size and writes exactly that many
 * bytes. Kept by the caller.
 *
 * Results: 0, or the refusals above, which leave the block unwritten. */
XIMG_BMP_API int32_t ximg_bmpStoreToMemory8(void* block, const ximg_image8* image);

/* ---- colour writing ----
 *
 * The colour writers store a three-plane image as a 24-bit, bottom-up BMP:
 * each pixel as the bytes of plane 2, plane 1 and plane 0 (blue, green, red),
 * each row padded with zero bytes to a multiple of 4, then the image trailer
 * carrying plane 0's user words. The FILE form (ximg_bmpStore3Plane8 and the
 * path form) carries the 256-entry grey palette before the rows, so bfOffBits
 * is 1078, the trailer's bits word 8 and the length stride(3 x width) x height
 * + 1098; the memory form has no palette, bfOffBits 54, bits word 24 and
 * stride(3 x width) x height + 74 bytes. bfSize holds the length. The image is
 * only read.
 *
 * Refused before any byte is written: a plane without storage
 * (XIMG_E_NOTBOUND), and BMP_E_SIZE for planes that differ in width or
 * height, a negative width or height, or a file size that leaves int32. */

/* ximg_bmpStore3Plane8: writes the FILE form to an open stdio FILE from its
 * current position.
 *
 * file: open for writing; kept by the caller, neither flushed nor closed here;
 * the caller must check the result of its own fflush and fclose, as for
 * ximg_bmpStore8.
 *
 * Results: 0, the refusals above, or BMP_E_WRITE when a write stores fewer
 * bytes than asked (header and trailer groups once the whole group has been
 * attempted, palette entries, pixels and padding at once). Nothing is
 * written after a short write, and what was written stays.
 *
 * Position: after the trailer on success; after the last byte written on
 * BMP_E_WRITE; unmoved after a refusal. */
XIMG_BMP_API int32_t ximg_bmpStore3Plane8(FILE* file, const ximg_image3Plane8* image);

/* ximg_bmpStoreFilename3Plane8: checks the image, then creates or empties the
 * file at the path ("wb"), writes the FILE form and closes the file on every
 * way out. A refused image leaves an existing file untouched and creates
 * none; after BMP_E_WRITE the bytes written stay. The file is flushed before
 * it is closed: bytes the system refuses then give BMP_E_WRITE too.
 *
 * Results: those of ximg_bmpStore3Plane8, or the open's failure code
 * (XSYS_E_NOTFOUND for a missing directory, XSYS_E_ACCESSDENIED,
 * XSYS_E_NAMEINVALID, ...). */
XIMG_BMP_API int32_t ximg_bmpStoreFilename3Plane8(const wchar_t* path,
                                                  const ximg_image3Plane8* image);

/* ximg_bmpStoreToMemory24: writes the memory form into a block, from its first
 * byte on.
 *
 * block: writable and at least ximg_bmpGetStorageSize(width, height, 24, ...)
 * bytes long; the writer is not told its size and writes exactly that many
 * bytes. Kept by the caller.
 *
 * Results: 0, or the refusals above, which leave the block unwritten. */
XIMG_BMP_API int32_t ximg_bmpStoreToMemory24(void* block, const ximg_image3Plane8* image);

#ifdef __cplusplus
}
#endif

#endif
