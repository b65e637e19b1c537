// SPDX-License-Identifier: MIT
#include "grey_convert.h"

#include <cstddef>
#include <cstring>

#include "kernels/bgr_kernels.h"

namespace {

// A negative width would wrap to a huge count here, so callers must rule it out first.
size_t pixelCount(int32_t width) { return static_cast<size_t>(width); }

void convertIndices1(const uint8_t* source, uint8_t* destination, int32_t width,
                     const BmpGreyTable& table) {
    bmpUnpackIndices(1, source, pixelCount(width), table, destination);
}

void convertIndices4(const uint8_t* source, uint8_t* destination, int32_t width,
                     const BmpGreyTable& table) {
    bmpUnpackIndices(4, source, pixelCount(width), table, destination);
}

void convertIndices8(const uint8_t* source, uint8_t* destination, int32_t width,
                     const BmpGreyTable& table) {
    bmpLookUpIndices8(source, pixelCount(width), table, destination);
}

// Right only for an identity table, where index 7 already means grey 7; the table parameter is
// there to fit the shared pointer type.
void copyGreyRow(const uint8_t* source, uint8_t* destination, int32_t width, const BmpGreyTable&) {
    std::memcpy(destination, source, pixelCount(width));
}

void convertRow24(const uint8_t* source, uint8_t* destination, int32_t width, const BmpGreyTable&) {
    bgrKernels().greyFromBgr(source, destination, pixelCount(width));
}

}  // namespace

// Called once per image, before the row loop, so the table is tested once and not for each row.
BmpGreyRowConverter greyRowConverter(uint32_t bitCount, const BmpGreyTable& table) {
    switch (bitCount) {
        case 1: return convertIndices1;
        case 4: return convertIndices4;
        // A palette storing 200 entries leaves 200 to 255 at 0, so it takes the lookup.
        case 8: return bmpIsIdentityTable(table) ? copyGreyRow : convertIndices8;
        case 24: return convertRow24;
        // convertRows calls the result untested, so other bit counts must be refused before it.
        default: return nullptr;
    }
}
