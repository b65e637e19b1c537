// SPDX-License-Identifier: MIT
// The grey loader from memory. The first byte picks the image: odd gives a
// small image with storage (the clipping path), even one without storage.
#include "fuzz_support.h"

namespace {

constexpr int32_t kBoundWidth = 5;
constexpr int32_t kBoundHeight = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool withStorage = (data[0] & 1) != 0;
    const uint8_t* file = data + 1;
    const size_t fileSize = size - 1;

    fuzz::Grey grey;
    if (withStorage) fuzz::bindStorage(&grey.image, kBoundWidth, kBoundHeight);
    const int32_t result =
        ximg_bmpLoadFromMemory8(file, static_cast<int32_t>(fileSize), &grey.image);
    if (result >= 0 && withStorage) {
        fuzz::check(grey.image.width == kBoundWidth && grey.image.height == kBoundHeight,
                    "a bound image changed size");
    }
    if (result >= 0 && !withStorage) {
        fuzz::check(grey.image.width == fuzz::peekI32(file, fileSize, 18),
                    "new storage is not the file's width");
    }
    return 0;
}
