// SPDX-License-Identifier: MIT
// Row geometry, size arithmetic and little-endian access of bmp_format.h.
// Widths reach the row arithmetic only once the headers or the writers found
// them non-negative; that every entry point refuses a negative width first is
// in the malformed-file, writer and size-query tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "bmp_format.h"
#include "result_text.h"
#include "ximg_bmp.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
// A start value that no expected result in the tables equals, so an output still holding it after
// a refusal shows that nothing was stored.
constexpr int32_t kUntouched = 0x5A5A5A5A;

struct RowBytesCase {
    // Kept at 32 bits so that a case can pass 0x10008, whose low 16 bits alone would read as the
    // accepted depth 8.
    uint32_t bitCount;
    int32_t width;
    int32_t result;
    int32_t rowBytes;  // meaningful when result is 0
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RowBytesCase; without it a failing case is printed as raw bytes.
void PrintTo(const RowBytesCase& c, std::ostream* os) {
    *os << c.bitCount << " bits, width " << c.width;
}

class RowBytesTest : public testing::TestWithParam<RowBytesCase> {};

TEST_P(RowBytesTest, GivesBytesOrRefuses) {
    const RowBytesCase& c = GetParam();
    int32_t rowBytes = kUntouched;
    EXPECT_RESULT(bmpRowBytes(c.bitCount, c.width, &rowBytes), c.result);
    // A refusal stores nothing.
    EXPECT_EQ(rowBytes, c.result == 0 ? c.rowBytes : kUntouched);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, RowBytesTest,
    testing::Values(
        // 1 bit: eight pixels a byte, a partial byte rounds up.
        RowBytesCase{1, 0, 0, 0}, RowBytesCase{1, 1, 0, 1}, RowBytesCase{1, 8, 0, 1},
        RowBytesCase{1, 9, 0, 2}, RowBytesCase{1, 16, 0, 2}, RowBytesCase{1, 17, 0, 3},
        RowBytesCase{1, kMax, 0, 268435456},
        // 4 bits: two pixels a byte.
        RowBytesCase{4, 0, 0, 0}, RowBytesCase{4, 1, 0, 1}, RowBytesCase{4, 2, 0, 1},
        RowBytesCase{4, 9, 0, 5}, RowBytesCase{4, kMax, 0, 1073741824},
        // 8 bits: the width itself.
        RowBytesCase{8, 0, 0, 0}, RowBytesCase{8, 97, 0, 97}, RowBytesCase{8, kMax, 0, kMax},
        // 24 bits: three bytes a pixel, refused once the product leaves int32.
        RowBytesCase{24, 0, 0, 0}, RowBytesCase{24, 5, 0, 15},
        RowBytesCase{24, 715827882, 0, 2147483646}, RowBytesCase{24, 715827883, BMP_E_SIZE, 0},
        RowBytesCase{24, kMax, BMP_E_SIZE, 0},
        // Every other depth is refused, including the common 16 and 32.
        RowBytesCase{0, 4, BMP_E_DEPTH, 0}, RowBytesCase{2, 4, BMP_E_DEPTH, 0},
        RowBytesCase{16, 4, BMP_E_DEPTH, 0}, RowBytesCase{32, 4, BMP_E_DEPTH, 0},
        RowBytesCase{25, 4, BMP_E_DEPTH, 0}, RowBytesCase{0xFFFF, 4, BMP_E_DEPTH, 0},
        RowBytesCase{0x10008, 4, BMP_E_DEPTH, 0}, RowBytesCase{0xFFFFFFFF, 0, BMP_E_DEPTH, 0}));

TEST(RowStride, FollowsTheFourByteRule) {
    struct Case {
        int32_t rowBytes;
        int32_t stride;
    };
    const Case cases[] = {
        {0, 4},  {1, 4},  {2, 4},  {3, 4},  {4, 4},   {5, 8},   {8, 8},
        {9, 12}, {15, 16}, {97, 100}, {kMax - 3, kMax - 3},
    };
    for (const Case& c : cases) {
        int32_t stride = kUntouched;
        EXPECT_RESULT(bmpRowStride(c.rowBytes, &stride), 0) << "row bytes " << c.rowBytes;
        EXPECT_EQ(stride, c.stride) << "row bytes " << c.rowBytes;
    }
}

TEST(RowStride, RefusesAStrideBeyondInt32) {
    for (int32_t rowBytes : {kMax - 2, kMax - 1, kMax}) {
        int32_t stride = kUntouched;
        EXPECT_RESULT(bmpRowStride(rowBytes, &stride), BMP_E_SIZE) << "row bytes " << rowBytes;
        EXPECT_EQ(stride, kUntouched) << "row bytes " << rowBytes;
    }
}

TEST(SizeArithmetic, Multiply32RefusesOverflowInEitherDirection) {
    struct Case {
        int32_t a;
        int32_t b;
        int32_t result;
        int32_t product;
    };
    const Case cases[] = {
        {0, kMax, 0, 0},         {3, 5, 0, 15},
        {46341, 46340, 0, 2147441940}, {46341, 46341, BMP_E_SIZE, 0},
        {-1, kMax, 0, -kMax},    {-1, kMin, BMP_E_SIZE, 0},
        {kMin, 1, 0, kMin},      {65536, -32768, 0, kMin},
        {65536, -32769, BMP_E_SIZE, 0}, {kMax, 2, BMP_E_SIZE, 0},
    };
    for (const Case& c : cases) {
        int32_t product = kUntouched;
        EXPECT_RESULT(bmpMultiply32(c.a, c.b, &product), c.result) << c.a << " x " << c.b;
        EXPECT_EQ(product, c.result == 0 ? c.product : kUntouched) << c.a << " x " << c.b;
    }
}

TEST(SizeArithmetic, StoredSizeCountsRowsAndOverhead) {
    struct Case {
        int32_t stride;
        int32_t height;
        int32_t overhead;
        int32_t result;
        int32_t size;
    };
    const Case cases[] = {
        // Grey 3 x 2 and colour 3 x 2, to memory and to a file.
        {4, 2, kBmpWithPaletteOverhead, 0, 1106},
        {12, 2, kBmpWithoutPaletteOverhead, 0, 98},
        {12, 2, kBmpWithPaletteOverhead, 0, 1122},
        {4, 0, kBmpWithPaletteOverhead, 0, 1098},
        // The largest file that fits, and the first that does not: the
        // overhead alone can push it over.
        {4, (kMax - 1098) / 4, 1098, 0, kMax - 1},
        {4, (kMax - 1098) / 4 + 1, 1098, BMP_E_SIZE, 0},
        {kMax, 1, 1, BMP_E_SIZE, 0},
        {65536, 65536, 0, BMP_E_SIZE, 0},
    };
    for (const Case& c : cases) {
        int32_t size = kUntouched;
        EXPECT_RESULT(bmpStoredSize(c.stride, c.height, c.overhead, &size), c.result)
            << c.stride << " x " << c.height << " + " << c.overhead;
        EXPECT_EQ(size, c.result == 0 ? c.size : kUntouched)
            << c.stride << " x " << c.height << " + " << c.overhead;
    }
}

TEST(SizeArithmetic, RowCountIsTheMagnitudeOfTheHeight) {
    struct Case {
        int32_t height;
        int32_t result;
        int32_t rows;
    };
    const Case cases[] = {{0, 0, 0},       {480, 0, 480},      {-480, 0, 480},
                          {kMax, 0, kMax}, {kMin + 1, 0, kMax}, {kMin, BMP_E_SIZE, 0}};
    for (const Case& c : cases) {
        int32_t rows = kUntouched;
        EXPECT_RESULT(bmpRowCount(c.height, &rows), c.result) << "height " << c.height;
        EXPECT_EQ(rows, c.result == 0 ? c.rows : kUntouched) << "height " << c.height;
    }
}

TEST(LittleEndian, FieldsReadAndWriteLowByteFirst) {
    const uint8_t bytes[4] = {0x42, 0x4D, 0xF2, 0x81};
    EXPECT_EQ(bmpReadU16le(bytes), 0x4D42);
    EXPECT_EQ(bmpReadU32le(bytes), 0x81F24D42u);  // top bit set: no sign trouble

    uint8_t out[4] = {};
    bmpWriteU32le(out, BMP_TRAILER_TAG);
    EXPECT_EQ(out[0], 0xF2);
    EXPECT_EQ(out[1], 0x73);
    EXPECT_EQ(out[2], 0xAD);
    EXPECT_EQ(out[3], 0x11);
    bmpWriteU16le(out, 0xBEEF);
    EXPECT_EQ(out[0], 0xEF);
    EXPECT_EQ(out[1], 0xBE);
    EXPECT_EQ(out[2], 0xAD);  // a 16-bit write leaves the next bytes alone
}

}  // namespace
