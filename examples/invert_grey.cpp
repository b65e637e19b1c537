// SPDX-License-Identifier: MIT
// Loads a BMP as grey, inverts it and writes it back as an 8-bit BMP.
//   invert_grey_cpp IN.bmp OUT.bmp
// Paths are taken as UTF-8 whatever the locale (wide_main.h).
#include <cstdio>
#include <cwchar>
#include <span>

#include "wide_main.h"
#include "ximg_bmp.h"
#include "ximg_bmp_results.h"

namespace {

// Owns an image's storage for the length of a call.
struct GreyImage {
    ximg_image8 image{};
    GreyImage() { ximg_image8_construct(&image); }
    ~GreyImage() { ximg_image8_destruct(&image); }
    GreyImage(const GreyImage&) = delete;
    GreyImage& operator=(const GreyImage&) = delete;
};

void invert(const ximg_window& window) {
    for (int32_t y = 0; y < window.height; ++y) {
        std::span row(window.data + static_cast<std::ptrdiff_t>(y) * window.stride,
                      static_cast<std::size_t>(window.width));
        for (uint8_t& pixel : row) pixel = static_cast<uint8_t>(255 - pixel);
    }
}

int32_t run(const wchar_t* input, const wchar_t* output) {
    GreyImage grey;
    if (int32_t rc = ximg_bmpLoadFilename8(input, &grey.image); rc < 0) return rc;
    ximg_window window{};
    if (int32_t rc = ximg_window_init(&window, &grey.image); rc < 0) return rc;
    invert(window);
    return ximg_bmpStoreFilename8(output, &grey.image);
}

}  // namespace

static int exampleMain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: invert_grey_cpp IN.bmp OUT.bmp\n", stderr);
        return 2;
    }
    if (const int32_t rc = run(argv[1], argv[2]); rc < 0) {
        std::fprintf(stderr, "%s (%s)\n", ximg_bmpResultMessage(rc), ximg_bmpResultName(rc));
        return 1;
    }
    std::printf("wrote the inverted image with ximg_bmp %s\n", XIMG_BMP_VERSION_STRING);
    return 0;
}
