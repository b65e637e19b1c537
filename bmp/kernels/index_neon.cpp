// SPDX-License-Identifier: MIT
// The index kernels in Advanced SIMD. A 1- or 4-bit index picks one of the
// table's first 16 values, which one table look-up (TBL) finds for a whole
// vector of indices; an 8-bit index goes through the whole table as four
// 64-byte look-ups.
#include <arm_neon.h>

#include "kernel_forms.h"

namespace {

// 16 bytes of `packed` each repeated 8 times, pair by pair: byte `2k` fills
// lanes 0-7 and byte `2k + 1` lanes 8-15 of result k.
uint8x16_t repeatPair(uint8x16_t bytes, unsigned pair) {
    const uint8x16_t lanes = vcombine_u8(vdup_n_u8(static_cast<uint8_t>(2 * pair)),
                                         vdup_n_u8(static_cast<uint8_t>(2 * pair + 1)));
    return vqtbl1q_u8(bytes, lanes);
}

// 64 pixels a step: each bit selects table[1] where set, table[0] where clear.
void unpack1Neon(const uint8_t* packed, size_t pixels, const IndexTable& table, uint8_t* out) {
    const uint8x16_t zero = vdupq_n_u8(table[0]);
    const uint8x16_t one = vdupq_n_u8(table[1]);
    const uint8x16_t bit = vreinterpretq_u8_u64(vdupq_n_u64(0x0102040810204080));
    size_t i = 0;
    for (; i + 64 <= pixels; i += 64) {
        const uint8x8_t eight = vld1_u8(packed + i / 8);
        const uint8x16_t bytes = vcombine_u8(eight, eight);
        for (unsigned pair = 0; pair < 4; ++pair) {
            const uint8x16_t set = vtstq_u8(repeatPair(bytes, pair), bit);
            vst1q_u8(out + i + 16 * pair, vbslq_u8(set, one, zero));
        }
    }
    indexPortableKernels.unpack1(packed + i / 8, pixels - i, table, out + i);
}

// 32 pixels a step: the high and low nibbles are looked up apart and
// interleaved by the paired store (ST2).
void unpack4Neon(const uint8_t* packed, size_t pixels, const IndexTable& table, uint8_t* out) {
    const uint8x16_t values = vld1q_u8(table.data());
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32) {
        const uint8x16_t bytes = vld1q_u8(packed + i / 2);
        const uint8x16x2_t pixelPairs{{vqtbl1q_u8(values, vshrq_n_u8(bytes, 4)),
                                       vqtbl1q_u8(values, vandq_u8(bytes, vdupq_n_u8(0x0F)))}};
        vst2q_u8(out + i, pixelPairs);
    }
    indexPortableKernels.unpack4(packed + i / 2, pixels - i, table, out + i);
}

// 16 pixels a step. A look-up gives 0 for an index past its 64 bytes and the
// extending form (TBX) keeps what the lane held, so each quarter of the table
// fills exactly the lanes whose index, less the quarter's start, falls in it.
void lookUp8Neon(const uint8_t* packed, size_t pixels, const IndexTable& table, uint8_t* out) {
    const uint8x16x4_t quarters[4] = {vld1q_u8_x4(table.data()), vld1q_u8_x4(table.data() + 64),
                                      vld1q_u8_x4(table.data() + 128),
                                      vld1q_u8_x4(table.data() + 192)};
    const uint8x16_t step = vdupq_n_u8(64);
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        uint8x16_t indices = vld1q_u8(packed + i);
        uint8x16_t values = vqtbl4q_u8(quarters[0], indices);
        for (size_t quarter = 1; quarter < 4; ++quarter) {
            indices = vsubq_u8(indices, step);
            values = vqtbx4q_u8(values, quarters[quarter], indices);
        }
        vst1q_u8(out + i, values);
    }
    indexPortableKernels.lookUp8(packed + i, pixels - i, table, out + i);
}

}  // namespace

const IndexKernels indexNeonKernels{unpack1Neon, unpack4Neon, lookUp8Neon};
