// SPDX-License-Identifier: MIT
#include "grey_convert.h"

#include <cstddef>
#include <cstring>

#include "kernels/simd_bgr.h"

namespace {

// A negative width would wrap to a huge count here, so callers must rule it out first.
size_t pixelCount(int32_t width) { return static_cast<size_t>(width); }

void convertIndices1(const uint8_t* source, uint8_t* destination, int32_t width,
                     const GreyTable& table) {
    bmpUnpackIndices(1, source, pixelCount(width), table, destination);
}

// The count is in pixels, not bytes: 5 pixels occupy 3 bytes, the last only half used.
void convertIndices4(const uint8_t* source, uint8_t* destination, int32_t width,
                     const GreyTable& table) {
    bmpUnpackIndices(4, source, pixelCount(width), table, destination);
}

void convertIndices8(const uint8_t* source, uint8_t* destination, int32_t width,
                     const GreyTable& table) {
    bmpLookUpIndices8(source, pixelCount(width), table, destination);
}

// Ignores the table, so it is right only where every index maps to itself.
void copyGreyRow(const uint8_t* source, uint8_t* destination, int32_t width, const GreyTable&) {
    std::memcpy(destination, source, pixelCount(width));
}

void convertRow24(const uint8_t* source, uint8_t* destination, int32_t width, const GreyTable&) {
    bgrKernels().greyFromBgr(source, destination, pixelCount(width));
}

}  // namespace

GreyRowConverter greyRowConverter(uint32_t bitCount, const GreyTable& table) {
    switch (bitCount) {
        case 1: return convertIndices1;
        case 4: return convertIndices4;
        // Tested once per choice, not per row, so rows must be converted with this same table. A
        // palette storing only 200 entries leaves entry 200 at 0, so it takes the lookup.
        case 8: return bmpIsIdentityTable(table) ? copyGreyRow : convertIndices8;
        case 24: return convertRow24;
        default: return nullptr;
    }
}
