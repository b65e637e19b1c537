// SPDX-License-Identifier: MIT
// Rows of interleaved RGB pixels (3 bytes each) to and from three planes of
// one byte a pixel: 64 pixels at a time by byte permutes where the CPU has
// AVX-512 VBMI, 16 by byte shuffles where it has SSSE3 (every x86-64 CPU of
// the last 15 years), plain loops elsewhere and for the tails. The best form
// the CPU has is chosen once; the tests run each form it has.
#ifndef XIMG_BMP_PY_ROWS_H
#define XIMG_BMP_PY_ROWS_H

#include <cstdint>

namespace ximg_bmp_py {

// out[3x], out[3x + 1], out[3x + 2] = red[x], green[x], blue[x].
void interleaveRow(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint8_t* out,
                   int32_t width);

// The reverse of interleaveRow.
void splitRow(const uint8_t* in, uint8_t* red, uint8_t* green, uint8_t* blue, int32_t width);

enum class RowForm { plain = 0, ssse3 = 1, vbmi = 2 };

bool rowFormAvailable(RowForm form);

// interleaveRow and splitRow in the form given, which must be available.
void interleaveRowWith(RowForm form, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                       uint8_t* out, int32_t width);
void splitRowWith(RowForm form, const uint8_t* in, uint8_t* red, uint8_t* green, uint8_t* blue,
                  int32_t width);

}  // namespace ximg_bmp_py

#endif
