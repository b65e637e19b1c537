// SPDX-License-Identifier: MIT
// Malformed files against the grey loader (from memory), the three-plane
// loader (from a FILE) and, where it matters, the probe: each file gives one
// exact result, both into an image without storage and into one with storage
// narrower than the file (tall enough that no rows are passed over, so the
// two give the same result).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "entry_points.h"
#include "reference_decoder.h"
#include "result_text.h"
#include "test_files.h"
#include "ximg_bmp.h"

namespace {

using test::Bytes;
using test::BmpLayout;

// Stands for "any non-negative result" in the table.
constexpr int32_t kSucceeds = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// A wanted or given code as a failure names it; kSucceeds is any success.
std::string describe(int32_t code) {
    return code == kSucceeds ? "success" : test::resultText(code);
}

bool matches(int32_t expected, int32_t result) {
    return expected == kSucceeds ? result >= 0 : result == expected;
}

// ---- fixtures: small valid files that each row alters ----

// 8 bits, 3 x 2, bottom-up, a 256-entry palette in which entry i is grey 255 - i,
// so a palette read from the wrong place shows in the pixels.
BmpLayout grey8() {
    BmpLayout layout = test::pictureLayout(8, 3, {{0, 1, 2}, {3, 4, 5}}, true);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(255 - i);
        layout.palette.push_back({v, v, v, 0});
    }
    return layout;
}
const Bytes kGrey8Pixels = {255, 254, 253, 252, 251, 250};

// 24 bits, 3 x 2, bottom-up.
BmpLayout colour24() {
    return test::pictureLayout(24, 3, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}},
                             true);
}

BmpLayout with(BmpLayout layout, const std::function<void(BmpLayout&)>& change) {
    change(layout);
    return layout;
}

Bytes build(const BmpLayout& layout) { return test::buildBmp(layout); }

