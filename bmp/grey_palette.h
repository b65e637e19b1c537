// SPDX-License-Identifier: MIT
// Internal: the 256-entry grey palette every writer emits, entry i being blue,
// green and red i and a zero byte: a grey ramp, so a pixel value is its own
// grey level.
#ifndef BMP_GREY_PALETTE_H
#define BMP_GREY_PALETTE_H

#include <array>
#include <cstdint>
#include <cstdio>

#include "bmp_format.h"

using BmpPaletteEntry = std::array<uint8_t, kBmpPaletteEntryBytes>;

constexpr BmpPaletteEntry bmpGreyPaletteEntry(int32_t level) {
    const auto grey = static_cast<uint8_t>(level);
    return {grey, grey, grey, 0};
}

// One fwrite per entry; a short entry gives BMP_E_WRITE at once.
int32_t bmpWriteGreyPalette(std::FILE* file);

#endif
