// STUB: replaced by the colour-writer work.
#include "ximg_bmp.h"

extern "C" int32_t ximg_bmpStore3Plane8(FILE*, const ximg_image3Plane8*) { return BMP_E_WRITE; }
extern "C" int32_t ximg_bmpStoreFilename3Plane8(const wchar_t*, const ximg_image3Plane8*) { return BMP_E_WRITE; }
extern "C" int32_t ximg_bmpStoreToMemory24(void*, const ximg_image3Plane8*) { return BMP_E_WRITE; }