Bytes truncated(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

// A palette-depth file whose palette holds `entries` grey entries.
BmpLayout paletteDepth(uint16_t bits, int entries) {
    BmpLayout layout = colour24();
    layout.bitCount = bits;
    layout.palette = test::greyPalette(entries);
    layout.pixels.assign(16, 0);
    return layout;
}

// The headers alone, claiming a size no row data follow.
Bytes headersOnly(uint16_t bits, int32_t width, int32_t height) {
    BmpLayout layout;
    layout.bitCount = bits;
    layout.width = width;
    layout.height = height;
    return build(layout);
}

struct MalformedCase {
    std::string name;
    Bytes file;
    int32_t grey;                 // ximg_bmpLoadFromMemory8
    int32_t plane;                // ximg_bmpLoad3Plane8
    std::optional<int32_t> probe; // ximg_bmpGetImageSize, where the probe has a say
    std::optional<Bytes> greyPixels;  // what an image without storage holds, top row first
    // What both loaders give into an image with storage, where that differs.
    std::optional<int32_t> intoStorage = std::nullopt;
};

std::ostream& operator<<(std::ostream& out, const MalformedCase& c) { return out << c.name; }

// Negative widths of every depth, down to the most negative: refused before
// any row is sized, by both loaders; the probe reports them as stored.
std::vector<MalformedCase> negativeWidthCases() {
    const struct {
        uint16_t bits;
        std::vector<int32_t> widths;
    } depths[] = {{1, {-1, -7, -8, -9, -17, kInt32Min}},
                  {4, {-1, -3, -4, kInt32Min}},
                  {8, {-5}},
                  {24, {-715827882, -715827883, kInt32Min}}};
    std::vector<MalformedCase> cases;
    for (const auto& depth : depths)
        for (const int32_t width : depth.widths) {
            BmpLayout layout = depth.bits == 24 ? colour24() : depth.bits == 8 ? grey8()
                                                                             : paletteDepth(depth.bits, 1 << depth.bits);
            layout.width = width;
            const std::string magnitude = width == kInt32Min ? "Minimum" : std::to_string(-int64_t{width});
            cases.push_back({"NegativeWidth" + std::to_string(depth.bits) + "Bit" + magnitude, build(layout),
                             BMP_E_SIZE, BMP_E_SIZE, 0, {}});
        }
    return cases;
}

std::vector<MalformedCase> sizeCases() {
    return {
        {"NegativeWidth", build(with(colour24(), [](BmpLayout& s) { s.width = -3; })), BMP_E_SIZE,
         BMP_E_SIZE, 0, {}},
        {"MinimumWidth", build(with(grey8(), [](BmpLayout& s) { s.width = kInt32Min; })), BMP_E_SIZE,
         BMP_E_SIZE, 0, {}},
        // Refused before the palette: the missing palette is never read.
        {"NegativeWidthBeforePalette", truncated(build(with(grey8(), [](BmpLayout& s) { s.width = -1; })), 54),
         BMP_E_SIZE, BMP_E_SIZE, 0, {}},
        {"MinimumHeight", build(with(colour24(), [](BmpLayout& s) { s.height = kInt32Min; })),
         BMP_E_SIZE, BMP_E_SIZE, 0, {}},
        {"MinimumHeightBeforePalette",
         truncated(build(with(grey8(), [](BmpLayout& s) { s.height = kInt32Min; })), 60), BMP_E_SIZE,
         BMP_E_SIZE, 0, {}},
        {"RowBytesOverflow24", headersOnly(24, 0x2AAAAAAB, 1), BMP_E_SIZE, BMP_E_SIZE, 0, {}},
        {"StrideOverflow8", build(with(grey8(), [](BmpLayout& s) { s.width = kInt32Max; })), BMP_E_SIZE,
         BMP_E_SIZE, 0, {}},
        {"StrideOverflow8FirstWidth", build(with(grey8(), [](BmpLayout& s) { s.width = kInt32Max - 2; })),
         BMP_E_SIZE, BMP_E_SIZE, 0, {}},
        // Sizes are judged after the palette, so a short palette is found first.
        {"StrideOverflowAfterPalette",
         truncated(build(with(grey8(), [](BmpLayout& s) { s.width = kInt32Max; })), 54 + 400),
         BMP_E_READ, BMP_E_READ, 0, {}},
        // Rows past 2 GiB in all are no size fault. Storage the image library
        // cannot give (over 2^34 bytes a plane) is its refusal; an image with
        // storage passes over the rows that do not fit, past the end, and the
        // rows it would read are not there.
        {"RowsPast2GiBBeyondStorage8",
         build(with(grey8(), [](BmpLayout& s) { s.width = 200000; s.height = 100000; })),
         XIMG_E_TOOLARGE, XIMG_E_TOOLARGE, 0, {}, BMP_E_READ},
        {"RowsPast2GiBBeyondStorage24", headersOnly(24, 150000, 150000), XIMG_E_TOOLARGE,
         XIMG_E_TOOLARGE, 0, {}, BMP_E_READ},
        {"RowsPast2GiBBeyondStorageTopDown", headersOnly(24, 150000, -150000), XIMG_E_TOOLARGE,
         XIMG_E_TOOLARGE, 0, {}, BMP_E_READ},
        // 54 bytes claiming 3,000,000 x 200,000 pixels: no storage, no block.
        {"HugeClaimInHeadersOnly", headersOnly(24, 3000000, 200000), XIMG_E_TOOLARGE, XIMG_E_TOOLARGE,
         0, {}, BMP_E_READ},
        // Rows to pass over beyond what a file system can seek to (ext4 stops
        // at 16 TiB): past the end of the file all the same, where a read
        // finds nothing, from a FILE as from memory.
        {"HugeClaimBeyondTheLargestFile", headersOnly(24, 3000000, 2000000), XIMG_E_TOOLARGE,
         XIMG_E_TOOLARGE, 0, {}, BMP_E_READ},
    };
}

// A 24-bit picture 3 wide and 0 high, its rows said to start at `offBits`,
// with or without an image trailer right after the headers.
Bytes heightZero(uint32_t offBits, bool trailer) {
    BmpLayout layout = colour24();
    layout.height = 0;
    layout.pixels.clear();
    layout.offBits = offBits;
    if (trailer) layout.tail = test::imageTrailer(24, 0, 0);
    return build(layout);
}

std::vector<MalformedCase> positionCases() {
    auto offBits = [](uint32_t value) {
        return build(with(colour24(), [value](BmpLayout& s) { s.offBits = value; }));
    };
    const Bytes valid = build(colour24());
    const auto pastEnd = static_cast<uint32_t>(valid.size() + 1);
    // Rows read from offset 0: the headers' own bytes, bottom row first.
    const Bytes fromHeaders = offBits(0);
    auto mean = [&](size_t at) {
        return test::referenceGreyOf({fromHeaders[at], fromHeaders[at + 1], fromHeaders[at + 2]});
    };
    const Bytes headerPixels = {mean(12), mean(15), mean(18), mean(0), mean(3), mean(6)};
    return {
        {"OffBitsZero", fromHeaders, kSucceeds, kSucceeds, {}, headerPixels},
        {"OffBitsInsideInfoHeader", offBits(30), kSucceeds, kSucceeds, {}, {}},
        // Every input may be placed past its end, as stdio allows; the rows
        // then read short.
        {"OffBitsPastEnd", offBits(pastEnd), BMP_E_READ, BMP_E_READ, {}, {}},
        {"OffBitsLargestSigned", offBits(0x7FFFFFFF), BMP_E_READ, BMP_E_READ, {}, {}},
        // The grey loader takes bfOffBits unsigned; to the three-plane loader,
        // whose offsets are signed 32-bit, these name positions before the file.
        {"OffBits2To31", offBits(0x80000000u), BMP_E_READ, BMP_E_POSITION, {}, {}},
        {"OffBitsAllOnes", offBits(0xFFFFFFFFu), BMP_E_READ, BMP_E_POSITION, {}, {}},
        // No row reaches an image from a picture of height 0: its 0-byte read
        // succeeds wherever the rows would start, past the end too.
        {"HeightZeroOffBitsPastEnd", heightZero(60, false), kSucceeds, kSucceeds, 0, Bytes{}},
        {"HeightZeroOffBitsPastEndWithTrailer", heightZero(200, true), kSucceeds, kSucceeds, 0, Bytes{}},
        {"HeightZeroOffBitsLargestSigned", heightZero(0x7FFFFFFF, true), kSucceeds, kSucceeds, 0, Bytes{}},
        {"HeightZeroTrailerAtOffBits", heightZero(54, true), kSucceeds, kSucceeds, 0, Bytes{}},
        {"HeightZeroOffBits2To31", heightZero(0x80000000u, false), kSucceeds, BMP_E_POSITION, 0, {}},
    };
}

std::vector<MalformedCase> paletteCases() {
    // 2 stored entries and nothing after the rows: reading a third entry would
    // run into the rows and then past the end of the file.
    BmpLayout hugeClrUsed = paletteDepth(1, 2);
    hugeClrUsed.clrUsed = 0xFFFFFFFFu;
    hugeClrUsed.palette = {{0, 0, 0, 0}, {90, 90, 90, 0}};
    hugeClrUsed.pixels = test::packRows(1, 3, {{1, 0, 1}, {0, 1, 1}}, true);
    BmpLayout pastClrUsed = test::pictureLayout(8, 3, {{0, 1, 5}, {255, 1, 0}}, true);
    pastClrUsed.clrUsed = 2;
    pastClrUsed.palette = {{100, 100, 100, 0}, {200, 200, 200, 0}};
    return {
        {"ClrUsedHuge", build(hugeClrUsed), kSucceeds, kSucceeds, {}, Bytes{90, 0, 90, 0, 90, 90}},
        {"IndexPastClrUsedIsBlack", build(pastClrUsed), kSucceeds, kSucceeds, {},
         Bytes{100, 200, 0, 0, 200, 100}},
        // Only the stored entries are read: one byte short of them is a short
        // palette; all of them and no rows is a short pixel read.
        {"ClrUsedPaletteCut", truncated(build(pastClrUsed), 54 + 7), BMP_E_READ, BMP_E_READ, 0, {}},
        {"ClrUsedPaletteEndsTheFile", truncated(build(pastClrUsed), 54 + 8), BMP_E_READ, BMP_E_READ, 0,
         {}},
    };
}

std::vector<MalformedCase> truncationCases() {
    BmpLayout layout = grey8();
    layout.tail = test::imageTrailer(8, 0, 0);
    const Bytes full = build(layout);
    const size_t paletteEnd = 54 + 1024;
    const size_t rowsEnd = paletteEnd + 8;
    struct Cut {
        const char* name;
        size_t length;
        int32_t plane;
        int32_t probe;
    };
    const Cut cuts[] = {
        {"Empty", 0, BMP_E_FORMAT, BMP_E_FORMAT},
        {"OneByte", 1, BMP_E_FORMAT, BMP_E_FORMAT},
        {"SignatureOnly", 2, BMP_E_READ, BMP_E_READ},
        {"FileHeaderOnly", 14, BMP_E_READ, BMP_E_READ},
        {"InfoHeaderCut", 53, BMP_E_READ, BMP_E_READ},
        {"HeadersOnly", 54, BMP_E_READ, 0},
        {"PaletteCut", 54 + 4 * 100 + 2, BMP_E_READ, 0},
        {"PaletteOnly", paletteEnd, BMP_E_READ, 0},
        {"FirstRowCut", paletteEnd + 3, BMP_E_READ, 0},
        {"OneRowMissing", paletteEnd + 4, BMP_E_READ, 0},
    };
    std::vector<MalformedCase> cases;
    for (const Cut& cut : cuts)
        cases.push_back({std::string("Truncated") + cut.name, truncated(full, cut.length), BMP_E_READ,
                         cut.plane, cut.probe, {}});
    cases.push_back({"EndsAtRows", truncated(full, rowsEnd), kSucceeds, kSucceeds, 0, kGrey8Pixels});
    cases.push_back({"EndsInTrailerTag", truncated(full, rowsEnd + 3), kSucceeds, kSucceeds, 0, kGrey8Pixels});
    // The tag is found and the move over the cut trailer ends past the end of
    // the input, which every input allows.
    cases.push_back({"EndsInTrailerAfterTag", truncated(full, rowsEnd + 10), kSucceeds, kSucceeds, 0, kGrey8Pixels});
    return cases;
}

std::vector<MalformedCase> infoSizeCases() {
    auto infoSize = [](uint32_t size, std::optional<Bytes> extension = {}) {
        return build(with(grey8(), [&](BmpLayout& s) {
            s.infoSize = size;
            s.headerExtension = extension;
        }));
    };
    std::vector<MalformedCase> cases;
    for (uint32_t size : {0u, 12u, 16u, 39u})
        cases.push_back({"InfoSize" + std::to_string(size), infoSize(size), BMP_E_FORMAT, BMP_E_FORMAT, 0, {}});
    for (uint32_t size : {64u, 108u, 124u})
        cases.push_back({"InfoSize" + std::to_string(size), infoSize(size), kSucceeds, kSucceeds, 0, kGrey8Pixels});
    // The grey loader's forward move ends past the end of the input, where the
    // palette reads short; without a palette the rows are still found through
    // bfOffBits. The three-plane loader passes over a longer header only to
    // reach a palette: an extension too long for a 32-bit seek is a size it
    // cannot handle, a shorter one past the end leaves the palette unread.
    cases.push_back({"InfoSizeHuge", infoSize(0xFFFFFFFFu, Bytes{}), BMP_E_READ, BMP_E_SIZE, 0, {}});
    cases.push_back({"InfoSizePastEnd", infoSize(4000, Bytes{}), BMP_E_READ, BMP_E_READ, 0, {}});
    cases.push_back({"InfoSizeHugeWithoutPalette",
                     build(with(colour24(), [](BmpLayout& s) {
                         s.infoSize = 0xFFFFFFFFu;
                         s.headerExtension = Bytes{};
                     })),
                     kSucceeds, kSucceeds, 0, {}});
    return cases;
}

std::vector<MalformedCase> fieldCases() {
    std::vector<MalformedCase> cases;
    // Refused from the headers alone: an 8-bit file that ends where its
    // palette would begin gives the header's code, not a short read.
    const struct {
        const char* name;
        void (*change)(BmpLayout&);
        int32_t want;
        std::optional<int32_t> probe;
    } beforePalette[] = {
        {"SignatureSwappedBeforePalette", [](BmpLayout& s) { s.type = 0x424D; }, BMP_E_FORMAT, BMP_E_FORMAT},
        {"Compression1BeforePalette", [](BmpLayout& s) { s.compression = 1; }, BMP_E_COMPRESSION,
         BMP_E_COMPRESSION},
        {"Compression1InfoSize124BeforePalette",
         [](BmpLayout& s) {
             s.compression = 1;
             s.infoSize = 124;
         },
         BMP_E_COMPRESSION, BMP_E_COMPRESSION},
        {"Planes2BeforePalette", [](BmpLayout& s) { s.planes = 2; }, BMP_E_FORMAT, BMP_E_FORMAT},
        {"InfoSize12BeforePalette", [](BmpLayout& s) { s.infoSize = 12; }, BMP_E_FORMAT, std::nullopt},
    };
    for (const auto& c : beforePalette) {
        BmpLayout layout = with(grey8(), c.change);
        const size_t headers = 14 + std::max<size_t>(40, layout.infoSize);
        cases.push_back({c.name, truncated(build(layout), headers), c.want, c.want, c.probe, {}});
    }
    for (uint16_t bits : {uint16_t{0}, uint16_t{16}, uint16_t{32}, uint16_t{30000}})
        cases.push_back({"BitCount" + std::to_string(bits),
                         build(with(colour24(), [bits](BmpLayout& s) { s.bitCount = bits; })), BMP_E_DEPTH,
                         BMP_E_DEPTH, 0, {}});
    cases.push_back({"BitCount2", build(paletteDepth(2, 4)), BMP_E_DEPTH, BMP_E_DEPTH, 0, {}});
    cases.push_back({"BitCount3", build(paletteDepth(3, 8)), BMP_E_DEPTH, BMP_E_DEPTH, 0, {}});
    // The palette comes first, so a short one is what is reported.
    cases.push_back({"BitCount2ShortPalette", truncated(build(paletteDepth(2, 4)), 54 + 8), BMP_E_READ,
                     BMP_E_READ, 0, {}});
    for (uint32_t compression = 1; compression <= 6; ++compression)
        cases.push_back({"Compression" + std::to_string(compression),
                         build(with(grey8(), [compression](BmpLayout& s) { s.compression = compression; })),
                         BMP_E_COMPRESSION, BMP_E_COMPRESSION, BMP_E_COMPRESSION, {}});
    cases.push_back({"Planes0", build(with(colour24(), [](BmpLayout& s) { s.planes = 0; })), BMP_E_FORMAT,
                     BMP_E_FORMAT, BMP_E_FORMAT, {}});
    cases.push_back({"Planes2", build(with(grey8(), [](BmpLayout& s) { s.planes = 2; })), BMP_E_FORMAT,
                     BMP_E_FORMAT, BMP_E_FORMAT, {}});
    cases.push_back({"Compression1InfoSize124", build(with(grey8(), [](BmpLayout& s) {
                         s.compression = 1;
                         s.infoSize = 124;
                     })),
                     BMP_E_COMPRESSION, BMP_E_COMPRESSION, BMP_E_COMPRESSION, {}});
    // Compression outranks the plane count, for every loader and the probe.
    const struct {
        const char* name;
        uint16_t planes;
        uint32_t compression;
    } outranked[] = {{"Planes2Compression1", 2, 1}, {"Planes2Compression2", 2, 2}, {"Planes0Compression3", 0, 3}};
    for (const auto& c : outranked)
        cases.push_back({c.name, build(with(colour24(), [&c](BmpLayout& s) {
                                           s.planes = c.planes;
                                           s.compression = c.compression;
                                       })),
                         BMP_E_COMPRESSION, BMP_E_COMPRESSION, BMP_E_COMPRESSION, {}});
    cases.push_back({"SignatureSwapped", build(with(colour24(), [](BmpLayout& s) { s.type = 0x424D; })),
                     BMP_E_FORMAT, BMP_E_FORMAT, BMP_E_FORMAT, {}});
    return cases;
}

std::vector<MalformedCase> allCases() {
    std::vector<MalformedCase> cases;
    for (auto part : {sizeCases(), negativeWidthCases(), positionCases(), paletteCases(), truncationCases(), infoSizeCases(),
                      fieldCases()})
        cases.insert(cases.end(), part.begin(), part.end());
    return cases;
}

// ---- the loads ----

struct ImageChoice {
    const char* name;
    int32_t width;  // negative: no storage
    int32_t height;
};
constexpr ImageChoice kImageChoices[] = {{"without storage", -1, -1}, {"with 2 x 8 storage", 2, 8}};

bool isBound(const void* image) {
    int32_t bound = 0;
    return ximg_image_getIsBound(image, &bound) >= 0 && bound != 0;
}

// Codes the headers give, before an image is given storage.
bool refusedByTheHeaders(int32_t code) {
    return code == BMP_E_SIZE || code == BMP_E_COMPRESSION || code == BMP_E_FORMAT;
}

class Malformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, GreyLoaderGivesTheCodeOfTheFile) {
    const MalformedCase& c = GetParam();
    for (const ImageChoice& choice : kImageChoices) {
        auto image = choice.width < 0 ? std::make_unique<test::Image8>()
                                      : std::make_unique<test::Image8>(choice.width, choice.height);
        const int32_t result =
            ximg_bmpLoadFromMemory8(test::blockStart(c.file), static_cast<int32_t>(c.file.size()),
                                    &image->image);
        const int32_t want = choice.width >= 0 && c.intoStorage ? *c.intoStorage : c.grey;
        EXPECT_TRUE(matches(want, result))
            << "image " << choice.name << ": have " << describe(result) << ", want " << describe(want);
        if (choice.width >= 0) continue;
        if (refusedByTheHeaders(c.grey)) {
            EXPECT_FALSE(isBound(&image->image)) << "storage given before the refusal";
        }
        if (c.greyPixels && result >= 0) {
            EXPECT_EQ(image->pixels(), *c.greyPixels);
        }
    }
}

