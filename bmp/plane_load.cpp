// STUB: replaced by the three-plane loader work.
#include "ximg_bmp.h"

extern "C" int32_t ximg_bmpLoad3Plane8(FILE*, ximg_image3Plane8*) { return BMP_E_READ; }
extern "C" int32_t ximg_bmpLoadFilename3Plane8(const wchar_t*, ximg_image3Plane8*) { return BMP_E_READ; }
