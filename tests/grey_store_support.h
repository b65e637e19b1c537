// Shared by the grey-writer tests: images with known content, the file the
// 8-bit writers must produce for them (assembled independently by the BMP
// builder), and the FILE writer's output as bytes.
#ifndef TESTS_GREY_STORE_SUPPORT_H
#define TESTS_GREY_STORE_SUPPORT_H

#include <cstdint>
#include <string>

#include "bmp_builder.h"
#include "test_files.h"
#include "ximg_bmp.h"

namespace greytest {

constexpr uint32_t kUserWord0 = 0xA1B2C3D4;
constexpr uint32_t kUserWord1 = 0x01020304;

// A bound image holding `picture` (top row first) and non-zero user words.
inline void fill(test::Image8& owner, const test::Picture& picture) {
    for (size_t y = 0; y < picture.size(); ++y)
        for (size_t x = 0; x < picture[y].size(); ++x)
            owner.setPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), picture[y][x]);
    owner.image.userWord0 = kUserWord0;
    owner.image.userWord1 = kUserWord1;
}

// The 8-bit file for `picture`: grey palette, rows bottom-up, trailer with bits word 8.
inline test::Bytes expectedFile(int32_t width, const test::Picture& picture) {
    test::BmpLayout layout = test::pictureLayout(8, width, picture, true);
    layout.palette = test::greyPalette(256);
    layout.tail = test::imageTrailer(8, kUserWord0, kUserWord1);
    return test::buildBmp(layout);
}

struct Stored {
    int32_t result;
    test::Bytes bytes;
};

inline Stored storeToFile(const ximg_image8& image) {
    test::FilePtr file = test::emptyFile();
    const int32_t result = ximg_bmpStore8(file.get(), &image);
    return {result, test::fileContents(file.get())};
}

inline std::string sizeName(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace greytest

#endif