TEST_P(Malformed, ThreePlaneLoaderGivesTheCodeOfTheFile) {
    const MalformedCase& c = GetParam();
    for (const ImageChoice& choice : kImageChoices) {
        auto image = choice.width < 0 ? std::make_unique<test::Image3Plane8>()
                                      : std::make_unique<test::Image3Plane8>(choice.width, choice.height);
        test::FilePtr file = test::fileWithBytes(c.file);
        const int32_t result = ximg_bmpLoad3Plane8(file.get(), &image->image);
        const int32_t want = choice.width >= 0 && c.intoStorage ? *c.intoStorage : c.plane;
        EXPECT_TRUE(matches(want, result))
            << "image " << choice.name << ": have " << describe(result) << ", want " << describe(want);
        if (choice.width < 0 && refusedByTheHeaders(c.plane)) {
            EXPECT_FALSE(isBound(&image->image)) << "storage given before the refusal";
        }
    }
}

// The same bytes give the same code, size and pixels from every entry point
// of a loader family.
TEST_P(Malformed, EveryEntryPointGivesOneAnswer) {
    EXPECT_TRUE(test::oneAnswerFromEveryEntryPoint(GetParam().file));
}

// Rows whose headers decide the probe's answer.
std::vector<MalformedCase> probeCases() {
    std::vector<MalformedCase> cases;
    for (const MalformedCase& c : allCases())
        if (c.probe) cases.push_back(c);
    return cases;
}

