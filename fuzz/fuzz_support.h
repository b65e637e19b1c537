// SPDX-License-Identifier: MIT
// Shared by the fuzz targets: header fields of the input, a FILE over it, the
// image owners of the tests, and the abort that turns a wrong result into a
// finding. Every input is loaded, however large its header: the fuzzer's
// memory and time limits make a load that costs more than its bytes a finding.
#ifndef FUZZ_SUPPORT_H
#define FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "owners.h"
#include "ximg_bmp.h"

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#endif

namespace fuzz {

inline int32_t peekI32(const uint8_t* data, size_t size, size_t offset) {
    if (size < offset + 4) return 0;
    const uint32_t value = static_cast<uint32_t>(data[offset]) |
                           (static_cast<uint32_t>(data[offset + 1]) << 8) |
                           (static_cast<uint32_t>(data[offset + 2]) << 16) |
                           (static_cast<uint32_t>(data[offset + 3]) << 24);
    return static_cast<int32_t>(value);
}

inline uint16_t peekU16(const uint8_t* data, size_t size, size_t offset) {
    if (size < offset + 2) return 0;
    return static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
}

using test::FilePtr;

#if defined(_WIN32)
// Windows has no memory FILEs: a unique file in the user's temporary
// directory, deleted on close, stands in (tmpfile() may need the drive's root).
inline FilePtr scratchFile() {
    wchar_t directory[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(directory, L"xbf", 0, name) == 0)
        return nullptr;
    return FilePtr(_wfopen(name, L"w+bD"));
}

// A FILE holding the bytes, at its start; null for an empty input, as where
// memory FILEs are used.
inline FilePtr readOnlyFile(const uint8_t* data, size_t size) {
    if (size == 0) return nullptr;
    FilePtr file = scratchFile();
    if (!file || std::fwrite(data, 1, size, file.get()) != size) return nullptr;
    std::rewind(file.get());
    return file;
}
#else
// A read-only FILE over the bytes; null where the C library cannot make one
// (an empty input).
inline FilePtr readOnlyFile(const uint8_t* data, size_t size) {
    if (size == 0) return nullptr;
    // fmemopen takes a non-const buffer; mode "rb" never writes to it.
    return FilePtr(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
}
#endif

// Stops the run so that the fuzzer keeps the input as a finding.
inline void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Owners that release an image however a target leaves.
using Grey = test::ImageOwner8;
using Colour = test::ImageOwner3Plane8;

// Gives an image zero-filled storage of width x height.
inline void bindStorage(ximg_image8* image, int32_t width, int32_t height) {
    xstd_rect32 rect{};
    check(xstd_rect32_init(&rect, 0, 0, width, height) >= 0, "rect init");
    check(ximg_image8_assignNewRect(image, &rect) >= 0, "assign storage");
}

// True when both images have the same size and pixels.
inline bool samePixels(const ximg_image8& a, const ximg_image8& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int32_t y = 0; y < a.height; ++y) {
        const uint8_t* rowA = a.storage + static_cast<ptrdiff_t>(y) * a.stride;
        const uint8_t* rowB = b.storage + static_cast<ptrdiff_t>(y) * b.stride;
        if (a.width > 0 && std::memcmp(rowA, rowB, static_cast<size_t>(a.width)) != 0) return false;
    }
    return true;
}

}  // namespace fuzz

#endif
