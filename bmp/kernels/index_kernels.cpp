// SPDX-License-Identifier: MIT
#include "index_kernels.h"

// Sends rows of packed palette indices to the kernels that indexKernels() returns, picked by bit
// count.
void bmpLookUpIndices8(const uint8_t* packed, size_t pixels, const BmpIndexTable& table,
                       uint8_t* out) {
    indexKernels().lookUp8(packed, pixels, table, out);
}

bool bmpIsIdentityTable(const BmpIndexTable& table) {
    // The counter is wider than a byte: a uint8_t would wrap from 255 to 0 and never reach 256.
    for (size_t index = 0; index < table.size(); ++index)
        if (table[index] != index) return false;
    return true;
}

void bmpUnpackIndices(uint32_t bitCount, const uint8_t* packed, size_t pixels,
                      const BmpIndexTable& table, uint8_t* out) {
    switch (bitCount) {
        case 1: indexKernels().unpack1(packed, pixels, table, out); break;
        case 4: indexKernels().unpack4(packed, pixels, table, out); break;
        case 8: bmpLookUpIndices8(packed, pixels, table, out); break;
        // The caller gets no sign of this: `out` keeps its old bytes.
        default: break;
    }
}
