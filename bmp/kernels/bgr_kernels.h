// SPDX-License-Identifier: MIT
// Internal: the byte loops over 24-bit pixels (blue, green, red), the hot
// loops of the 24-bit loaders and the colour writers. Each has a portable form,
// SSSE3, AVX2 and AVX-512 forms on x86-64 chosen at run time, and an Advanced
// SIMD form on AArch64 (cpu_features.h).
#ifndef BMP_BGR_KERNELS_H
#define BMP_BGR_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "cpu_features.h"

// Every kernel reads exactly 3 x `pixels` bytes of packed pixels or `pixels`
// bytes of each plane, and writes exactly as many; no alignment is needed, and
// no output may overlap an input or another output.
struct BmpBgrKernels {
    // grey[i] = (blue + green + red) / 3, rounded down.
    void (*greyFromBgr)(const uint8_t* bgr, uint8_t* grey, size_t pixels);
    // Packed pixels into three planes.
    void (*splitBgr)(const uint8_t* bgr, size_t pixels, uint8_t* red, uint8_t* green,
                     uint8_t* blue);
    // Three planes into packed pixels.
    void (*joinBgr)(const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                    size_t pixels, uint8_t* bgr);
};

// The kernels of `set`, or the portable ones where `set` is not supported.
// Tests reach every form through this.
BmpBgrKernels bgrKernelsFor(BmpKernelSet set);

// The fastest supported kernels, chosen as the library loads.
const BmpBgrKernels& bgrKernels();

#endif
