// SPDX-License-Identifier: MIT
// Internal: the readers of the two BMP headers, shared by the probe and the
// three-plane loader: from a stdio FILE, or from any source that delivers
// bytes as fread does. One read per field; no seeking.
#ifndef BMP_HEADER_READ_H
#define BMP_HEADER_READ_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "bmp_format.h"

// Where header bytes come from: `read` delivers up to `count` bytes of
// `context` into `destination` and returns how many, as fread does.
struct BmpByteSource {
    void* context;
    size_t (*read)(void* context, uint8_t* destination, size_t count);
};

// 0, BMP_E_FORMAT (signature, tested before the byte count) or BMP_E_READ.
int32_t bmpReadFileHeader(BmpFileHeader* header, BmpByteSource source);
int32_t bmpReadFileHeader(BmpFileHeader* header, std::FILE* file);
// 0, BMP_E_READ, BMP_E_COMPRESSION or BMP_E_FORMAT, in that precedence.
int32_t bmpReadInfoHeader(BmpInfoHeader* header, BmpByteSource source);
int32_t bmpReadInfoHeader(BmpInfoHeader* header, std::FILE* file);

#endif
