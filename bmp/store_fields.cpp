// SPDX-License-Identifier: MIT
#include "store_fields.h"

#include <cstddef>

#include "bmp_format.h"
#include "ximg_bmp.h"
#include "xsys.h"

namespace {

// Describes the BMP headers and trailer as lists of values with widths, then emits a list to a
// FILE or into memory. Both routes take their bytes from the same encoder, so a list gives the
// same bytes either way. The memory route hands back the advanced position for the next call and
// checks no bound, so the block must have room for everything.
std::array<uint8_t, 4> fieldBytes(const BmpStoreField& field) {
    std::array<uint8_t, 4> bytes{};
    // A bit count of 24 in width 2 becomes 18 00 in hex, and the two spare bytes stay 0.
    if (field.width == 2)
        bmpWriteU16le(bytes.data(), static_cast<uint16_t>(field.value));
    else
        bmpWriteU32le(bytes.data(), field.value);
    return bytes;
}

}  // namespace

std::array<BmpStoreField, 4> bmpFileHeaderFields(int32_t fileSize, int32_t pixelOffset) {
    return {{{kBmpSignature, 2},
             {static_cast<uint32_t>(fileSize), 4},
             {0, 4},  // bfReserved1 and bfReserved2
             {static_cast<uint32_t>(pixelOffset), 4}}};
}

std::array<BmpStoreField, 11> bmpInfoHeaderFields(const BmpStoreGeometry& geometry,
                                                  uint16_t bitCount) {
    // List order is file order: 3 x 4 + 2 x 2 + 6 x 4 = 40 bytes.
    return {{{static_cast<uint32_t>(kBmpInfoHeaderBytes), 4},
             {static_cast<uint32_t>(geometry.width), 4},
             {static_cast<uint32_t>(geometry.height), 4},
             {1, 2},  // biPlanes
             {bitCount, 2},
             {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}}};  // biCompression .. biClrImportant
}

std::array<BmpStoreField, 5> bmpTrailerFields(uint32_t bitsWord, const ximg_image8& image) {
    return {{{BMP_TRAILER_TAG, 4}, {0, 4}, {bitsWord, 4}, {image.userWord0, 4},
             {image.userWord1, 4}}};
}

int32_t bmpWriteFieldGroup(std::FILE* file, std::span<const BmpStoreField> fields) {
    int64_t expected = 0;
    int64_t written = 0;
    for (const BmpStoreField& field : fields) {
        const std::array<uint8_t, 4> bytes = fieldBytes(field);
        written += static_cast<int32_t>(
            std::fwrite(bytes.data(), 1, static_cast<size_t>(field.width), file));
        expected += field.width;
    }
    // No fwrite returns more than it was asked for, so a later field can't hide an earlier
    // shortfall.
    return written == expected ? 0 : BMP_E_WRITE;
}

uint8_t* bmpCopyRun(uint8_t* out, const uint8_t* data, int32_t count) {
    if (count == 0) return out;
    xsys_memory_copy(count, data, out);
    return out + count;
}

uint8_t* bmpCopyFields(uint8_t* out, std::span<const BmpStoreField> fields) {
    for (const BmpStoreField& field : fields) {
        const std::array<uint8_t, 4> bytes = fieldBytes(field);
        out = bmpCopyRun(out, bytes.data(), field.width);
    }
    return out;
}

const uint8_t* bmpWindowRow(const ximg_window& window, int32_t row) {
    // Widened before multiplying, so a large row times stride doesn't overflow 32 bits. With
    // stride -16, row 2 starts 32 bytes before data.
    return window.data + static_cast<std::ptrdiff_t>(int64_t{row} * window.stride);
}
