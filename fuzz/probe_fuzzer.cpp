// SPDX-License-Identifier: MIT
// The header probe on a FILE over the input: any bytes, never a crash, the
// position always restored and the outputs zero after a failure.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FilePtr file = fuzz::readOnlyFile(data, size);
    if (!file) return 0;
    int32_t width = -1;
    int32_t height = -1;
    uint32_t bits = 1;
    const int32_t result = ximg_bmpGetImageSize(file.get(), &width, &height, &bits);
    fuzz::check(std::ftell(file.get()) == 0, "probe moved the position");
    if (result < 0 && result != BMP_E_POSITION)
        fuzz::check(width == 0 && height == 0 && bits == 0, "outputs set after a failure");
    if (result >= 0) {
        fuzz::check(width == fuzz::peekI32(data, size, 18), "width differs from the header");
        fuzz::check(height == fuzz::peekI32(data, size, 22), "height differs from the header");
    }
    return 0;
}
