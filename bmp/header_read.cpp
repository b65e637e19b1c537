// STUB: replaced by the probe work.
#include "header_read.h"
#include "ximg_bmp.h"

int32_t bmpReadFileHeader(BmpFileHeader*, std::FILE*) { return BMP_E_READ; }
int32_t bmpReadInfoHeader(BmpInfoHeader*, std::FILE*) { return BMP_E_READ; }
extern "C" int32_t ximg_bmpGetImageSize(FILE*, int32_t*, int32_t*, uint32_t*) { return BMP_E_READ; }
