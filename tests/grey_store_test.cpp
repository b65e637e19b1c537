// SPDX-License-Identifier: MIT
// What the grey writers alone do, and the storage-size query: every field of
// a written 8-bit file against the format, and rows read through the
// record's stride. What they share with the colour writers is in
// store_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "result_text.h"
#include "test_files.h"
#include "xsys.h"
#include "ximg.h"
#include "ximg_bmp.h"

namespace {

using test::Bytes;

// ---- images with known content and the file the writers must produce ----

constexpr uint32_t kUserWord0 = 0xA1B2C3D4;
constexpr uint32_t kUserWord1 = 0x01020304;

// A bound image holding `picture` (top row first) and non-zero user words.
void fill(test::Image8& owner, const test::Picture& picture) {
    for (size_t y = 0; y < picture.size(); ++y)
        for (size_t x = 0; x < picture[y].size(); ++x)
            owner.setPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), picture[y][x]);
    owner.image.userWord0 = kUserWord0;
    owner.image.userWord1 = kUserWord1;
}

// The 8-bit file for `picture`: grey palette, rows bottom-up, trailer with bits word 8.
Bytes expectedFile(int32_t width, const test::Picture& picture) {
    test::BmpLayout layout = test::pictureLayout(8, width, picture, true);
    layout.palette = test::greyPalette(256);
    layout.tail = test::imageTrailer(8, kUserWord0, kUserWord1);
    return test::buildBmp(layout);
}

struct Stored {
    int32_t result;
    Bytes bytes;
};

Stored storeToFile(const ximg_image8& image) {
    test::FilePtr file = test::emptyFile();
    const int32_t result = ximg_bmpStore8(file.get(), &image);
    return {result, test::fileContents(file.get())};
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// ---- storage-size query ----

struct SizeCase {
    const char* label;
    int32_t width;
    int32_t height;
    uint32_t bits;
    int32_t result;
    int32_t size;
};

const SizeCase kSizeCases[] = {
    {"grey 3x2", 3, 2, 8, 0, 1106},
    {"colour 3x2", 3, 2, 24, 0, 98},
    {"grey width 0 counts 4-byte rows", 0, 10, 8, 0, 1138},
    {"colour width 0 counts 4-byte rows", 0, 10, 24, 0, 114},
    {"grey height 0", 77, 0, 8, 0, 1098},
    {"grey 0x0", 0, 0, 8, 0, 1098},
    {"colour height 0", 77, 0, 24, 0, 74},
    {"grey width multiple of 4", 8, 3, 8, 0, 1122},
    {"colour width 5", 5, 3, 24, 0, 122},
    {"16 bits", 3, 2, 16, BMP_E_DEPTH, 74},
    {"1 bit is not written", 3, 2, 1, BMP_E_DEPTH, 74},
    {"32 bits", 3, 2, 32, BMP_E_DEPTH, 74},
    {"depth is checked before size", -1, -1, 16, BMP_E_DEPTH, 74},
    {"negative width", -1, 2, 8, BMP_E_SIZE, 74},
    {"negative height", 3, -1, 8, BMP_E_SIZE, 74},
    {"most negative width", kMin, 1, 24, BMP_E_SIZE, 74},
    {"negative height, colour", 3, -2, 24, BMP_E_SIZE, 74},
    // Largest grey sizes that fit, and the first ones that do not.
    {"grey largest height", 4, 536870637, 8, 0, 2147483646},
    {"grey height one too many", 4, 536870638, 8, BMP_E_SIZE, 74},
    {"grey largest width", 2147482548, 1, 8, 0, 2147483646},
    {"grey width one too many", 2147482549, 1, 8, BMP_E_SIZE, 74},
    {"grey stride leaves int32", kMax, 1, 8, BMP_E_SIZE, 74},
    {"grey rows times height", 1, kMax, 8, BMP_E_SIZE, 74},
    // 24 bits: the stride of 3 x width must fit, and 3 x width itself.
    {"colour largest width", 715827857, 1, 24, 0, 2147483646},
    {"colour width one too many", 715827858, 1, 24, BMP_E_SIZE, 74},
    {"colour 3 x width leaves int32", 715827883, 1, 24, BMP_E_SIZE, 74},
    {"colour widest int32", kMax, 1, 24, BMP_E_SIZE, 74},
    {"colour rows times height", 1000, 1000000, 24, BMP_E_SIZE, 74},
    // No row: the product is 0 before anything overflows, for every width.
    {"grey widest int32 at height 0", kMax, 0, 8, 0, 1098},
    {"grey stride past int32 at height 0", 2147482549, 0, 8, 0, 1098},
    {"colour widest int32 at height 0", kMax, 0, 24, 0, 74},
    {"colour 3 x width past int32 at height 0", 715827883, 0, 24, 0, 74},
    {"negative width at height 0", -1, 0, 8, BMP_E_SIZE, 74},
};

TEST(GreyStoreSize, QueryGivesResultAndSize) {
    for (const SizeCase& c : kSizeCases) {
        int32_t size = -7;
        const int32_t result = ximg_bmpGetStorageSize(c.width, c.height, c.bits, &size);
        EXPECT_RESULT(result, c.result) << c.label;
        EXPECT_EQ(size, c.size) << c.label;
    }
}

// ---- the bytes of a written file ----

// One 5x3 file checked field by field against the format, independent of the
// builder used by the table below.
TEST(GreyStoreLayout, EveryFieldOfA5x3File) {
    test::Image8 owner(5, 3);
    fill(owner, test::randomPicture(5, 3, 11));
    const Stored stored = storeToFile(owner.image);
    ASSERT_RESULT(stored.result, 0);
    const Bytes& file = stored.bytes;
    ASSERT_EQ(file.size(), 1098u + 3 * 8);

    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(test::readU32(file, 2), file.size()) << "bfSize counts the trailer";
    EXPECT_EQ(test::readU32(file, 6), 0u) << "reserved";
    EXPECT_EQ(test::readU32(file, 10), 1078u) << "bfOffBits";
    EXPECT_EQ(test::readU32(file, 14), 40u) << "biSize";
    EXPECT_EQ(test::readU32(file, 18), 5u) << "biWidth";
    EXPECT_EQ(test::readU32(file, 22), 3u) << "biHeight, positive: bottom-up";
    EXPECT_EQ(test::readU16(file, 26), 1u) << "biPlanes";
    EXPECT_EQ(test::readU16(file, 28), 8u) << "biBitCount";
    for (size_t offset = 30; offset < 54; offset += 4)
        EXPECT_EQ(test::readU32(file, offset), 0u) << "field at " << offset;
    for (size_t entry = 0; entry < 256; ++entry) {
        const size_t at = 54 + entry * 4;
        const Bytes want = {static_cast<uint8_t>(entry), static_cast<uint8_t>(entry),
                            static_cast<uint8_t>(entry), 0};
        EXPECT_EQ(Bytes(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + 4)),
                  want)
            << "palette entry " << entry;
    }
    for (int32_t fileRow = 0; fileRow < 3; ++fileRow) {
        const size_t at = 1078 + static_cast<size_t>(fileRow) * 8;
        const int32_t imageRow = 2 - fileRow;
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(file[at + static_cast<size_t>(x)], owner.pixel(x, imageRow))
                << "file row " << fileRow << " column " << x;
        for (size_t pad = 5; pad < 8; ++pad) EXPECT_EQ(file[at + pad], 0) << "padding";
    }
    const size_t trailer = 1078 + 24;
    EXPECT_EQ(Bytes(file.begin() + trailer, file.begin() + trailer + 4),
              (Bytes{0xF2, 0x73, 0xAD, 0x11}));
    EXPECT_EQ(test::readU32(file, trailer + 4), 0u);
    EXPECT_EQ(test::readU32(file, trailer + 8), 8u) << "bits word";
    EXPECT_EQ(test::readU32(file, trailer + 12), kUserWord0);
    EXPECT_EQ(test::readU32(file, trailer + 16), kUserWord1);
}

