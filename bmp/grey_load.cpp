// STUB: replaced by the grey-loader work.
#include "ximg_bmp.h"

extern "C" int32_t ximg_bmpLoadStream8(xstd_stream, ximg_image8*) { return BMP_E_READ; }
extern "C" int32_t ximg_bmpLoad8(FILE*, ximg_image8*) { return BMP_E_READ; }
extern "C" int32_t ximg_bmpLoadFromMemory8(const void*, int32_t, ximg_image8*) { return BMP_E_READ; }
extern "C" int32_t ximg_bmpLoadFilename8(const wchar_t*, ximg_image8*) { return BMP_E_READ; }
