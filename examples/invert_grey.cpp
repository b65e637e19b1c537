// SPDX-License-Identifier: MIT
// Loads a BMP as grey, inverts it and writes it back as an 8-bit BMP.
//   invert_grey_cpp IN.bmp OUT.bmp
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <span>
#include <string>

#include "ximg_bmp.h"
#include "ximg_bmp_results.h"

namespace {

// The codec takes wide paths; argv is in the locale's multibyte encoding.
std::optional<std::wstring> widen(const char* text) {
    const std::size_t length = std::mbstowcs(nullptr, text, 0);
    if (length == static_cast<std::size_t>(-1)) return std::nullopt;
    std::wstring wide(length, L'\0');
    std::mbstowcs(wide.data(), text, length + 1);
    return wide;
}

// Owns an image's storage for the length of main.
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

int32_t run(const std::wstring& input, const std::wstring& output) {
    GreyImage grey;
    if (int32_t rc = ximg_bmpLoadFilename8(input.c_str(), &grey.image); rc < 0) return rc;
    ximg_window window{};
    if (int32_t rc = ximg_window_init(&window, &grey.image); rc < 0) return rc;
    invert(window);
    return ximg_bmpStoreFilename8(output.c_str(), &grey.image);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.bmp OUT.bmp\n", argv[0]);
        return 2;
    }
    std::setlocale(LC_ALL, "");
    const auto input = widen(argv[1]);
    const auto output = widen(argv[2]);
    if (!input || !output) {
        std::fprintf(stderr, "paths are not valid in this locale\n");
        return 2;
    }
    if (const int32_t rc = run(*input, *output); rc < 0) {
        std::fprintf(stderr, "%s (%s)\n", ximg_bmpResultMessage(rc), ximg_bmpResultName(rc));
        return 1;
    }
    std::printf("wrote %s with ximg_bmp %s\n", argv[2], XIMG_BMP_VERSION_STRING);
    return 0;
}
