// SPDX-License-Identifier: MIT
// Owners of a FILE and of the image library's records, shared by the tests
// and the fuzz targets: each releases what it holds however its scope is
// left. Header-only and free of GoogleTest, so the fuzz targets take it as it is.
#ifndef TESTS_OWNERS_H
#define TESTS_OWNERS_H

#include <cstdio>
#include <memory>

#include "ximg.h"

namespace test {

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// An image record, constructed without storage; destructing it frees any
// storage a load or the test gave it.
struct ImageOwner8 {
    ximg_image8 image{};
    ImageOwner8() { ximg_image8_construct(&image); }
    ~ImageOwner8() { ximg_image8_destruct(&image); }
    ImageOwner8(const ImageOwner8&) = delete;
    ImageOwner8& operator=(const ImageOwner8&) = delete;
};

struct ImageOwner3Plane8 {
    ximg_image3Plane8 image{};
    ImageOwner3Plane8() { ximg_image3Plane8_construct(&image); }
    ~ImageOwner3Plane8() { ximg_image3Plane8_destruct(&image); }
    ImageOwner3Plane8(const ImageOwner3Plane8&) = delete;
    ImageOwner3Plane8& operator=(const ImageOwner3Plane8&) = delete;
};

}  // namespace test

#endif
