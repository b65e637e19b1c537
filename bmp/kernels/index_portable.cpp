// SPDX-License-Identifier: MIT
// The portable index kernels, and the tails of every vector form.
#include "kernel_table.h"

namespace {

// Whole source bytes go through a fixed count of look-ups, so the loops carry
// no per-pixel branch; the last, partial byte is handled after them.
void unpack1Portable(const uint8_t* __restrict packed, size_t pixels, const BmpIndexTable& table,
                     uint8_t* __restrict out) {
    const size_t wholeBytes = pixels / 8;
    for (size_t i = 0; i < wholeBytes; ++i) {
        const uint32_t bits = packed[i];
        for (uint32_t k = 0; k < 8; ++k) out[8 * i + k] = table[(bits >> (7 - k)) & 1u];
    }
    const size_t tail = pixels % 8;
    if (tail == 0) return;
    const uint32_t bits = packed[wholeBytes];
    for (size_t k = 0; k < tail; ++k) out[8 * wholeBytes + k] = table[(bits >> (7 - k)) & 1u];
}

void unpack4Portable(const uint8_t* __restrict packed, size_t pixels, const BmpIndexTable& table,
                     uint8_t* __restrict out) {
    const size_t wholeBytes = pixels / 2;
    for (size_t i = 0; i < wholeBytes; ++i) {
        const uint32_t nibbles = packed[i];
        out[2 * i] = table[nibbles >> 4];
        out[2 * i + 1] = table[nibbles & 0x0Fu];
    }
    if (pixels % 2 != 0) out[2 * wholeBytes] = table[uint32_t{packed[wholeBytes]} >> 4];
}

void lookUp8Portable(const uint8_t* __restrict packed, size_t pixels, const BmpIndexTable& table,
                     uint8_t* __restrict out) {
    for (size_t i = 0; i < pixels; ++i) out[i] = table[packed[i]];
}

}  // namespace

const BmpIndexKernels indexPortableKernels{unpack1Portable, unpack4Portable, lookUp8Portable};
