// SPDX-License-Identifier: MIT
// The probe: width, height and bits per pixel from the two headers, with the
// FILE left where it stood.
#include <cstdio>

#include "file_mode.h"
#include "header_read.h"
#include "xsys.h"
#include "ximg_bmp.h"

namespace {

// Both headers from the current position: the file header first, the info
// header only when the file header passed.
int32_t readHeaders(std::FILE* file, BmpInfoHeader* info) {
    BmpFileHeader fileHeader{};
    if (int32_t rc = bmpReadFileHeader(&fileHeader, file); rc < 0) return rc;
    return bmpReadInfoHeader(info, file);
}

}  // namespace

extern "C" XIMG_BMP_API int32_t ximg_bmpGetImageSize(FILE* file, int32_t* width,
                                                     int32_t* height, uint32_t* bitsPerPixel) {
    // Outputs that exist read 0 after every refusal, a null FILE's included.
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    if (bitsPerPixel != nullptr) *bitsPerPixel = 0;
    if (!file || !width || !height || !bitsPerPixel) return XSYS_E_INVALIDARG;
    if (const int32_t mode = bmpRefuseTextMode(file); mode < 0) return mode;
    std::fpos_t saved{};
    if (std::fgetpos(file, &saved) != 0) return BMP_E_POSITION;
    const bool hadError = std::ferror(file) != 0;

    BmpInfoHeader info{};
    int32_t result = readHeaders(file, &info);
    if (result >= 0) {
        *width = info.biWidth;
        *height = info.biHeight;
        *bitsPerPixel = info.biBitCount;
    }
    // The caller's position comes back whatever the readers found; a failed
    // restore outranks every other result.
    if (std::fsetpos(file, &saved) != 0) return BMP_E_POSITION;
    // Not every C runtime clears the end-of-file mark in fsetpos. The marks
    // our reads set go; an error mark the caller already had stays.
    if (!hadError) std::clearerr(file);
    return result;
}
