// The 8-bit writers: grey palette, storage-size query, and the FILE, path and
// memory forms of an 8-bit BMP with its image trailer.
#include <array>

#include "bmp_format.h"
#include "grey_palette.h"
#include "ximg_bmp.h"

int32_t bmpWriteGreyPalette(std::FILE* file) {
    for (int32_t level = 0; level < bmp::kPaletteEntries; ++level) {
        const auto grey = static_cast<uint8_t>(level);
        const std::array<uint8_t, bmp::kPaletteEntryBytes> entry{grey, grey, grey, 0};
        // A short entry ends the palette there: nothing after it is attempted.
        if (std::fwrite(entry.data(), 1, entry.size(), file) != entry.size()) return BMP_E_WRITE;
    }
    return 0;
}

extern "C" int32_t ximg_bmpGetStorageSize(int32_t, int32_t, uint32_t, int32_t*) { return BMP_E_DEPTH; }
extern "C" int32_t ximg_bmpStore8(FILE*, const ximg_image8*) { return BMP_E_WRITE; }
extern "C" int32_t ximg_bmpStoreFilename8(const wchar_t*, const ximg_image8*) { return BMP_E_WRITE; }
extern "C" int32_t ximg_bmpStoreToMemory8(void*, const ximg_image8*) { return BMP_E_WRITE; }
