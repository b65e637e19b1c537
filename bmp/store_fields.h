// SPDX-License-Identifier: MIT
// Internal: the header and trailer fields that both writer families emit, and
// the two ways they leave the codec — one fwrite per field with the group
// tested as a whole, or one copy per field into the caller's block.
#ifndef BMP_STORE_FIELDS_H
#define BMP_STORE_FIELDS_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

#include "bmp_format.h"
#include "ximg.h"

// A value stored little-endian in `width` bytes (2 or 4).
struct BmpStoreField {
    uint32_t value;
    int32_t width;
};

// The source of every padding byte.
inline constexpr std::array<uint8_t, 4> kStoreZeros{};

std::array<BmpStoreField, 4> bmpFileHeaderFields(int32_t fileSize, int32_t pixelOffset);
std::array<BmpStoreField, 11> bmpInfoHeaderFields(const BmpStoreGeometry& geometry,
                                                  uint16_t bitCount);
// Tag, 0, the bits word and the image's two user words.
std::array<BmpStoreField, 5> bmpTrailerFields(uint32_t bitsWord, const ximg_image8& image);

// Every field is its own fwrite; BMP_E_WRITE once all are made if any fell short.
int32_t bmpWriteFieldGroup(std::FILE* file, std::span<const BmpStoreField> fields);
// One copy per field; returns the position after the last.
uint8_t* bmpCopyFields(uint8_t* out, std::span<const BmpStoreField> fields);
// One copy of count bytes (none for 0); returns the position after them.
uint8_t* bmpCopyRun(uint8_t* out, const uint8_t* data, int32_t count);

// Row r of an image through its window; the stride is signed.
const uint8_t* bmpWindowRow(const ximg_window& window, int32_t row);

#endif
