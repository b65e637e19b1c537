// SPDX-License-Identifier: MIT
// The 24-bit pixel kernels: every form this machine runs gives exactly what a
// plain per-pixel reference gives, for short rows, every tail length and
// unaligned buffers, and writes nothing past the pixels it was given.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "kernel_cases.h"
#include "kernels/bgr_kernels.h"

namespace {

using Bytes = std::vector<uint8_t>;

using test::exactCopy;
using test::randomBytes;
using Output = test::GuardedOutput;

// Widths 0 to 130 reach every tail after none and one 16-, 32- and 64-pixel
// step; the longer ones run several steps before a tail.
std::vector<size_t> testWidths() {
    std::vector<size_t> widths;
    for (size_t width = 0; width <= 130; ++width) widths.push_back(width);
    for (size_t width : {191u, 192u, 193u, 1000u, 4099u}) widths.push_back(width);
    return widths;
}

class BgrKernelTest : public testing::TestWithParam<BmpKernelSet> {
protected:
    void SetUp() override {
        if (!kernelSetSupported(GetParam()))
            GTEST_SKIP() << setName(GetParam()) << " does not run on this machine";
        kernels_ = bgrKernelsFor(GetParam());
    }
    BmpBgrKernels kernels_{};
};

Bytes greyReference(const Bytes& bgr) {
    Bytes grey(bgr.size() / 3);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>((bgr[3 * i] + bgr[3 * i + 1] + bgr[3 * i + 2]) / 3);
    return grey;
}

// Runs the grey kernel on `bgr` at a source and a destination offset.
void expectGrey(const BmpBgrKernels& kernels, const Bytes& bgr, size_t offset) {
    const size_t pixels = bgr.size() / 3;
    const Bytes source = exactCopy(bgr, offset);
    Output grey(pixels, (offset + 1) % 4);
    kernels.greyFromBgr(source.data() + offset, grey.data(), pixels);
    ASSERT_EQ(grey.contents(), greyReference(bgr)) << pixels << " pixels, offset " << offset;
    ASSERT_TRUE(grey.guardsIntact()) << pixels << " pixels, offset " << offset;
}

TEST_P(BgrKernelTest, GreyIsTheRoundedDownMeanAtEveryWidthAndOffset) {
    for (size_t width : testWidths())
        for (size_t offset = 0; offset < 4; ++offset)
            expectGrey(kernels_, randomBytes(3 * width, static_cast<uint32_t>(width)), offset);
}

// Every blue and green value beside red 0 and red 255: each sum from 0 to 765
// in many lane positions, including the largest, where a rounding or a
// saturating step would show.
TEST_P(BgrKernelTest, GreyIsExactForEverySum) {
    Bytes bgr;
    for (int red : {0, 255})
        for (int blue = 0; blue < 256; ++blue)
            for (int green = 0; green < 256; ++green)
                bgr.insert(bgr.end(), {static_cast<uint8_t>(blue), static_cast<uint8_t>(green),
                                       static_cast<uint8_t>(red)});
    expectGrey(kernels_, bgr, 0);
}

TEST_P(BgrKernelTest, SplitPutsEachChannelInItsPlane) {
    for (size_t width : testWidths()) {
        for (size_t offset = 0; offset < 4; ++offset) {
            const Bytes bgr = randomBytes(3 * width, static_cast<uint32_t>(width) + 7u);
            const Bytes source = exactCopy(bgr, offset);
            Output red(width, offset), green(width, (offset + 1) % 4), blue(width, (offset + 3) % 4);
            kernels_.splitBgr(source.data() + offset, width, red.data(), green.data(), blue.data());
            Bytes wantRed(width), wantGreen(width), wantBlue(width);
            for (size_t i = 0; i < width; ++i) {
                wantBlue[i] = bgr[3 * i];
                wantGreen[i] = bgr[3 * i + 1];
                wantRed[i] = bgr[3 * i + 2];
            }
            ASSERT_EQ(red.contents(), wantRed) << width << " pixels, offset " << offset;
            ASSERT_EQ(green.contents(), wantGreen) << width << " pixels, offset " << offset;
            ASSERT_EQ(blue.contents(), wantBlue) << width << " pixels, offset " << offset;
            ASSERT_TRUE(red.guardsIntact() && green.guardsIntact() && blue.guardsIntact())
                << width << " pixels, offset " << offset;
        }
    }
}

TEST_P(BgrKernelTest, JoinStoresBlueGreenRedTriples) {
    for (size_t width : testWidths()) {
        for (size_t offset = 0; offset < 4; ++offset) {
            const auto seed = static_cast<uint32_t>(width) * 3u;
            const Bytes red = randomBytes(width, seed), green = randomBytes(width, seed + 1u),
                        blue = randomBytes(width, seed + 2u);
            const size_t greenOffset = (offset + 2) % 4;
            const size_t blueOffset = (offset + 1) % 4;
            const Bytes redIn = exactCopy(red, offset);
            const Bytes greenIn = exactCopy(green, greenOffset);
            const Bytes blueIn = exactCopy(blue, blueOffset);
            Output bgr(3 * width, (offset + 3) % 4);
            kernels_.joinBgr(redIn.data() + offset, greenIn.data() + greenOffset,
                             blueIn.data() + blueOffset, width, bgr.data());
            Bytes want;
            for (size_t i = 0; i < width; ++i) want.insert(want.end(), {blue[i], green[i], red[i]});
            ASSERT_EQ(bgr.contents(), want) << width << " pixels, offset " << offset;
            ASSERT_TRUE(bgr.guardsIntact()) << width << " pixels, offset " << offset;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, BgrKernelTest,
                         testing::ValuesIn(test::kEveryKernelSet),
                         [](const testing::TestParamInfo<BmpKernelSet>& param) {
                             return setName(param.param);
                         });

}  // namespace
