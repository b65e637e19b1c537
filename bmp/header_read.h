// SPDX-License-Identifier: MIT
// Internal: the stdio readers of the two BMP headers, shared by the probe and
// the three-plane loader. One fread per field; no seeking.
#ifndef BMP_HEADER_READ_H
#define BMP_HEADER_READ_H

#include <cstdint>
#include <cstdio>

#include "bmp_format.h"

// 0, BMP_E_FORMAT (signature, tested before the byte count) or BMP_E_READ.
int32_t bmpReadFileHeader(BmpFileHeader* header, std::FILE* file);
// 0, BMP_E_READ, BMP_E_COMPRESSION or BMP_E_FORMAT, in that precedence.
int32_t bmpReadInfoHeader(BmpInfoHeader* header, std::FILE* file);

#endif
