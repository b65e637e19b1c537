#include "grey_convert.h"

#include <cstddef>

#include "simd_bgr.h"

namespace {

static_assert([] {
    for (uint32_t sum = 0; sum <= 765; ++sum)
        if (greyMean(sum) != sum / 3) return false;
    return true;
}());

// Whole source bytes go through a fixed count of look-ups, so the loops carry
// no per-pixel branch; the last, partial byte is handled after them.
void convertRow1(const uint8_t* source, uint8_t* destination, int32_t width,
                 const GreyTable& table) {
    const int32_t wholeBytes = width / 8;
    for (int32_t i = 0; i < wholeBytes; ++i) {
        const uint32_t bits = source[i];
        uint8_t* out = destination + ptrdiff_t{8} * i;
        for (uint32_t k = 0; k < 8; ++k) out[k] = table[(bits >> (7 - k)) & 1u];
    }
    const int32_t tail = width % 8;
    if (tail == 0) return;
    const uint32_t bits = source[wholeBytes];
    uint8_t* out = destination + ptrdiff_t{8} * wholeBytes;
    for (int32_t k = 0; k < tail; ++k) out[k] = table[(bits >> (7 - k)) & 1u];
}

void convertRow4(const uint8_t* source, uint8_t* destination, int32_t width,
                 const GreyTable& table) {
    const int32_t wholeBytes = width / 2;
    for (int32_t i = 0; i < wholeBytes; ++i) {
        const uint32_t nibbles = source[i];
        destination[ptrdiff_t{2} * i] = table[nibbles >> 4];
        destination[ptrdiff_t{2} * i + 1] = table[nibbles & 0x0Fu];
    }
    if (width % 2 != 0)
        destination[ptrdiff_t{2} * wholeBytes] = table[uint32_t{source[wholeBytes]} >> 4];
}

void convertRow8(const uint8_t* source, uint8_t* destination, int32_t width,
                 const GreyTable& table) {
    for (int32_t i = 0; i < width; ++i) destination[i] = table[source[i]];
}

void convertRow24(const uint8_t* source, uint8_t* destination, int32_t width, const GreyTable&) {
    bgrKernels().greyFromBgr(source, destination, static_cast<size_t>(width));
}

}  // namespace

GreyRowConverter greyRowConverter(uint32_t bitCount) {
    switch (bitCount) {
        case 1: return convertRow1;
        case 4: return convertRow4;
        case 8: return convertRow8;
        case 24: return convertRow24;
        default: return nullptr;
    }
}
