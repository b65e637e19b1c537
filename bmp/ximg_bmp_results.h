// SPDX-License-Identifier: MIT
/* ximg_bmp_results: a name and a one-line message for every result code that
 * the codec's functions return, its own BMP_E_* codes and the XSYS_E_*,
 * XSTD_E_* and XIMG_E_* codes of the platform libraries that it passes on.
 * Header-only (static inline), so the codec's interface stays as it is.
 *
 *   int32_t rc = ximg_bmpLoadFilename8(path, &image);
 *   if (rc < 0)
 *       fprintf(stderr, "%s (%s)\n", ximg_bmpResultMessage(rc), ximg_bmpResultName(rc));
 *
 * Compiles as C99 and as C++, without warnings under -Wold-style-cast and
 * -Wzero-as-null-pointer-constant. */
#ifndef XIMG_BMP_RESULTS_H
#define XIMG_BMP_RESULTS_H

#include <stddef.h>
#include <stdint.h>

#include "ximg.h"
#include "ximg_bmp.h"
#include "xstd.h"
#include "xsys.h"

#if defined(__cplusplus)
#  define XIMG_BMP_NO_TEXT_ nullptr
#else
#  define XIMG_BMP_NO_TEXT_ NULL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Records keep the default packing whatever the caller's (/Zp, -fpack-struct). */
#pragma pack(push, 8)
typedef struct ximg_bmpResultText_ {
    int32_t code;
    const char* name;
    const char* message;
} ximg_bmpResultText_;
#pragma pack(pop)

/* The one table of codes: a new code of the codec or of a platform library
 * gets its line here. Where libraries share a value, the line names the first
 * library's code and the comment the others. */
static inline const ximg_bmpResultText_* ximg_bmpResultFind_(int32_t code) {
    static const ximg_bmpResultText_ table[] = {
        {BMP_E_WRITE, "BMP_E_WRITE", "a write stored fewer bytes than asked"},
        {BMP_E_FORMAT, "BMP_E_FORMAT", "not a BMP file, or its plane count or header length is wrong"},
        {BMP_E_POSITION, "BMP_E_POSITION", "the file position could not be read, set or moved"},
        {BMP_E_READ, "BMP_E_READ", "a read failed or the file ends early"},
        {BMP_E_DEPTH, "BMP_E_DEPTH", "bits per pixel not supported by this operation"},
        {BMP_E_COMPRESSION, "BMP_E_COMPRESSION", "compressed BMP (run-length or bit fields) not supported"},
        {BMP_E_SIZE, "BMP_E_SIZE", "width, height or byte count negative or too large"},
        /* also XSTD_E_TEXTMODE */
        {BMP_E_TEXTMODE, "BMP_E_TEXTMODE", "the FILE is open in text mode; open it in binary mode"},
        {XSYS_E_OUTOFMEMORY, "XSYS_E_OUTOFMEMORY", "out of memory"},
        /* also XSTD_E_INVALIDARG and XIMG_E_INVALIDARG */
        {XSYS_E_INVALIDARG, "XSYS_E_INVALIDARG", "invalid argument"},
        {XSYS_E_NOTFOUND, "XSYS_E_NOTFOUND", "no such file or directory"},
        {XSYS_E_ACCESSDENIED, "XSYS_E_ACCESSDENIED", "permission denied"},
        /* also XSTD_E_READ */
        {XSYS_E_READFAULT, "XSYS_E_READFAULT", "read error"},
        {XSYS_E_WRITEFAULT, "XSYS_E_WRITEFAULT", "write error"},
        /* also XSTD_E_SEEK */
        {XSYS_E_SEEK, "XSYS_E_SEEK", "cannot seek, or position out of range"},
        {XSYS_E_FILETOOLARGE, "XSYS_E_FILETOOLARGE", "file too large"},
        {XSYS_E_ISDIRECTORY, "XSYS_E_ISDIRECTORY", "the path names a directory, not a file"},
        {XSYS_E_EXISTS, "XSYS_E_EXISTS", "file exists"},
        {XSYS_E_NAMEINVALID, "XSYS_E_NAMEINVALID", "path has no native form"},
        {XSYS_E_FAIL, "XSYS_E_FAIL", "operating system call failed"},
        {XSYS_E_INJECTED, "XSYS_E_INJECTED", "failure injected by the test fault switch"},
        {XSTD_E_POSITION, "XSTD_E_POSITION", "stream position not available"},
        {XIMG_E_NOTBOUND, "XIMG_E_NOTBOUND", "the image has no storage"},
        {XIMG_E_TOOLARGE, "XIMG_E_TOOLARGE", "image storage too large"},
    };
    size_t i;
    for (i = 0; i < sizeof table / sizeof table[0]; ++i) {
        if (table[i].code == code) return &table[i];
    }
    return XIMG_BMP_NO_TEXT_;
}

/* The code's name ("BMP_E_READ", ...); "OK" for zero or any positive
 * (success) value, "unknown" for a failure code that no library defines. */
static inline const char* ximg_bmpResultName(int32_t code) {
    const ximg_bmpResultText_* found = ximg_bmpResultFind_(code);
    if (found) return found->name;
    return code >= 0 ? "OK" : "unknown";
}

/* One line, lower case, no final stop: what went wrong ("a read failed or the
 * file ends early"); "success" for zero or any positive value. */
static inline const char* ximg_bmpResultMessage(int32_t code) {
    const ximg_bmpResultText_* found = ximg_bmpResultFind_(code);
    if (found) return found->message;
    return code >= 0 ? "success" : "unknown result code";
}

#ifdef __cplusplus
}
#endif

#endif