// ---- rows addressed through the window's stride ----

// Records whose rows lie further apart than their width, or bottom row first
// with a negative stride: the writer must step by the stride, not the width.
TEST(GreyStoreLayout, RowsFollowTheStride) {
    const test::Picture picture = test::randomPicture(3, 4, 21);
    struct StrideCase {
        const char* label;
        int32_t stride;
    };
    for (const StrideCase& c : {StrideCase{"wide stride", 7}, StrideCase{"negative stride", -5}}) {
        const int32_t magnitude = c.stride < 0 ? -c.stride : c.stride;
        Bytes storage(static_cast<size_t>(magnitude) * 4, 0xCC);
        const size_t topRow = c.stride < 0 ? storage.size() - static_cast<size_t>(magnitude) : 0;
        for (size_t y = 0; y < 4; ++y)
            for (size_t x = 0; x < 3; ++x)
                storage[static_cast<size_t>(static_cast<int64_t>(topRow) +
                                            static_cast<int64_t>(y) * c.stride) + x] = picture[y][x];
        ximg_image8 image{3, 4, kUserWord0, kUserWord1,
                          storage.data() + topRow, c.stride, 1};
        ximg_window window{};
        ASSERT_EQ(ximg_windowConst_init(&window, &image), 0) << c.label;
        if (window.stride != c.stride) GTEST_SKIP() << "the image library keeps its own strides";
        const Stored stored = storeToFile(image);
        ASSERT_RESULT(stored.result, 0) << c.label;
        EXPECT_EQ(stored.bytes, expectedFile(3, picture)) << c.label;
    }
}

}  // namespace
