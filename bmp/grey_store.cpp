// STUB: replaced by the grey-writer work.
#include "grey_palette.h"
#include "ximg_bmp.h"

int32_t bmpWriteGreyPalette(std::FILE*) { return BMP_E_WRITE; }
extern "C" int32_t ximg_bmpGetStorageSize(int32_t, int32_t, uint32_t, int32_t*) { return BMP_E_DEPTH; }
extern "C" int32_t ximg_bmpStore8(FILE*, const ximg_image8*) { return BMP_E_WRITE; }
extern "C" int32_t ximg_bmpStoreFilename8(const wchar_t*, const ximg_image8*) { return BMP_E_WRITE; }
extern "C" int32_t ximg_bmpStoreToMemory8(void*, const ximg_image8*) { return BMP_E_WRITE; }
