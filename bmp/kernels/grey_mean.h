// SPDX-License-Identifier: MIT
// Internal: the grey level of a colour, the integer mean of blue, green and red.
#ifndef BMP_GREY_MEAN_H
#define BMP_GREY_MEAN_H

#include <cstdint>

// sum / 3, rounded down, for the sums of three bytes (0 to 765), as a
// multiply and a 16-bit shift that vector code can do on 16-bit lanes;
// 21846 / 65536 exceeds 1/3 by less than 1 / (3 * 766), so the quotient is
// exact over that range.
inline constexpr uint32_t kGreyThirdMultiplier = 21846;

constexpr uint8_t greyMean(uint32_t sum) {
    return static_cast<uint8_t>((sum * kGreyThirdMultiplier) >> 16);
}

static_assert([] {
    for (uint32_t sum = 0; sum <= 765; ++sum)
        if (greyMean(sum) != sum / 3) return false;
    return true;
}());

#endif
