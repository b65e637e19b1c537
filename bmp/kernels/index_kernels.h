// SPDX-License-Identifier: MIT
// Internal: rows of palette indices, packed 1, 4 or 8 bits to a pixel, turned
// into bytes through a table of 256 values (a grey table, or one of the three
// colour tables of the plane loader). Within a byte the first pixel is in the
// most significant bits. The 1- and 4-bit rows have SSSE3 and AVX2 forms
// chosen at run time, 8-bit rows an AVX2 form (with 16-byte vectors it would
// be no faster than the plain look-up, which the SSSE3 set keeps), 1- and
// 8-bit rows AVX-512 forms; on AArch64 every row has an Advanced SIMD form
// (cpu_features.h).
#ifndef BMP_INDEX_KERNELS_H
#define BMP_INDEX_KERNELS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu_features.h"

// The value of each palette index.
using BmpIndexTable = std::array<uint8_t, 256>;

// Each kernel reads exactly the bytes that `pixels` packed indices occupy and
// writes exactly `pixels` bytes, out[i] = table[index i]; no alignment is
// needed and `out` must not overlap `packed` or `table`.
struct BmpIndexKernels {
    void (*unpack1)(const uint8_t* packed, size_t pixels, const BmpIndexTable& table, uint8_t* out);
    void (*unpack4)(const uint8_t* packed, size_t pixels, const BmpIndexTable& table, uint8_t* out);
    void (*lookUp8)(const uint8_t* packed, size_t pixels, const BmpIndexTable& table, uint8_t* out);
};

// The kernels of `set`, or the portable ones where `set` is not supported.
BmpIndexKernels indexKernelsFor(BmpKernelSet set);

// The fastest supported kernels, chosen as the library loads.
const BmpIndexKernels& indexKernels();

// 8-bit rows: out[i] = table[packed[i]].
void bmpLookUpIndices8(const uint8_t* packed, size_t pixels, const BmpIndexTable& table,
                       uint8_t* out);

// Whether `table` gives every index itself, as the grey palette our writers
// store does: its 8-bit rows are then plain copies.
bool bmpIsIdentityTable(const BmpIndexTable& table);

// `pixels` indices packed at `bitCount` bits (1, 4 or 8) through `table` into
// `out`; other bit counts write nothing.
void bmpUnpackIndices(uint32_t bitCount, const uint8_t* packed, size_t pixels,
                      const BmpIndexTable& table, uint8_t* out);

#endif
