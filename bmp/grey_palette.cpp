// SPDX-License-Identifier: MIT
#include "grey_palette.h"

#include "ximg_bmp.h"

int32_t bmpWriteGreyPalette(std::FILE* file) {
    for (int32_t level = 0; level < kBmpPaletteEntries; ++level) {
        const BmpPaletteEntry entry = bmpGreyPaletteEntry(level);
        // A short entry ends the palette there: nothing after it is attempted.
        if (std::fwrite(entry.data(), 1, entry.size(), file) != entry.size()) return BMP_E_WRITE;
    }
    return 0;
}
