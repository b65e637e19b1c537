// Internal: writes the 256-entry grey palette (entry i is i, i, i, 0) to a FILE.
#ifndef BMP_GREY_PALETTE_H
#define BMP_GREY_PALETTE_H

#include <cstdint>
#include <cstdio>

// One fwrite per entry; a short entry gives BMP_E_WRITE at once.
int32_t bmpWriteGreyPalette(std::FILE* file);

#endif