class MalformedProbe : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedProbe, ReportsTheHeadersOrTheirFault) {
    const MalformedCase& c = GetParam();
    test::FilePtr file = test::fileWithBytes(c.file);
    int32_t width = -1;
    int32_t height = -1;
    uint32_t bits = 99;
    const int32_t result = ximg_bmpGetImageSize(file.get(), &width, &height, &bits);
    EXPECT_TRUE(matches(*c.probe, result)) << "have " << describe(result) << ", want " << describe(*c.probe);
    EXPECT_EQ(std::ftell(file.get()), 0L) << "position not restored";
    if (result >= 0) {
        EXPECT_EQ(width, static_cast<int32_t>(test::readU32(c.file, 18)));
        EXPECT_EQ(height, static_cast<int32_t>(test::readU32(c.file, 22)));
        EXPECT_EQ(bits, test::readU16(c.file, 28));
    }
}

std::string caseName(const testing::TestParamInfo<MalformedCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, Malformed, testing::ValuesIn(allCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Table, MalformedProbe, testing::ValuesIn(probeCases()), caseName);

// Every prefix of a valid 4-bit file with a trailer. The grey loader reads
// whole strides and reports a short read until the rows are complete; the
// three-plane loader reads only each row's pixel bytes and passes over the
// padding with a seek, so it needs all but the last row's padding, and it
// reports a failed signature for fewer than 2 bytes. A trailer cut after its
// tag is stepped over all the same, past the end of the input.
int32_t wantGreyPrefix(size_t length, size_t rowsEnd) {
    return length < rowsEnd ? BMP_E_READ : kSucceeds;
}

int32_t wantPlanePrefix(size_t length, size_t pixelBytesEnd) {
    if (length < 2) return BMP_E_FORMAT;
    return length < pixelBytesEnd ? BMP_E_READ : kSucceeds;
}

// Each header byte of a valid file with a trailer set to a few telling
// values, and every prefix of that file: one answer from every entry point.
TEST(MalformedMutations, EveryEntryPointGivesOneAnswer) {
    BmpLayout layout = grey8();
    layout.tail = test::imageTrailer(8, 0, 0);
    const Bytes valid = build(layout);
    for (size_t at = 0; at < 54; ++at) {
        for (const uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
            Bytes mutated = valid;
            mutated[at] = value;
            EXPECT_TRUE(test::oneAnswerFromEveryEntryPoint(mutated))
                << "byte " << at << " set to " << int{value};
        }
    }
    for (size_t length = 0; length <= valid.size(); length += 7)
        EXPECT_TRUE(test::oneAnswerFromEveryEntryPoint(truncated(valid, length)))
            << "first " << length << " bytes";
}

TEST(MalformedPrefixes, EveryPrefixOfAValidFile) {
    BmpLayout layout = test::pictureLayout(4, 5, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}, false);
    layout.palette = test::greyPalette(16);
    layout.tail = test::imageTrailer(8, 0, 0);
    const Bytes full = build(layout);
    const size_t rowsEnd = 54 + 64 + 3 * 4;  // three rows of 3 pixel bytes and 1 padding byte
    for (size_t length = 0; length <= full.size(); ++length) {
        const Bytes prefix = truncated(full, length);
        const int32_t wantGrey = wantGreyPrefix(length, rowsEnd);
        const int32_t wantPlane = wantPlanePrefix(length, rowsEnd - 1);
        test::Image8 grey;
        const int32_t greyResult =
            ximg_bmpLoadFromMemory8(test::blockStart(prefix), static_cast<int32_t>(prefix.size()),
                                    &grey.image);
        EXPECT_TRUE(matches(wantGrey, greyResult))
            << length << " bytes, grey: have " << describe(greyResult) << ", want " << describe(wantGrey);
        test::Image3Plane8 colour;
        test::FilePtr file = test::fileWithBytes(prefix);
        const int32_t planeResult = ximg_bmpLoad3Plane8(file.get(), &colour.image);
        EXPECT_TRUE(matches(wantPlane, planeResult))
            << length << " bytes, three-plane: have " << describe(planeResult) << ", want " << describe(wantPlane);
    }
}

}  // namespace
