// SPDX-License-Identifier: MIT
// The portable 24-bit kernels: plain indexed loops the compiler may
// vectorise, and the tails of every vector form.
#include "grey_mean.h"
#include "kernel_table.h"

namespace {

// Walks packed blue, green, red triples one pixel at a time, averaging them to grey, splitting
// them into planes or joining planes back. Vector forms hand their leftover pixels here, so a
// count of 0 must do nothing. The __restrict qualifiers promise that outputs overlap no input;
// breaking that is undefined behaviour.
void greyFromBgrPortable(const uint8_t* __restrict bgr, uint8_t* __restrict grey,
                         size_t pixels) {
    for (size_t i = 0; i < pixels; ++i) {
        // Three bytes can add up to 765, more than a byte holds; 10, 20 and 31 give 61, hence grey
        // 20.
        const uint32_t sum = uint32_t{bgr[3 * i]} + bgr[3 * i + 1] + bgr[3 * i + 2];
        grey[i] = greyMean(sum);
    }
}

void splitBgrPortable(const uint8_t* __restrict bgr, size_t pixels, uint8_t* __restrict red,
                      uint8_t* __restrict green, uint8_t* __restrict blue) {
    for (size_t i = 0; i < pixels; ++i) {
        blue[i] = bgr[3 * i];
        green[i] = bgr[3 * i + 1];
        red[i] = bgr[3 * i + 2];
    }
}

void joinBgrPortable(const uint8_t* __restrict red, const uint8_t* __restrict green,
                     const uint8_t* __restrict blue, size_t pixels, uint8_t* __restrict bgr) {
    for (size_t i = 0; i < pixels; ++i) {
        bgr[3 * i] = blue[i];
        bgr[3 * i + 1] = green[i];
        bgr[3 * i + 2] = red[i];
    }
}

}  // namespace

const BmpBgrKernels bgrPortableKernels{greyFromBgrPortable, splitBgrPortable, joinBgrPortable};
