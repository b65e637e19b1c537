// SPDX-License-Identifier: MIT
// The palette-index unpacker: every form this machine runs gives what a plain
// per-pixel reference gives at every width modulo 32 and beyond several vector
// steps, from unaligned buffers, reading only the packed bytes of the pixels
// and writing nothing past them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "grey_convert.h"
#include "kernels/index_kernels.h"
#include "kernel_cases.h"
#include "test_files.h"
#include "ximg_bmp.h"

namespace {

using Bytes = std::vector<uint8_t>;

using test::exactCopy;
using test::randomBytes;
using Output = test::GuardedOutput;
constexpr uint8_t kGuard = Output::kGuard;

// 0 to 140 covers every width modulo 32 and modulo 64 after zero, one and two
// vector steps; the longer ones run many steps before a tail.
std::vector<size_t> testWidths() {
    std::vector<size_t> widths;
    for (size_t width = 0; width <= 140; ++width) widths.push_back(width);
    for (size_t width : {255u, 256u, 257u, 1000u, 4099u}) widths.push_back(width);
    return widths;
}

BmpIndexTable randomTable(uint32_t seed) {
    const Bytes bytes = randomBytes(256, seed);
    BmpIndexTable table{};
    std::copy(bytes.begin(), bytes.end(), table.begin());
    return table;
}

size_t packedBytes(uint32_t bitCount, size_t pixels) { return (pixels * bitCount + 7) / 8; }

// Index of pixel x in a packed row, first pixel in the most significant bits.
uint32_t indexAt(const Bytes& packed, uint32_t bitCount, size_t x) {
    const size_t bit = x * bitCount;
    const uint32_t byte = packed[bit / 8];
    const auto shift = static_cast<uint32_t>(8 - bitCount - bit % 8);
    return (byte >> shift) & ((1u << bitCount) - 1u);
}

Bytes reference(const Bytes& packed, uint32_t bitCount, size_t pixels, const BmpIndexTable& table) {
    Bytes out(pixels);
    for (size_t x = 0; x < pixels; ++x) out[x] = table[indexAt(packed, bitCount, x)];
    return out;
}

// Runs `unpack` over rows of every test width at four source and output
// offsets, with a random table for each unless `fixed` gives one.
template <class Unpack>
void expectMatchesReference(Unpack unpack, uint32_t bitCount,
                            const BmpIndexTable* fixed = nullptr) {
    for (size_t width : testWidths()) {
        for (size_t offset = 0; offset < 4; ++offset) {
            const auto seed = static_cast<uint32_t>(width * 4 + offset);
            const Bytes packed = randomBytes(packedBytes(bitCount, width), seed);
            const BmpIndexTable table = fixed != nullptr ? *fixed : randomTable(seed + 1000u);
            const Bytes source = exactCopy(packed, offset);
            Output out(width, (offset + 1) % 4);
            unpack(source.data() + offset, width, table, out.data());
            ASSERT_EQ(out.contents(), reference(packed, bitCount, width, table))
                << bitCount << " bits, " << width << " pixels, offset " << offset;
            ASSERT_TRUE(out.guardsIntact())
                << bitCount << " bits, " << width << " pixels, offset " << offset;
        }
    }
}

class IndexKernelTest : public testing::TestWithParam<BmpKernelSet> {
protected:
    void SetUp() override {
        if (!kernelSetSupported(GetParam()))
            GTEST_SKIP() << setName(GetParam()) << " does not run on this machine";
        kernels_ = indexKernelsFor(GetParam());
    }
    BmpIndexKernels kernels_{};
};

TEST_P(IndexKernelTest, OneBitRowsMatchTheReference) {
    expectMatchesReference(kernels_.unpack1, 1);
}

TEST_P(IndexKernelTest, FourBitRowsMatchTheReference) {
    expectMatchesReference(kernels_.unpack4, 4);
}

TEST_P(IndexKernelTest, EightBitRowsMatchTheReference) {
    expectMatchesReference(kernels_.lookUp8, 8);
}

// Every index in every lane position: the slice each index falls in, and the
// saturation at the largest indices, would show here.
TEST_P(IndexKernelTest, EveryIndexFindsItsValueInEveryLane) {
    const BmpIndexTable table = randomTable(31);
    for (size_t shift = 0; shift < 64; ++shift) {
        Bytes packed(256 + 64);
        for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<uint8_t>(i + shift);
        Bytes out(packed.size());
        kernels_.lookUp8(packed.data(), packed.size(), table, out.data());
        ASSERT_EQ(out, reference(packed, 8, packed.size(), table)) << "shift " << shift;
    }
}

// Bits and nibbles whose order is the point: one set bit walking through a
// 64-pixel row, and nibbles 0 to 15 in each position of a 128-pixel row.
TEST_P(IndexKernelTest, BitAndNibbleOrderHoldsInEveryLanePosition) {
    BmpIndexTable table{};
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(200 + i % 16);
    for (size_t pixel = 0; pixel < 64; ++pixel) {
        Bytes packed(8, 0);
        packed[pixel / 8] = static_cast<uint8_t>(0x80u >> (pixel % 8));
        Bytes out(64);
        kernels_.unpack1(packed.data(), 64, table, out.data());
        ASSERT_EQ(out, reference(packed, 1, 64, table)) << "bit of pixel " << pixel;
    }
    for (uint8_t nibble = 0; nibble < 16; ++nibble) {
        Bytes packed(64);
        for (size_t i = 0; i < packed.size(); ++i)
            packed[i] = static_cast<uint8_t>((size_t{nibble} << 4) | ((nibble + i) & 0x0Fu));
        Bytes out(128);
        kernels_.unpack4(packed.data(), 128, table, out.data());
        ASSERT_EQ(out, reference(packed, 4, 128, table)) << "nibble " << int{nibble};
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, IndexKernelTest,
                         testing::ValuesIn(test::kEveryKernelSet),
                         [](const testing::TestParamInfo<BmpKernelSet>& param) {
                             return setName(param.param);
                         });

// An 8-bit file through the loader with a random palette, both row orders:
// whole vectors and tails in every row.
TEST(IndexLookUp, EightBitLoadsMatchTheReference) {
    constexpr int32_t kWidth = 1027;
    constexpr int32_t kHeight = 65;
    const test::Picture picture = test::randomPicture(kWidth, kHeight, 21);
    const BmpIndexTable table = randomTable(22);
    for (bool bottomUp : {true, false}) {
        test::BmpLayout layout = test::pictureLayout(8, kWidth, picture, bottomUp);
        for (size_t i = 0; i < 256; ++i) layout.palette.push_back({table[i], 0, 0, 0});
        const Bytes file = test::buildBmp(layout);
        test::Image8 image;
        ASSERT_GE(ximg_bmpLoadFromMemory8(file.data(), static_cast<int32_t>(file.size()), &image.image), 0);
        BmpIndexTable grey{};
        for (size_t i = 0; i < 256; ++i) grey[i] = static_cast<uint8_t>(table[i] / 3);
        Bytes want;
        for (const Bytes& row : picture)
            for (uint8_t index : row) want.push_back(grey[index]);
        EXPECT_EQ(image.pixels(), want) << (bottomUp ? "bottom-up" : "top-down");
    }
}

// The dispatcher reaches the kernel of each palette depth and leaves the
// output alone for any other bit count.
TEST(IndexUnpack, EachDepthReachesItsKernelAndOthersWriteNothing) {
    const BmpIndexTable table = randomTable(5);
    const Bytes packed = randomBytes(77, 6);
    for (uint32_t bitCount : {1u, 4u, 8u}) {
        Output out(77, 1);
        bmpUnpackIndices(bitCount, packed.data(), 77, table, out.data());
        EXPECT_EQ(out.contents(), reference(packed, bitCount, 77, table)) << bitCount << " bits";
        EXPECT_TRUE(out.guardsIntact()) << bitCount << " bits";
    }
    for (uint32_t bitCount : {0u, 2u, 16u, 24u}) {
        Output out(77, 1);
        bmpUnpackIndices(bitCount, packed.data(), 77, table, out.data());
        EXPECT_EQ(out.contents(), Bytes(77, kGuard)) << bitCount << " bits";
    }
}

// A grey ramp is the identity; a table that differs in any one entry is not,
// and an 8-bit row through it is looked up, not copied.
TEST(IndexUnpack, OnlyAGreyRampCountsAsTheIdentity) {
    BmpIndexTable ramp{};
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
    EXPECT_TRUE(bmpIsIdentityTable(ramp));
    Bytes row(256);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(255 - i);
    for (size_t changed : {0u, 1u, 128u, 255u}) {
        BmpIndexTable table = ramp;
        table[changed] = static_cast<uint8_t>(table[changed] ^ 0x40u);
        EXPECT_FALSE(bmpIsIdentityTable(table)) << "entry " << changed;
        Bytes out(row.size());
        greyRowConverter(8, table)(row.data(), out.data(), static_cast<int32_t>(row.size()), table);
        EXPECT_EQ(out, reference(row, 8, row.size(), table)) << "entry " << changed;
    }
    Bytes out(row.size());
    greyRowConverter(8, ramp)(row.data(), out.data(), static_cast<int32_t>(row.size()), ramp);
    EXPECT_EQ(out, row);
}

}  // namespace
