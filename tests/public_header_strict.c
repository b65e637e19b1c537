// SPDX-License-Identifier: MIT
/* Every public header, compiled as C and as C++ under the strictest common
 * warning sets with warnings as errors (public_header_strict.cmake). The
 * function uses each kind of macro a caller uses, so warnings raised where a
 * macro expands in the caller's code show here too. */
#include "ximg.h"
#include "ximg_bmp.h"
#include "ximg_bmp_results.h"
#include "ximg_bmp_version.h"
#include "xstd.h"
#include "xsys.h"

int32_t public_header_strict_use(int32_t code, const ximg_image8* image);

int32_t public_header_strict_use(int32_t code, const ximg_image8* image) {
    const char* name = ximg_bmpResultName(code);
    const char* message = ximg_bmpResultMessage(code);
    int64_t planeBytes = XIMG_MAX_PLANE_BYTES;
    uint32_t tag = BMP_TRAILER_TAG;
    xsys_releaseFunction release = xstd_stream_delete;
    if (code == BMP_E_READ || code == XSYS_E_NOTFOUND || code == XSTD_E_POSITION ||
        code == XIMG_E_NOTBOUND) {
        return name[0] == message[0] ? XIMG_BMP_VERSION_MAJOR : 0;
    }
    if (!release || tag == 0 || planeBytes <= 0) return XSYS_E_FAIL;
    return image->width;
}
