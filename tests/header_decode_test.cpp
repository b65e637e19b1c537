// SPDX-License-Identifier: MIT
// The decoded-header stage both loaders share: which field refuses first, and
// what the record holds once the headers pass.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "bmp_builder.h"
#include "bmp_format.h"
#include "header_decode.h"
#include "result_text.h"
#include "ximg_bmp.h"

namespace {

// Tests the header stage on headers and records built in memory, so no file is opened. Raw headers
// go through bmpDecodeHeaders into a BmpHeaderRecord, and bmpDecodeRowGeometry then works on a
// record that holds a bit count, a width and a row count. bmpCheckInfoCoding is tested apart, on
// the info header alone. The last test sets the writers' geometry against the public size query.
// Cases that vary only in numbers sit in tables, one struct per case.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Starts from a zeroed header with one plane, so compression and the colour count are 0 until a
// test changes them.
BmpInfoHeader infoHeader(uint32_t size, int32_t width, int32_t height, uint16_t bitCount) {
    BmpInfoHeader info{};
    info.biSize = size;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = bitCount;
    return info;
}

// The result is the exact code expected. A negative one marks a refusal and turns on the check
// that the record was left alone.
struct DecodeCase {
    const char* name;
    BmpInfoHeader info;
    int32_t result;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecodeCase. Without it a failure would print the case as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeHeadersTest : public testing::TestWithParam<DecodeCase> {};

// biSize, then biWidth, then biHeight: the first that fails names the code,
// and a refused record is left as it was.
TEST_P(DecodeHeadersTest, RefusesTheFirstBadFieldInFileOrder) {
    const DecodeCase& c = GetParam();
    BmpHeaderRecord record{};
    record.width = 77;
    EXPECT_RESULT(bmpDecodeHeaders(BmpFileHeader{}, c.info, &record), c.result);
    if (c.result < 0) {
        EXPECT_EQ(record.width, 77) << "a refused record was written";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DecodeHeadersTest,
    testing::Values(DecodeCase{"plain", infoHeader(40, 3, 2, 24), 0},
                    DecodeCase{"long header", infoHeader(124, 3, 2, 24), 0},
                    DecodeCase{"any bit count", infoHeader(40, 3, 2, 16), 0},
                    DecodeCase{"short header", infoHeader(39, 3, 2, 24), BMP_E_FORMAT},
                    DecodeCase{"short header beats width", infoHeader(12, -1, kMin, 24),
                               BMP_E_FORMAT},
                    DecodeCase{"negative width", infoHeader(40, -1, 2, 24), BMP_E_SIZE},
                    DecodeCase{"lowest height", infoHeader(40, 3, kMin, 24), BMP_E_SIZE},
                    DecodeCase{"highest height", infoHeader(40, 3, kMax, 24), 0}),
    [](const testing::TestParamInfo<DecodeCase>& param) {
        // GoogleTest takes only letters, digits and underscores in a parameter name, so "short
        // header beats width" becomes "short_header_beats_width".
        std::string name = param.param.name;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(DecodeHeaders, RecordHoldsTheCheckedFields) {
    BmpFileHeader file{};
    file.bfOffBits = 0x80000436u;
    BmpInfoHeader info = infoHeader(108, 9, -5, 4);
    info.biClrUsed = 3;
    BmpHeaderRecord record{};
    ASSERT_RESULT(bmpDecodeHeaders(file, info, &record), 0);
    EXPECT_EQ(record.pixelOffset, 0x80000436u);
    EXPECT_EQ(record.infoSize, 108u);
    EXPECT_EQ(record.width, 9);
    EXPECT_EQ(record.rows, 5);
    EXPECT_TRUE(record.topDown);
    EXPECT_EQ(record.bitCount, 4u);
    EXPECT_EQ(record.coloursUsed, 3u);
    info.biHeight = 5;
    ASSERT_RESULT(bmpDecodeHeaders(file, info, &record), 0);
    EXPECT_FALSE(record.topDown);
}

// The coding fields: any compression value but 0 is refused, and ahead of a
// plane count other than 1, so a compressed file is always named compressed.
// The loaders' and the probe's answers to the same files are in the
// malformed-file tests.
struct CodingCase {
    const char* name;
    uint16_t planes;
    uint32_t compression;
    int32_t result;
};

void PrintTo(const CodingCase& c, std::ostream* os) { *os << c.name; }

class CheckInfoCoding : public testing::TestWithParam<CodingCase> {};

TEST_P(CheckInfoCoding, CompressionOutranksThePlaneCount) {
    BmpInfoHeader info = infoHeader(40, 1, 1, 8);
    info.biPlanes = GetParam().planes;
    info.biCompression = GetParam().compression;
    EXPECT_RESULT(bmpCheckInfoCoding(info), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CheckInfoCoding,
    testing::Values(CodingCase{"Uncompressed", 1, 0, 0}, CodingCase{"Planes2", 2, 0, BMP_E_FORMAT},
                    CodingCase{"Planes0", 0, 0, BMP_E_FORMAT},
                    CodingCase{"Compression1", 1, 1, BMP_E_COMPRESSION},
                    CodingCase{"CompressionHighBit", 1, 0x80000000u, BMP_E_COMPRESSION},
                    CodingCase{"Planes2Compression1", 2, 1, BMP_E_COMPRESSION},
                    CodingCase{"Planes2Compression2", 2, 2, BMP_E_COMPRESSION},
                    CodingCase{"Planes0Compression3", 0, 3, BMP_E_COMPRESSION}),
    [](const testing::TestParamInfo<CodingCase>& param) { return std::string(param.param.name); });

// Two outcomes are kept apart: result is what the call returns, while depthStatus is left in the
// record for a bit count that has no row rule and does not make the call fail.
struct GeometryCase {
    uint32_t bitCount;
    int32_t width;
    int32_t rows;
    int32_t result;
    int32_t depthStatus;
    int32_t rowBytes;  // meaningful when result and depthStatus are 0
    int32_t stride;
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << c.bitCount << " bits, " << c.width << " x " << c.rows;
}

class RowGeometryTest : public testing::TestWithParam<GeometryCase> {};

TEST_P(RowGeometryTest, SizesRowsOrPostponesTheBitCount) {
    const GeometryCase& c = GetParam();
    BmpHeaderRecord record{};
    record.bitCount = c.bitCount;
    record.width = c.width;
    record.rows = c.rows;
    ASSERT_RESULT(bmpDecodeRowGeometry(&record), c.result);
    EXPECT_EQ(record.depthStatus, c.depthStatus);
    if (c.result < 0 || c.depthStatus < 0) return;
    EXPECT_EQ(record.rowBytes, c.rowBytes);
    EXPECT_EQ(record.stride, c.stride);
}

// Row bytes round up to whole bytes and strides to a multiple of four: 9 pixels of 4 bits are 36
// bits, so 5 bytes and a stride of 8. An empty row still has a stride of 4. At the limit, kMax / 3
// + 1 is 715827883, and three times that is 2147483649, just past int32. By contrast 1024 x
// 2097152 rows makes 2^31 bytes in total and still passes.
INSTANTIATE_TEST_SUITE_P(
    Rows, RowGeometryTest,
    testing::Values(GeometryCase{1, 9, 2, 0, 0, 2, 4}, GeometryCase{4, 9, 2, 0, 0, 5, 8},
                    GeometryCase{8, 0, 2, 0, 0, 0, 4}, GeometryCase{24, 5, 3, 0, 0, 15, 16},
                    // A bit count without a row rule is noted, not refused,
                    // even where its sizes could not be formed.
                    GeometryCase{16, kMax, kMax, 0, BMP_E_DEPTH, 0, 0},
                    GeometryCase{2, 1, 1, 0, BMP_E_DEPTH, 0, 0},
                    // 3 x width must fit int32; all stored rows together
                    // may pass it.
                    GeometryCase{24, kMax / 3 + 1, 1, BMP_E_SIZE, 0, 0, 0},
                    GeometryCase{8, 1024, kMax / 1024 + 1, 0, 0, 1024, 1024},
                    GeometryCase{24, 1, kMax, 0, 0, 3, 4},
                    GeometryCase{8, 1024, kMax / 1024, 0, 0, 1024, 1024}));

// The writers' geometry against the format's rule worked out apart from the
// codec (bmp_builder's): a row's bytes, its zero padding to the 4-byte
// stride, and the file's size as the overhead and the stored rows. The size
// query gives this size; that the writers fill exactly it is in store_test.cpp.
TEST(BmpStoreGeometry, FollowsTheFormatsRowRule) {
    const std::array<int32_t, 7> widths{0, 1, 3, 4, 5, 7, 1000};
    const std::array<int32_t, 3> heights{0, 1, 7};
    for (const uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        const int32_t overhead = bits == 8 ? kBmpWithPaletteOverhead : kBmpWithoutPaletteOverhead;
        for (const int32_t width : widths) {
            for (const int32_t height : heights) {
                const std::string where =
                    std::to_string(bits) + " bits, " + std::to_string(width) + " x " + std::to_string(height);
                BmpStoreGeometry geometry{};
                ASSERT_RESULT(bmpStoreGeometry(width, height, bits, overhead, &geometry), 0) << where;
                const int32_t rowBytes = test::rowBytes(bits, width);
                const int32_t stride = test::rowStride(bits, width);
                EXPECT_EQ(geometry.rowBytes, rowBytes) << where;
                EXPECT_EQ(geometry.padding, stride - rowBytes) << where;
                EXPECT_EQ(geometry.fileSize, overhead + stride * height) << where;
                int32_t size = 0;
                ASSERT_RESULT(ximg_bmpGetStorageSize(width, height, bits, &size), 0) << where;
                EXPECT_EQ(size, 54 + (bits == 8 ? 1024 : 0) + stride * height + 20) << where;
            }
        }
    }
}

}  // namespace
