// SPDX-License-Identifier: MIT
// The three-plane loader on a FILE over the input.
#include "fuzz_support.h"

// Aborts if a successful load leaves the three planes with different widths or heights; a negative
// result passes, since arbitrary input need not be a BMP.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FilePtr file = fuzz::readOnlyFile(data, size);
    if (!file) return 0;
    fuzz::Colour colour;
    const int32_t result = ximg_bmpLoad3Plane8(file.get(), &colour.image);
    if (result >= 0) {
        // Matching planes 1 and 2 against plane 0 also makes them equal to each other.
        const ximg_image8* planes = colour.image.planes;
        fuzz::check(planes[1].width == planes[0].width && planes[2].width == planes[0].width &&
                        planes[1].height == planes[0].height &&
                        planes[2].height == planes[0].height,
                    "planes differ in size");
    }
    return 0;
}
