// SPDX-License-Identifier: MIT
/* xstd: standard services — rectangles, byte vectors and byte streams. How to
 * make the stream ximg_bmpLoadStream8 takes: docs/api.md, "Streams". */
#ifndef XSTD_H
#define XSTD_H

#include <stdint.h>
#include <stdio.h>

/* Exported functions: dllexport while the DLL is built, dllimport for its
 * users, nothing for the static libraries (XIMG_BMP_STATIC, set by the
 * static CMake targets and pkg-config files). XSTD_CALL fixes the calling
 * convention whatever a Windows caller's default (/Gz, /Gv). */
#if defined(XIMG_BMP_STATIC)
#  define XSTD_API
#elif defined(_WIN32)
#  if defined(XSTD_BUILD)
#    define XSTD_API __declspec(dllexport)
#  else
#    define XSTD_API __declspec(dllimport)
#  endif
#else
#  define XSTD_API __attribute__((visibility("default")))
#endif
#if defined(_WIN32)
#  define XSTD_CALL __cdecl
#else
#  define XSTD_CALL
#endif
/* Typed constants, without an old-style cast in C++. */
#if defined(__cplusplus)
#  define XSTD_CONSTANT_(type, value) static_cast<type>(value)
#else
#  define XSTD_CONSTANT_(type, value) ((type)(value))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Stream failure codes (besides the XSYS_E_* codes, which pass through). */
/* same value as XSYS_E_INVALIDARG */
#define XSTD_E_INVALIDARG   XSTD_CONSTANT_(int32_t, 0x80070057)
/* underlying read failed */
#define XSTD_E_READ         XSTD_CONSTANT_(int32_t, 0x8007001E)
/* position out of range or seek failed */
#define XSTD_E_SEEK         XSTD_CONSTANT_(int32_t, 0x80070019)
/* position not available (e.g. a pipe) */
#define XSTD_E_POSITION     XSTD_CONSTANT_(int32_t, 0x80070083)
/* a FILE in a Windows text mode; same value as BMP_E_TEXTMODE */
#define XSTD_E_TEXTMODE     XSTD_CONSTANT_(int32_t, 0x80000629)

/* ---- rectangle ---- */
/* Records keep the default packing whatever the caller's (/Zp, -fpack-struct). */
#pragma pack(push, 8)
typedef struct xstd_rect32 {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} xstd_rect32;
#pragma pack(pop)

/* Fails with XSTD_E_INVALIDARG for a null rectangle or a negative width or height. */
XSTD_API int32_t XSTD_CALL xstd_rect32_init(xstd_rect32* rect, int32_t x, int32_t y, int32_t width,
                                            int32_t height);

/* ---- byte vector, held by value ---- */
#pragma pack(push, 8)
typedef struct xstd_vector8 {
    uint8_t* data;    /* from xsys_memory_alloc_internal, or null */
    int64_t size;
    int64_t capacity;
} xstd_vector8;
#pragma pack(pop)

/* flags must be 0. */
XSTD_API int32_t XSTD_CALL xstd_vector8_construct(xstd_vector8* vector, int32_t flags);
/* Frees the storage and leaves an empty vector; usable as a release function. */
XSTD_API void XSTD_CALL xstd_vector8_destruct(void* vector);
/* Size as signed 32-bit; a vector larger than INT32_MAX fails with XSTD_E_INVALIDARG. */
XSTD_API int32_t XSTD_CALL xstd_vector8_getBeginSize(const xstd_vector8* vector, uint8_t** begin,
                                                     int32_t* size);

/* ---- stream ---- */
typedef struct xstd_streamImpl* xstd_stream;

enum {
    XSTD_STREAM_READ = 9,      /* the only mode: read, binary */
    XSTD_SEEK_SET = 0,
    XSTD_SEEK_CUR = 2
};

/* Stream over a FILE the caller keeps. Position 0 is where the FILE stood when
 * attached, so data embedded in a larger file reads as if it began there. A
 * FILE that translates its bytes (Windows text and Unicode modes) is refused
 * with XSTD_E_TEXTMODE, its mode left as it was. The stream counts its own
 * position as it reads and moves, so while it is attached the FILE moves only
 * through it. */
XSTD_API int32_t XSTD_CALL xstd_stream_newAttachFileUnowned(xstd_stream* stream, int32_t mode,
                                                             FILE* file);
/* Stream over size bytes that the caller keeps; a negative size is refused. */
XSTD_API int32_t XSTD_CALL xstd_stream_newAttachMemoryFixedBuffer(xstd_stream* stream, int32_t mode,
                                                                  const void* data, int64_t size);
/* Reads up to count bytes. A short read at the end is not a failure: *bytesRead
 * tells; it sets the stream's error state, which xstd_stream_clearError clears. */
XSTD_API int32_t XSTD_CALL xstd_stream_readBytes(xstd_stream stream, int64_t count,
                                                 void* destination, int64_t* bytesRead);
/* origin XSTD_SEEK_SET or XSTD_SEEK_CUR. Positions before 0 are refused. A
 * position past the end is accepted by both kinds of stream, as stdio accepts
 * it: reads there deliver no byte and set the error state, the end query
 * reports the end, and tell reports the position. */
XSTD_API int32_t XSTD_CALL xstd_stream_seek(xstd_stream stream, int64_t offset, int32_t origin);
XSTD_API int32_t XSTD_CALL xstd_stream_tell(xstd_stream stream, int64_t* position);
/* *atEnd is non-zero exactly when no byte remains to be read. */
XSTD_API int32_t XSTD_CALL xstd_stream_isEOF(xstd_stream stream, int32_t* atEnd);
XSTD_API int32_t XSTD_CALL xstd_stream_clearError(xstd_stream stream);
/* Deletes the stream (not the FILE or buffer it reads); null is ignored.
 * Usable as a release function. */
XSTD_API void XSTD_CALL xstd_stream_delete(void* stream);

#ifdef __cplusplus
}
#endif

#endif
