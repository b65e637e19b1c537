// SPDX-License-Identifier: MIT
// Internal: the decoded-header stage both loaders share. Each loader reads the
// 54 header bytes its own way, hands their fields here and works on from the
// record only with values checked once, in file order:
//   bmpCheckInfoCoding   biCompression, then biPlanes (the probe's checks too)
//   bmpDecodeHeaders     biSize, biWidth, biHeight
//   (the loader reads the palette)
//   bmpDecodeRowGeometry row bytes and stride; a bit count without a row
//                        rule is postponed, not refused
#ifndef BMP_HEADER_DECODE_H
#define BMP_HEADER_DECODE_H

#include <cstdint>
#include <span>

#include "bmp_format.h"

// The header as the loaders use it, every value known good once its step passed.
struct BmpHeaderRecord {
    uint32_t pixelOffset = 0;  // bfOffBits, from the start of the file
    uint32_t infoSize = 0;     // biSize, at least 40
    int32_t width = 0;         // biWidth, not negative
    int32_t rows = 0;          // stored rows, |biHeight|
    bool topDown = false;      // biHeight < 0: the first stored row is the top one
    uint32_t bitCount = 0;     // biBitCount, judged by bmpDecodeRowGeometry
    uint32_t coloursUsed = 0;  // biClrUsed: 0 means 2^bitCount entries stored
    int32_t rowBytes = 0;      // pixel bytes of a stored row
    int32_t stride = 0;        // length of every stored row
    // BMP_E_DEPTH for a bit count without a row rule: the loaders report it
    // only once they have sought the pixel rows.
    int32_t depthStatus = 0;
};

// The fields of the 14-byte file header and the 40-byte info header from
// their bytes in file order.
BmpFileHeader bmpParseFileHeader(std::span<const uint8_t, kBmpFileHeaderBytes> bytes);
BmpInfoHeader bmpParseInfoHeader(std::span<const uint8_t, kBmpInfoHeaderBytes> bytes);

// BMP_E_COMPRESSION when biCompression is not 0, else BMP_E_FORMAT when
// biPlanes is not 1: compression wins over the plane count.
int32_t bmpCheckInfoCoding(const BmpInfoHeader& info);

// Fills the record from headers that passed bmpCheckInfoCoding: BMP_E_FORMAT
// for a biSize below 40, then BMP_E_SIZE for a negative biWidth (the loops
// count pixels) or a biHeight of INT32_MIN (its row count has no int32 value).
int32_t bmpDecodeHeaders(const BmpFileHeader& file, const BmpInfoHeader& info,
                         BmpHeaderRecord* record);

// Row bytes and stride from biBitCount and biWidth, each of which must fit
// int32 (BMP_E_SIZE), checked before any storage or buffer is sized from
// them. The stored rows together may pass 2^31 bytes: every product of rows
// and stride is formed in 64 bits. A bit count without a row rule only sets
// depthStatus.
int32_t bmpDecodeRowGeometry(BmpHeaderRecord* record);

#endif
