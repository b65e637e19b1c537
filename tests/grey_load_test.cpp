// SPDX-License-Identifier: MIT
// Grey loading through every entry point: decoding of each bit depth, storage
// and clipping, longer headers and short palettes, the trailer probe, inputs
// that end or fail early. The headers' refusals are in malformed_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "entry_points.h"
#include "failing_reader.h"
#include "reference_decoder.h"
#include "result_text.h"
#include "test_files.h"
#include "ximg.h"
#include "ximg_bmp.h"
#include "xstd.h"
#include "xsys.h"

namespace {

using test::Bytes;
using test::BmpLayout;
using test::PaletteEntry;
using test::Picture;

constexpr uint8_t kSentinel = 0xEE;

// ---- entry points ----

using Entry = test::GreyLoader;
using Outcome = test::Loaded;

const auto& kEntries = test::greyLoaders();

std::string entryName(const Entry& entry) { return entry.name; }

bool readsFile(const Entry& entry) { return entry.medium == test::Medium::File; }
bool showsPosition(const Entry& entry) {
    return entry.medium == test::Medium::File || entry.medium == test::Medium::Stream;
}

Outcome loadThrough(const Entry& entry, const Bytes& bytes, ximg_image8* image) {
    return entry.load(bytes, image);
}

const Entry& memoryEntry() {
    for (const Entry& entry : kEntries)
        if (entry.medium == test::Medium::Memory) return entry;
    return kEntries[0];
}

// A load from a FILE, or from a stream attached to it, at the FILE's
// position; the position after it counts from there.
Outcome loadFromFile(bool throughStream, std::FILE* file, ximg_image8* image) {
    Outcome outcome;
    const long start = std::ftell(file);
    if (!throughStream) {
        outcome.result = ximg_bmpLoad8(file, image);
    } else {
        xstd_stream stream = nullptr;
        EXPECT_GE(xstd_stream_newAttachFileUnowned(&stream, XSTD_STREAM_READ, file), 0);
        outcome.result = ximg_bmpLoadStream8(stream, image);
        xstd_stream_delete(stream);
    }
    outcome.position = std::ftell(file) - start;
    return outcome;
}

// ---- files and the pixels they should give ----

// A file of `picture` with a full random palette for palette depths.
BmpLayout randomFileLayout(uint16_t bitCount, int32_t width, const Picture& picture, bool bottomUp,
                       uint32_t seed) {
    BmpLayout layout = test::pictureLayout(bitCount, width, picture, bottomUp);
    if (bitCount <= 8) layout.palette = test::randomPalette(size_t{1} << bitCount, seed);
    return layout;
}

Picture randomPictureFor(uint16_t bitCount, int32_t width, int32_t height, uint32_t seed) {
    if (bitCount == 24) return test::randomPicture(3 * width, height, seed);
    return test::randomPicture(width, height, seed, 1 << bitCount);
}

void fillImage(test::Image8& image, uint8_t value) {
    for (int32_t y = 0; y < image.image.height; ++y)
        for (int32_t x = 0; x < image.image.width; ++x) image.setPixel(x, y, value);
}

bool isBound(const ximg_image8& image) {
    int32_t bound = 0;
    return ximg_image_getIsBound(&image, &bound) >= 0 && bound != 0;
}

// ---- row conversion ----

// Every sum of blue, green and red (0 to 765) in one 24-bit row, long enough
// that the vector forms and their tails both see it: each grey loader gives
// the rounded-down mean, never a rounded or weighted one.
TEST(GreyMean, EveryLoaderGivesTheRoundedDownMeanForEverySum) {
    constexpr int32_t kSums = 766;
    test::Bytes row;
    for (int32_t sum = 0; sum < kSums; ++sum) {
        const int blue = std::min(sum, 255);
        const int green = std::min(sum - blue, 255);
        row.insert(row.end(), {static_cast<uint8_t>(blue), static_cast<uint8_t>(green),
                               static_cast<uint8_t>(sum - blue - green)});
    }
    const test::Bytes file = test::buildBmp(test::pictureLayout(24, kSums, test::Picture{row}));
    for (const test::GreyLoader& loader : test::greyLoaders()) {
        test::Image8 image;
        ASSERT_RESULT(loader.load(file, &image.image).result, 0) << loader.function;
        for (int32_t sum = 0; sum < kSums; ++sum)
            ASSERT_EQ(image.pixel(sum, 0), sum / 3) << loader.name << ", sum " << sum;
    }
}

// Every depth, widths around each packing boundary, both row orders, into an
// image without storage, compared with a per-pixel reference.
struct DecodeCase {
    uint16_t bitCount;
    int32_t width;
    bool bottomUp;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.bitCount << " bits, width " << c.width << (c.bottomUp ? ", bottom-up" : ", top-down");
}

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, MatchesReferenceGrey) {
    const DecodeCase c = GetParam();
    const int32_t height = 3;
    const auto seed = static_cast<uint32_t>(c.bitCount * 1000 + c.width);
    const Picture picture = randomPictureFor(c.bitCount, c.width, height, seed);
    BmpLayout layout = randomFileLayout(c.bitCount, c.width, picture, c.bottomUp, seed);
    // Padding and the bits after the last pixel must not reach the image.
    Bytes& pixels = layout.pixels;
    const int32_t stride = test::rowStride(c.bitCount, c.width);
    const int32_t used = test::rowBytes(c.bitCount, c.width);
    for (size_t row = 0; row < static_cast<size_t>(height); ++row)
        for (int32_t i = used; i < stride; ++i) pixels[row * static_cast<size_t>(stride) + static_cast<size_t>(i)] = 0xA5;

    test::Image8 image;
    const Outcome outcome = loadThrough(memoryEntry(), test::buildBmp(layout), &image.image);
    ASSERT_GE(outcome.result, 0) << test::resultText(outcome.result);
    ASSERT_EQ(image.image.width, c.width);
    ASSERT_EQ(image.image.height, height);
    EXPECT_EQ(image.pixels(), test::referenceGrey(layout, picture, c.width, height, 0));
}

