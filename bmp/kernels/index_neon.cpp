// SPDX-License-Identifier: MIT
// The index kernels in Advanced SIMD. A 1- or 4-bit index picks one of the
// table's first 16 values, which one table look-up (TBL) finds for a whole
// vector of indices; an 8-bit index goes through the whole table as four
// 64-byte look-ups.
#include <arm_neon.h>

#include "kernel_table.h"

namespace {

// For 16 pixels of 8 packed bytes: the byte that holds each pixel's bit, and
// the bit itself (the first pixel in bit 7).
constexpr uint8_t kByteOfPixel[4][16] = {{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1},
                                         {2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3},
                                         {4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5},
                                         {6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7}};
constexpr uint64_t kBitOfPixel = 0x0102040810204080;

// Each bit selects table[1] where set, table[0] where clear.
struct BitUnpacker {
    uint8x16_t zero;
    uint8x16_t one;
    uint8x16_t bit;

    // 16 pixels from the bytes of `packed` that `byteOfPixel` picks.
    void store(uint8x16_t packed, uint8x16_t byteOfPixel, uint8_t* out) const {
        const uint8x16_t set = vtstq_u8(vqtbl1q_u8(packed, byteOfPixel), bit);
        vst1q_u8(out, vbslq_u8(set, one, zero));
    }
};

// 64 pixels a step.
void unpack1Neon(const uint8_t* packed, size_t pixels, const BmpIndexTable& table, uint8_t* out) {
    const BitUnpacker unpacker{vdupq_n_u8(table[0]), vdupq_n_u8(table[1]),
                               vreinterpretq_u8_u64(vdupq_n_u64(kBitOfPixel))};
    const uint8x16_t pixels0 = vld1q_u8(kByteOfPixel[0]), pixels1 = vld1q_u8(kByteOfPixel[1]),
                     pixels2 = vld1q_u8(kByteOfPixel[2]), pixels3 = vld1q_u8(kByteOfPixel[3]);
    size_t i = 0;
    for (; i + 64 <= pixels; i += 64) {
        const uint8x8_t eight = vld1_u8(packed + i / 8);
        const uint8x16_t bytes = vcombine_u8(eight, eight);
        unpacker.store(bytes, pixels0, out + i);
        unpacker.store(bytes, pixels1, out + i + 16);
        unpacker.store(bytes, pixels2, out + i + 32);
        unpacker.store(bytes, pixels3, out + i + 48);
    }
    indexPortableKernels.unpack1(packed + i / 8, pixels - i, table, out + i);
}

// 32 pixels a step: the high and low nibbles are looked up apart and
// interleaved by the paired store (ST2).
void unpack4Neon(const uint8_t* packed, size_t pixels, const BmpIndexTable& table, uint8_t* out) {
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
// The four quarters take 16 of the 32 vector registers and stay there.
void lookUp8Neon(const uint8_t* packed, size_t pixels, const BmpIndexTable& table, uint8_t* out) {
    const uint8x16x4_t quarter0 = vld1q_u8_x4(table.data());
    const uint8x16x4_t quarter1 = vld1q_u8_x4(table.data() + 64);
    const uint8x16x4_t quarter2 = vld1q_u8_x4(table.data() + 128);
    const uint8x16x4_t quarter3 = vld1q_u8_x4(table.data() + 192);
    const uint8x16_t start1 = vdupq_n_u8(64), start2 = vdupq_n_u8(128), start3 = vdupq_n_u8(192);
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const uint8x16_t indices = vld1q_u8(packed + i);
        uint8x16_t values = vqtbl4q_u8(quarter0, indices);
        values = vqtbx4q_u8(values, quarter1, vsubq_u8(indices, start1));
        values = vqtbx4q_u8(values, quarter2, vsubq_u8(indices, start2));
        values = vqtbx4q_u8(values, quarter3, vsubq_u8(indices, start3));
        vst1q_u8(out + i, values);
    }
    indexPortableKernels.lookUp8(packed + i, pixels - i, table, out + i);
}

}  // namespace

const BmpIndexKernels indexNeonKernels{unpack1Neon, unpack4Neon, lookUp8Neon};
