// SPDX-License-Identifier: MIT
// The 24-bit kernels in Advanced SIMD, 16 pixels a step: the structure loads
// and stores (LD3, ST3) split packed pixels into channels and join them back.
#include <arm_neon.h>

#include "grey_mean.h"
#include "kernel_table.h"

namespace {

// The grey multiplier halved: a doubling multiply that keeps the high half
// gives (sum x 2 x 10923) >> 16, the portable (sum x 21846) >> 16. Sums stay
// below 766, so the product never saturates.
constexpr auto kHalfThird = static_cast<int16_t>(kGreyThirdMultiplier / 2);
static_assert(kGreyThirdMultiplier % 2 == 0 && kGreyThirdMultiplier / 2 <= 0x7FFF);

int16x8_t thirdOf(uint16x8_t sums) {
    return vqdmulhq_n_s16(vreinterpretq_s16_u16(sums), kHalfThird);
}

void greyFromBgrNeon(const uint8_t* bgr, uint8_t* grey, size_t pixels) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const uint8x16x3_t channels = vld3q_u8(bgr + 3 * i);
        const uint16x8_t low = vaddw_u8(
            vaddl_u8(vget_low_u8(channels.val[0]), vget_low_u8(channels.val[1])),
            vget_low_u8(channels.val[2]));
        const uint16x8_t high =
            vaddw_high_u8(vaddl_high_u8(channels.val[0], channels.val[1]), channels.val[2]);
        const uint8x8_t greyLow = vmovn_u16(vreinterpretq_u16_s16(thirdOf(low)));
        vst1q_u8(grey + i, vmovn_high_u16(greyLow, vreinterpretq_u16_s16(thirdOf(high))));
    }
    bgrPortableKernels.greyFromBgr(bgr + 3 * i, grey + i, pixels - i);
}

void splitBgrNeon(const uint8_t* bgr, size_t pixels, uint8_t* red, uint8_t* green,
                  uint8_t* blue) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const uint8x16x3_t channels = vld3q_u8(bgr + 3 * i);
        vst1q_u8(blue + i, channels.val[0]);
        vst1q_u8(green + i, channels.val[1]);
        vst1q_u8(red + i, channels.val[2]);
    }
    bgrPortableKernels.splitBgr(bgr + 3 * i, pixels - i, red + i, green + i, blue + i);
}

void joinBgrNeon(const uint8_t* red, const uint8_t* green, const uint8_t* blue, size_t pixels,
                 uint8_t* bgr) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const uint8x16x3_t channels{{vld1q_u8(blue + i), vld1q_u8(green + i), vld1q_u8(red + i)}};
        vst3q_u8(bgr + 3 * i, channels);
    }
    bgrPortableKernels.joinBgr(red + i, green + i, blue + i, pixels - i, bgr + 3 * i);
}

}  // namespace

const BmpBgrKernels bgrNeonKernels{greyFromBgrNeon, splitBgrNeon, joinBgrNeon};