std::vector<DecodeCase> decodeCases() {
    std::vector<DecodeCase> cases;
    for (uint16_t bits : {uint16_t{1}, uint16_t{4}, uint16_t{8}, uint16_t{24}})
        for (int32_t width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 33, 100})
            for (bool bottomUp : {true, false}) cases.push_back({bits, width, bottomUp});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllDepths, Decode, testing::ValuesIn(decodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& p) {
                             return std::to_string(p.param.bitCount) + "bit_width" +
                                    std::to_string(p.param.width) +
                                    (p.param.bottomUp ? "_bottomUp" : "_topDown");
                         });

// Hand-made rows where the bit and nibble order is the point.
struct PackedCase {
    const char* name;
    uint16_t bitCount;
    int32_t width;
    Bytes stored;  // bottom-up rows, padding included
    Bytes want;    // palette indices, top row first
};

void PrintTo(const PackedCase& c, std::ostream* out) { *out << c.name; }

class PackedRows : public testing::TestWithParam<PackedCase> {};

TEST_P(PackedRows, GiveEachPixelItsIndex) {
    const PackedCase& c = GetParam();
    BmpLayout layout;
    layout.bitCount = c.bitCount;
    layout.width = c.width;
    layout.height = static_cast<int32_t>(c.want.size()) / c.width;
    layout.palette = test::greyPalette(1 << c.bitCount);  // index i is grey i
    layout.pixels = c.stored;
    test::Image8 image;
    const Outcome outcome = loadThrough(memoryEntry(), test::buildBmp(layout), &image.image);
    ASSERT_GE(outcome.result, 0) << test::resultText(outcome.result);
    EXPECT_EQ(image.pixels(), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Bits, PackedRows,
    testing::Values(
        // Width 10: the second byte gives pixels 8 and 9 from its top bits, and
        // the next row starts again at bit 7 of its own first byte.
        PackedCase{"OneBitWidth10", 1, 10, {0x4D, 0x40, 0, 0, 0xB2, 0xFF, 0, 0},
                   {1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1}},
        PackedCase{"FourBitWidth1", 4, 1, {0x9F, 0, 0, 0, 0x3F, 0, 0, 0}, {3, 9}},
        PackedCase{"FourBitWidth3", 4, 3, {0x45, 0x6F, 0, 0, 0x12, 0x3F, 0, 0}, {1, 2, 3, 4, 5, 6}},
        PackedCase{"FourBitWidth5", 4, 5, {0x12, 0x34, 0x5F, 0}, {1, 2, 3, 4, 5}},
        PackedCase{"FourBitWidth7", 4, 7, {0xFE, 0xDC, 0xBA, 0x9F}, {15, 14, 13, 12, 11, 10, 9}}),
    [](const testing::TestParamInfo<PackedCase>& p) { return std::string(p.param.name); });

// ---- through each entry point ----

class GreyLoad : public testing::TestWithParam<Entry> {};

INSTANTIATE_TEST_SUITE_P(Entries, GreyLoad, testing::ValuesIn(kEntries),
                         [](const testing::TestParamInfo<Entry>& p) { return entryName(p.param); });

TEST_P(GreyLoad, TwentyFourBitRowsGiveTheMeanAndPassOverTheirPadding) {
    // Each row is 15 pixel bytes and one padding byte; the padding is set so a
    // wrong stride would show in the next row.
    Picture picture = test::randomPicture(15, 3, 7);
    picture[1][6] = 10;
    picture[1][7] = 20;
    picture[1][8] = 31;  // pixel (2, 1)
    BmpLayout layout = test::pictureLayout(24, 5, picture);
    ASSERT_EQ(layout.pixels.size(), 48u);
    for (size_t row = 0; row < 3; ++row) layout.pixels[row * 16 + 15] = 0xFF;

    test::Image8 image;
    const Outcome outcome = loadThrough(GetParam(), test::buildBmp(layout), &image.image);
    ASSERT_GE(outcome.result, 0) << test::resultText(outcome.result);
    ASSERT_EQ(image.image.width, 5);
    ASSERT_EQ(image.image.height, 3);
    EXPECT_EQ(image.pixel(2, 1), 20);
    EXPECT_EQ(image.pixels(), test::referenceGrey(layout, picture, 5, 3, 0));
}

TEST_P(GreyLoad, EntriesAtOrAboveClrUsedAreNotReadAndGiveZero) {
    // Only two entries are stored and the rows follow them directly.
    BmpLayout layout = test::pictureLayout(8, 4, {{0, 1, 2, 255}, {1, 0, 7, 1}});
    layout.clrUsed = 2;
    layout.palette = {{30, 60, 90, 0}, {200, 201, 202, 0}};
    test::Image8 image;
    const Outcome outcome = loadThrough(GetParam(), test::buildBmp(layout), &image.image);
    ASSERT_GE(outcome.result, 0) << test::resultText(outcome.result);
    EXPECT_EQ(image.pixels(), (Bytes{60, 201, 0, 0, 201, 60, 0, 201}));
}

TEST_P(GreyLoad, ClrUsedAboveTheDepthReadsOnlyTheEntriesTheDepthHas) {
    BmpLayout layout = test::pictureLayout(1, 3, {{1, 0, 1}});
    layout.clrUsed = 300;
    layout.palette = {{9, 9, 9, 0}, {99, 99, 99, 0}};
    test::Image8 image;
    const Outcome outcome = loadThrough(GetParam(), test::buildBmp(layout), &image.image);
    ASSERT_GE(outcome.result, 0) << test::resultText(outcome.result);
    EXPECT_EQ(image.pixels(), (Bytes{99, 9, 99}));
}

// Longer info headers: the bytes after the first 40 are passed over before
// the palette; the rows are found through bfOffBits.
struct HeaderCase {
    const char* name;
    uint16_t bitCount;
    uint32_t infoSize;
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class LongerHeader : public testing::TestWithParam<std::tuple<Entry, HeaderCase>> {};

TEST_P(LongerHeader, PaletteIsReadAfterTheExtraBytes) {
    const auto& [entry, c] = GetParam();
    const Picture picture = randomPictureFor(c.bitCount, 5, 2, c.infoSize);
    BmpLayout layout = randomFileLayout(c.bitCount, 5, picture, true, c.infoSize);
    layout.infoSize = c.infoSize;
    layout.headerExtension = Bytes(c.infoSize - 40, 0xFF);
    test::Image8 image;
    const Outcome outcome = loadThrough(entry, test::buildBmp(layout), &image.image);
    ASSERT_GE(outcome.result, 0) << test::resultText(outcome.result);
    EXPECT_EQ(image.pixels(), test::referenceGrey(layout, picture, 5, 2, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LongerHeader,
    testing::Combine(testing::ValuesIn(kEntries),
                     testing::Values(HeaderCase{"EightBit108", 8, 108},
                                     HeaderCase{"EightBit124", 8, 124},
                                     HeaderCase{"FourBit124", 4, 124},
                                     HeaderCase{"TwentyFourBit124", 24, 124})),
    [](const testing::TestParamInfo<std::tuple<Entry, HeaderCase>>& p) {
        return entryName(std::get<0>(p.param)) + "_" + std::get<1>(p.param).name;
    });

// An image with storage receives the overlap and keeps its other pixels.
struct ClipCase {
    const char* name;
    uint16_t bitCount;
    int32_t fileWidth;
    int32_t fileHeight;
    bool bottomUp;
    int32_t imageWidth;
    int32_t imageHeight;
};

void PrintTo(const ClipCase& c, std::ostream* out) { *out << c.name; }

class Clipping : public testing::TestWithParam<std::tuple<Entry, ClipCase>> {};

TEST_P(Clipping, FillsOnlyTheOverlap) {
    const auto& [entry, c] = GetParam();
    const auto seed = static_cast<uint32_t>(c.fileWidth * 31 + c.fileHeight + c.bitCount);
    const Picture picture = randomPictureFor(c.bitCount, c.fileWidth, c.fileHeight, seed);
    const BmpLayout layout = randomFileLayout(c.bitCount, c.fileWidth, picture, c.bottomUp, seed);
    test::Image8 image(c.imageWidth, c.imageHeight);
    fillImage(image, kSentinel);
    const Outcome outcome = loadThrough(entry, test::buildBmp(layout), &image.image);
    ASSERT_GE(outcome.result, 0) << test::resultText(outcome.result);
    EXPECT_EQ(image.image.width, c.imageWidth);
    EXPECT_EQ(image.image.height, c.imageHeight);
    EXPECT_EQ(image.pixels(),
              test::referenceGrey(layout, picture, c.imageWidth, c.imageHeight, kSentinel));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Clipping,
    testing::Combine(
        testing::ValuesIn(kEntries),
        testing::Values(
            // The top-left of a bottom-up picture, the bottom-left of a top-down one.
            ClipCase{"SixBySixIntoFourByFourBottomUp", 8, 6, 6, true, 4, 4},
            ClipCase{"SixBySixIntoFourByFourTopDown", 8, 6, 6, false, 4, 4},
            ClipCase{"FourByFourIntoEightByEightBottomUp", 8, 4, 4, true, 8, 8},
            ClipCase{"FourByFourIntoEightByEightTopDown", 8, 4, 4, false, 8, 8},
            ClipCase{"SameSize24", 24, 5, 3, true, 5, 3},
            // Narrow and tall storage: a row written past w pixels would
            // reach the next row or the rows below the window.
            ClipCase{"OneBitNarrowBottomUp", 1, 10, 4, true, 3, 8},
            ClipCase{"OneBitNarrowTopDown", 1, 10, 4, false, 3, 8},
            ClipCase{"FourBitNarrowBottomUp", 4, 7, 5, true, 4, 3},
            ClipCase{"FourBitNarrowTopDown", 4, 7, 5, false, 3, 7},
            ClipCase{"TwentyFourBitBottomUp", 24, 5, 3, true, 2, 2},
            ClipCase{"TwentyFourBitTopDown", 24, 5, 3, false, 2, 2},
            ClipCase{"WiderStorageBottomUp", 24, 3, 6, true, 9, 2},
            ClipCase{"ZeroHeightStorage", 8, 4, 4, true, 4, 0},
            ClipCase{"ZeroWidthStorage", 8, 4, 4, true, 0, 3},
            ClipCase{"ZeroWidthFileIntoStorage", 24, 0, 5, false, 4, 3})),
    [](const testing::TestParamInfo<std::tuple<Entry, ClipCase>>& p) {
        return entryName(std::get<0>(p.param)) + "_" + std::get<1>(p.param).name;
    });

// After the rows: a trailer is stepped over, anything else is left unread.
struct TailCase {
    const char* name;
    Bytes tail;
    int64_t stepsPast;  // bytes past the end of the rows the input is left at
};

void PrintTo(const TailCase& c, std::ostream* out) { *out << c.name; }

class Tail : public testing::TestWithParam<std::tuple<Entry, TailCase>> {};

TEST_P(Tail, LeavesTheInputAfterATrailerOrAtTheEndOfTheRows) {
    const auto& [entry, c] = GetParam();
    const Picture picture = test::randomPicture(6, 2, 3);
    BmpLayout layout = test::pictureLayout(24, 2, picture);
    layout.tail = c.tail;
    const Bytes file = test::buildBmp(layout);
    const auto rowsEnd = static_cast<int64_t>(file.size() - c.tail.size());
    test::Image8 image;
    const Outcome outcome = loadThrough(entry, file, &image.image);
    ASSERT_GE(outcome.result, 0) << test::resultText(outcome.result);
    EXPECT_EQ(image.pixels(), test::referenceGrey(layout, picture, 2, 2, 0));
    if (showsPosition(entry)) {
        EXPECT_EQ(outcome.position, rowsEnd + c.stepsPast);
    }
}

Bytes trailerThen(const Bytes& more) {
    Bytes bytes = test::imageTrailer(8, 0x01020304, 0x05060708);
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tail,
    testing::Combine(testing::ValuesIn(kEntries),
                     testing::Values(TailCase{"None", {}, 0},
                                     TailCase{"Trailer", test::imageTrailer(24, 7, 9), 20},
                                     TailCase{"TrailerThenMore", trailerThen({1, 2, 3, 4, 5}), 20},
                                     TailCase{"ThreeStrayBytes", {0xF2, 0x73, 0xAD}, 0},
                                     TailCase{"OtherTag", Bytes(20, 0x5A), 0})),
    [](const testing::TestParamInfo<std::tuple<Entry, TailCase>>& p) {
        return entryName(std::get<0>(p.param)) + "_" + std::get<1>(p.param).name;
    });

TEST_P(GreyLoad, WidthZeroReadsEveryFourByteRow) {
    BmpLayout layout;
    layout.bitCount = 24;
    layout.width = 0;
    layout.height = 3;
    layout.pixels = Bytes(12, 0x77);
    layout.tail = test::imageTrailer(24, 0, 0);
    const Bytes file = test::buildBmp(layout);
    test::Image8 image;
    const Outcome outcome = loadThrough(GetParam(), file, &image.image);
    ASSERT_GE(outcome.result, 0) << test::resultText(outcome.result);
    EXPECT_TRUE(isBound(image.image));
    EXPECT_EQ(image.image.width, 0);
    EXPECT_EQ(image.image.height, 3);
    // The trailer is found only if all three rows were read.
    if (showsPosition(GetParam())) {
        EXPECT_EQ(outcome.position, static_cast<int64_t>(file.size()));
    }
}

TEST_P(GreyLoad, HeightZeroGivesEmptyStorage) {
    BmpLayout layout;
    layout.bitCount = 8;
    layout.width = 5;
    layout.height = 0;
    layout.palette = test::greyPalette(256);
    test::Image8 image;
    const Outcome outcome = loadThrough(GetParam(), test::buildBmp(layout), &image.image);
    ASSERT_GE(outcome.result, 0) << test::resultText(outcome.result);
    EXPECT_TRUE(isBound(image.image));
    EXPECT_EQ(image.image.width, 5);
    EXPECT_EQ(image.image.height, 0);
}

TEST_P(GreyLoad, UnsupportedDepthIsRefusedAfterStorageIsGiven) {
    for (uint16_t bits : {uint16_t{16}, uint16_t{32}, uint16_t{2}, uint16_t{0}}) {
        BmpLayout layout;
        layout.bitCount = bits;
        layout.width = 3;
        layout.height = -2;
        if (bits >= 1 && bits <= 8) layout.palette = test::greyPalette(1 << bits);
        layout.pixels = Bytes(32, 1);
        test::Image8 image;
        const Outcome outcome = loadThrough(GetParam(), test::buildBmp(layout), &image.image);
        EXPECT_RESULT(outcome.result, BMP_E_DEPTH) << bits << " bits";
        EXPECT_TRUE(isBound(image.image)) << bits << " bits";
        EXPECT_EQ(image.image.width, 3) << bits << " bits";
        EXPECT_EQ(image.image.height, 2) << bits << " bits";
    }
}

// ---- inputs that end or fail early ----

// Every grey entry point gives the read's code, and an image without storage
// is given storage only once the headers passed. The headers' own refusals
// (signature, planes, compression, sizes) are in the malformed-file table,
// which holds every loader to one answer.
// What the image holds after the call: no storage, the 3 x 2 of the file,
// or storage of the size the header claims.
enum class Storage { None, FileSize, Claimed };

struct FailureCase {
    const char* name;
    Bytes (*file)();
    int32_t overMemory;  // the code from a memory block, a path or a stream over memory
    int32_t overFile;    // the code from a FILE or a stream over one
    Storage storage;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

BmpLayout validLayout(uint16_t bitCount = 8) {
    const Picture picture = randomPictureFor(bitCount, 3, 2, 11);
    return randomFileLayout(bitCount, 3, picture, true, 11);
}

Bytes withLayout(void (*change)(BmpLayout&)) {
    BmpLayout layout = validLayout();
    change(layout);
    return test::buildBmp(layout);
}

Bytes prefix(size_t length) {
    Bytes bytes = test::buildBmp(validLayout());
    bytes.resize(length);
    return bytes;
}

constexpr bool kAddressSpace32 = sizeof(void*) < 8;

const FailureCase kFailureCases[] = {
    {"Empty", [] { return Bytes{}; }, BMP_E_READ, BMP_E_READ, Storage::None},
    {"ShortFileHeader", [] { return prefix(10); }, BMP_E_READ, BMP_E_READ, Storage::None},
    {"InfoHeaderEndsAt39Bytes",
     [] {
         Bytes bytes = prefix(14 + 39);
         test::writeU32(bytes, 30, 1);  // compressed, but the short read decides
         return bytes;
     },
     BMP_E_READ, BMP_E_READ, Storage::None},
    // Both kinds of stream move 4 GiB on, past the end, and the palette read fails.
    {"InfoSizeBeyondTheInput",
     [] {
         return withLayout([](BmpLayout& s) {
             s.infoSize = 0xFFFFFFFFu;
             s.headerExtension = Bytes{};
         });
     },
     BMP_E_READ, BMP_E_READ, Storage::None},
    // Rows past 2 GiB in all are sized in 64 bits: the image gets its storage
    // and the rows, which the input does not hold, read short before a block
    // is sized from them.
    {"AllRowsPast2GiB8",
     [] { return withLayout([](BmpLayout& s) { s.width = 65536; s.height = 32768; }); }, BMP_E_READ,
     BMP_E_READ, Storage::Claimed},
    {"AllRowsPast2GiBTopDown24",
     [] {
         BmpLayout layout = validLayout(24);
         layout.width = 32768;  // 98304 bytes a row
         layout.height = -21846;
         return test::buildBmp(layout);
     },
     BMP_E_READ, BMP_E_READ, Storage::Claimed},
    {"PaletteTruncated",
     [] {
         BmpLayout layout = validLayout();
         layout.palette.resize(100);
         layout.pixels.clear();
         return test::buildBmp(layout);
     },
     BMP_E_READ, BMP_E_READ, Storage::None},
    {"PaletteEndsInsideAnEntry",
     [] {
         Bytes bytes = test::buildBmp(validLayout(4));
         bytes.resize(54 + 15 * 4 + 2);
         return bytes;
     },
     BMP_E_READ, BMP_E_READ, Storage::None},
    // Every stream may be placed past its end, as a FILE may; the row read fails.
    {"OffBitsPastTheEnd",
     [] {
         BmpLayout layout = validLayout();
         layout.offBits = static_cast<uint32_t>(test::buildBmp(layout).size() + 1);
         return test::buildBmp(layout);
     },
     BMP_E_READ, BMP_E_READ, Storage::FileSize},
    {"OffBitsAtTheTopOfItsRange", [] { return withLayout([](BmpLayout& s) { s.offBits = 0xFFFFFFFFu; }); },
     BMP_E_READ, BMP_E_READ, Storage::FileSize},
    {"PixelsOneByteShort",
     [] {
         Bytes bytes = test::buildBmp(validLayout());
         bytes.pop_back();
         return bytes;
     },
     BMP_E_READ, BMP_E_READ, Storage::FileSize},
    {"PixelsOneRowShort",
     [] {
         Bytes bytes = test::buildBmp(validLayout());
         bytes.resize(bytes.size() - 4);
         return bytes;
     },
     BMP_E_READ, BMP_E_READ, Storage::FileSize},
};

class ShortInput : public testing::TestWithParam<std::tuple<Entry, FailureCase>> {};

TEST_P(ShortInput, GivesTheReadCodeAndStorageOnlyOnceTheHeadersPassed) {
    const auto& [entry, c] = GetParam();
    test::Image8 image;
    const Outcome outcome = loadThrough(entry, c.file(), &image.image);
    // A 32-bit host may have no room for the storage a header claims: the
    // image library says so before a row is read, and the image stays bare.
    if (kAddressSpace32 && c.storage == Storage::Claimed && outcome.result == XSYS_E_OUTOFMEMORY) {
        EXPECT_FALSE(isBound(image.image));
        return;
    }
    const int32_t want = readsFile(entry) ? c.overFile : c.overMemory;
    EXPECT_RESULT(outcome.result, want);
    if (c.storage == Storage::None) {
        EXPECT_FALSE(isBound(image.image)) << "storage was given before the refusal";
    } else if (c.storage == Storage::Claimed) {
        EXPECT_TRUE(isBound(image.image));
    } else {
        EXPECT_TRUE(isBound(image.image));
        EXPECT_EQ(image.image.width, 3);
        EXPECT_EQ(image.image.height, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortInput, testing::Combine(testing::ValuesIn(kEntries), testing::ValuesIn(kFailureCases)),
    [](const testing::TestParamInfo<std::tuple<Entry, FailureCase>>& p) {
        return entryName(std::get<0>(p.param)) + "_" + std::get<1>(p.param).name;
    });

// A read that fails with an I/O error (not the end) right after the rows: the
// end-of-input question fails and the load passes its code on, both from a
// FILE and from a stream the caller attached to it.
TEST(GreyLoadEnd, AReadErrorAfterTheRowsFailsTheLoad) {
    if (!test::failingReaderSupported()) GTEST_SKIP() << "no cookie FILEs here";
    const Bytes bytes = test::buildBmp(validLayout(8));
    for (const bool attached : {false, true}) {
        test::FilePtr file = test::readerFailingFrom(bytes, bytes.size());
        test::Image8 image;
        int32_t result = 0;
        if (attached) {
            xstd_stream stream = nullptr;
            ASSERT_GE(xstd_stream_newAttachFileUnowned(&stream, XSTD_STREAM_READ, file.get()), 0);
            result = ximg_bmpLoadStream8(stream, &image.image);
            xstd_stream_delete(stream);
        } else {
            result = ximg_bmpLoad8(file.get(), &image.image);
        }
        EXPECT_RESULT(result, XSTD_E_READ) << (attached ? "stream" : "FILE");
    }
}

// A header promising more rows than the input holds costs no row block: the
// read would fall short, so every entry point ends with BMP_E_READ before a
// block is sized. Here the rows that reach a 1 x 1024 image would take 2 TiB,
// which no allocator gives, so a block sized first shows as out of memory.
TEST(GreyLoadBound, RowsBeyondTheInputFailAsAShortReadBeforeABlockIsSized) {
    BmpLayout layout = validLayout(8);
    layout.width = 0x7FFFFFF8;  // a stride of 2^31 - 8 bytes
    layout.height = 1024;
    layout.pixels.assign(1000, 7);
    const Bytes bytes = test::buildBmp(layout);
    for (const Entry& entry : kEntries) {
        test::Image8 image(1, 1024);
        const int32_t result = loadThrough(entry, bytes, &image.image).result;
        EXPECT_RESULT(result, BMP_E_READ) << entryName(entry);
    }
}

// A BMP that starts part-way into a FILE reads as if the FILE began there.
TEST(GreyLoadEmbedded, LoadsFromTheFilePosition) {
    const Picture picture = test::randomPicture(4, 3, 5, 256);
    BmpLayout layout = randomFileLayout(8, 4, picture, false, 5);
    layout.tail = test::imageTrailer(8, 0, 0);
    const Bytes bmp = test::buildBmp(layout);
    Bytes bytes = test::randomBytes(37, 1);
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    bytes.push_back(0x42);
    for (const bool throughStream : {false, true}) {
        const char* entry = throughStream ? "stream over the FILE" : "FILE";
        test::FilePtr file = test::fileWithBytes(bytes);
        ASSERT_EQ(std::fseek(file.get(), 37, SEEK_SET), 0);
        test::Image8 image;
        const Outcome outcome = loadFromFile(throughStream, file.get(), &image.image);
        ASSERT_GE(outcome.result, 0) << entry << ": " << test::resultText(outcome.result);
        EXPECT_EQ(image.pixels(), test::referenceGrey(layout, picture, 4, 3, 0)) << entry;
        EXPECT_EQ(outcome.position, static_cast<int64_t>(bmp.size())) << entry;
    }
}

TEST(GreyLoadRepeat, SecondLoadIntoTheSameImageClipsToItsStorage) {
    const Picture small = test::randomPicture(2, 2, 21, 256);
    const Picture large = test::randomPicture(5, 4, 22, 256);
    const BmpLayout smallLayout = randomFileLayout(8, 2, small, true, 21);
    const BmpLayout largeLayout = randomFileLayout(8, 5, large, true, 22);
    test::Image8 image;
    ASSERT_GE(loadThrough(memoryEntry(), test::buildBmp(smallLayout), &image.image).result, 0);
    ASSERT_GE(loadThrough(memoryEntry(), test::buildBmp(largeLayout), &image.image).result, 0);
    EXPECT_EQ(image.pixels(), test::referenceGrey(largeLayout, large, 2, 2, 0));
}

}  // namespace
