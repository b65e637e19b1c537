// SPDX-License-Identifier: MIT
// Inputs for the benchmark: random pictures and the BMP files that hold them.
#ifndef BENCH_FILES_H
#define BENCH_FILES_H

#include <cstdint>
#include <vector>

#include "ximg_bmp.h"

namespace bench {

using Bytes = std::vector<uint8_t>;

Bytes randomBytes(size_t count, uint32_t seed);

// Writes value little-endian at out[offset..offset+3].
void put32(Bytes& out, size_t offset, uint32_t value);

// A three-plane image of random pixels; the caller destructs it.
void makeRandomPlanes(int32_t size, ximg_image3Plane8* image);
void makeRandomGrey(int32_t size, ximg_image8* image);

// size x size files of random pixels: 24-bit (no palette), 8-bit and 1-bit
// (grey palettes), as the codec's writers or a plain encoder lay them out,
// and the 8-bit file with a random palette instead of the grey ramp.
Bytes colourFile(int32_t size);
Bytes greyFile8(int32_t size);
Bytes paletteFile8(int32_t size);
Bytes greyFile1(int32_t size);

}  // namespace bench

#endif
