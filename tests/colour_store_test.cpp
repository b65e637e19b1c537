// SPDX-License-Identifier: MIT
// The colour writers: 24-bit files from three-plane images, to a FILE (with the
// grey palette), to a path and into a caller's block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bmp_builder.h"
#include "limited_file.h"
#include "reference_decoder.h"
#include "result_text.h"
#include "test_files.h"
#include "xsys.h"
#include "ximg_bmp.h"

namespace {

using test::Bytes;

constexpr size_t kPaletteBytes = 1024;
constexpr uint32_t kUserWord0 = 0xA1B2C3D4;
constexpr uint32_t kUserWord1 = 0x01020304;
constexpr uint8_t kSentinel = 0xEE;
constexpr size_t kGuardBytes = 64;

uint8_t sampleValue(int plane, int32_t x, int32_t y) {
    return static_cast<uint8_t>(x * 7 + y * 13 + plane * 71 + 5);
}

// A bound image with distinct values in every plane and non-zero user words.
void fillSample(test::Image3Plane8& owner) {
    ximg_image3Plane8& image = owner.image;
    for (int plane = 0; plane < 3; ++plane) {
        for (int32_t y = 0; y < image.planes[plane].height; ++y)
            for (int32_t x = 0; x < image.planes[plane].width; ++x)
                owner.setPixel(plane, x, y, sampleValue(plane, x, y));
    }
    image.planes[0].userWord0 = kUserWord0;
    image.planes[0].userWord1 = kUserWord1;
}

// The image's pixels as stored rows, top row first: blue, green, red.
test::Picture storedPicture(const test::Image3Plane8& owner) {
    const ximg_image8& plane0 = owner.image.planes[0];
    test::Picture picture;
    for (int32_t y = 0; y < plane0.height; ++y) {
        Bytes row;
        for (int32_t x = 0; x < plane0.width; ++x) {
            row.push_back(owner.pixel(2, x, y));
            row.push_back(owner.pixel(1, x, y));
            row.push_back(owner.pixel(0, x, y));
        }
        picture.push_back(row);
    }
    return picture;
}

// The expected file, assembled independently of the writer.
Bytes expectedFile(const test::Image3Plane8& owner, bool withPalette) {
    const ximg_image8& plane0 = owner.image.planes[0];
    test::BmpLayout layout = test::pictureLayout(24, plane0.width, storedPicture(owner));
    layout.height = plane0.height;  // also for a picture without rows
    if (withPalette) layout.palette = test::greyPalette(256);
    layout.tail = test::imageTrailer(withPalette ? 8 : 24, plane0.userWord0, plane0.userWord1);
    return test::buildBmp(layout);
}

Bytes storeToFile(const ximg_image3Plane8& image, int32_t* result) {
    test::FilePtr file = test::emptyFile();
    *result = ximg_bmpStore3Plane8(file.get(), &image);
    return test::fileContents(file.get());
}

// A sentinel-filled block of the reported size plus a guard; the guard must
// stay untouched.
struct MemoryResult {
    int32_t result = 0;
    Bytes block;     // the reported size
    bool guardKept = true;
};

MemoryResult storeToMemory(const ximg_image3Plane8& image, size_t size) {
    Bytes buffer(size + kGuardBytes, kSentinel);
    MemoryResult out;
    out.result = ximg_bmpStoreToMemory24(buffer.data(), &image);
    out.guardKept = std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.end(),
                                [](uint8_t b) { return b == kSentinel; });
    buffer.resize(size);
    out.block = std::move(buffer);
    return out;
}

size_t reportedSize(const ximg_image8& plane0) {
    int32_t size = 0;
    EXPECT_EQ(ximg_bmpGetStorageSize(plane0.width, plane0.height, 24, &size), 0);
    return static_cast<size_t>(size);
}

Bytes slice(const Bytes& bytes, size_t offset, size_t count) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(count));
}

std::string describe(const Bytes& have, const Bytes& want) {
    if (have.size() != want.size())
        return "have " + std::to_string(have.size()) + " bytes, want " + std::to_string(want.size());
    const auto diff = std::mismatch(have.begin(), have.end(), want.begin());
    if (diff.first == have.end()) return "equal";
    return "first difference at byte " + std::to_string(diff.first - have.begin()) + ": have " +
           std::to_string(*diff.first) + ", want " + std::to_string(*diff.second);
}

// ---- the known image ----

TEST(ColourStoreKnownImage, RowsAreBlueGreenRedPaddedToFourBytes) {
    test::Image3Plane8 owner(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            owner.setPixel(0, x, y, 200);
            owner.setPixel(1, x, y, 100);
            owner.setPixel(2, x, y, 50);
        }
    const Bytes row{50, 100, 200, 50, 100, 200, 50, 100, 200, 0, 0, 0};

    int32_t fileResult = -1;
    const Bytes file = storeToFile(owner.image, &fileResult);
    const MemoryResult memory = storeToMemory(owner.image, 98);
    ASSERT_EQ(fileResult, 0);
    ASSERT_EQ(memory.result, 0);
    ASSERT_EQ(file.size(), 1122u);
    EXPECT_EQ(test::readU32(file, 2), 1122u);
    EXPECT_EQ(test::readU32(file, 10), 1078u);
    EXPECT_EQ(test::readU32(memory.block, 2), 98u);
    EXPECT_EQ(test::readU32(memory.block, 10), 54u);
    EXPECT_EQ(test::readU16(memory.block, 28), 24u);
    for (size_t r = 0; r < 2; ++r) {
        EXPECT_EQ(slice(file, 1078 + 12 * r, 12), row) << "row " << r;
        EXPECT_EQ(slice(memory.block, 54 + 12 * r, 12), row) << "row " << r;
    }
    EXPECT_EQ(test::readU32(file, 1102 + 8), 8u);
    EXPECT_EQ(test::readU32(memory.block, 78 + 8), 24u);
    EXPECT_TRUE(memory.guardKept);
}

// ---- layout over a table of sizes ----

struct SizeCase {
    int32_t width;
    int32_t height;
};

std::string sizeName(const testing::TestParamInfo<SizeCase>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class ColourStoreLayout : public testing::TestWithParam<SizeCase> {};

TEST_P(ColourStoreLayout, FileFormMatchesTheIndependentLayout) {
    test::Image3Plane8 owner(GetParam().width, GetParam().height);
    fillSample(owner);
    int32_t result = -1;
    const Bytes file = storeToFile(owner.image, &result);
    ASSERT_EQ(result, 0);
    const Bytes want = expectedFile(owner, true);
    EXPECT_EQ(file, want) << describe(file, want);
}

TEST_P(ColourStoreLayout, MemoryFormMatchesLayoutAndReportedSize) {
    test::Image3Plane8 owner(GetParam().width, GetParam().height);
    fillSample(owner);
    const Bytes want = expectedFile(owner, false);
    const size_t size = reportedSize(owner.image.planes[0]);
    ASSERT_EQ(size, want.size());
    const MemoryResult memory = storeToMemory(owner.image, size);
    ASSERT_EQ(memory.result, 0);
    EXPECT_EQ(memory.block, want) << describe(memory.block, want);
    EXPECT_TRUE(memory.guardKept) << "bytes written past the reported size";
}

TEST_P(ColourStoreLayout, FileFormIsMemoryFormWithPaletteInserted) {
    test::Image3Plane8 owner(GetParam().width, GetParam().height);
    fillSample(owner);
    int32_t result = -1;
    const Bytes file = storeToFile(owner.image, &result);
    const MemoryResult memory = storeToMemory(owner.image, reportedSize(owner.image.planes[0]));
    ASSERT_EQ(result, 0);
    ASSERT_EQ(memory.result, 0);

    Bytes derived = memory.block;
    const Bytes palette = slice(file, 54, kPaletteBytes);
    derived.insert(derived.begin() + 54, palette.begin(), palette.end());
    test::writeU32(derived, 2, test::readU32(derived, 2) + kPaletteBytes);
    test::writeU32(derived, 10, test::readU32(derived, 10) + kPaletteBytes);
    test::writeU32(derived, derived.size() - 12, 8);
    EXPECT_EQ(file, derived) << describe(file, derived);
    EXPECT_EQ(test::readU32(file, 2), file.size());
    EXPECT_EQ(test::readU32(memory.block, 2), memory.block.size());
}

// Widths around each padding class, 0 wide and 0 high, and rows longer than
// the writer's interleaving chunk (exactly one, one and a part, two).
INSTANTIATE_TEST_SUITE_P(Sizes, ColourStoreLayout,
                         testing::Values(SizeCase{1, 1}, SizeCase{2, 3}, SizeCase{3, 2},
                                         SizeCase{4, 1}, SizeCase{5, 2}, SizeCase{7, 4},
                                         SizeCase{0, 3}, SizeCase{3, 0}, SizeCase{0, 0},
                                         SizeCase{1024, 2}, SizeCase{1100, 2},
                                         SizeCase{2048, 1}),
                         sizeName);

TEST(ColourStorePadding, RowsArePaddedToTheFourByteStride) {
    struct Case {
        int32_t width;
        size_t pixelBytes;
        size_t padding;
    };
    const Case cases[] = {{0, 0, 4}, {1, 3, 1}, {2, 6, 2}, {3, 9, 3}, {4, 12, 0}, {5, 15, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        constexpr int32_t kRows = 2;
        test::Image3Plane8 owner(c.width, kRows);
        for (int plane = 0; plane < 3; ++plane)
            for (int32_t y = 0; y < kRows; ++y)
                for (int32_t x = 0; x < c.width; ++x) owner.setPixel(plane, x, y, 0xFF);
        const size_t stride = c.pixelBytes + c.padding;
        const MemoryResult memory = storeToMemory(owner.image, 74 + kRows * stride);
        ASSERT_EQ(memory.result, 0);
        EXPECT_TRUE(memory.guardKept);
        for (size_t r = 0; r < kRows; ++r) {
            const auto row = memory.block.begin() + static_cast<std::ptrdiff_t>(54 + r * stride);
            const auto pad = row + static_cast<std::ptrdiff_t>(c.pixelBytes);
            EXPECT_TRUE(std::all_of(row, pad, [](uint8_t b) { return b == 0xFF; })) << "row " << r;
            EXPECT_TRUE(std::all_of(pad, pad + static_cast<std::ptrdiff_t>(c.padding),
                                    [](uint8_t b) { return b == 0; }))
                << "row " << r;
        }
        EXPECT_EQ(test::readU32(memory.block, 54 + kRows * stride), BMP_TRAILER_TAG);
    }
}

TEST(ColourStoreRows, BottomRowIsWrittenFirst) {
    test::Image3Plane8 owner(1, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int plane = 0; plane < 3; ++plane)
            owner.setPixel(plane, 0, y, static_cast<uint8_t>(10 * y + plane));
    const MemoryResult memory = storeToMemory(owner.image, 74 + 3 * 4);
    ASSERT_EQ(memory.result, 0);
    EXPECT_EQ(slice(memory.block, 54, 12), (Bytes{22, 21, 20, 0, 12, 11, 10, 0, 2, 1, 0, 0}));
}

TEST(ColourStoreFile, WritesFromTheCurrentPositionAndLeavesItAfterTheTrailer) {
    test::Image3Plane8 owner(2, 2);
    fillSample(owner);
    const Bytes prefix{'a', 'b', 'c'};
    test::FilePtr file = test::fileWithBytes(prefix);
    ASSERT_EQ(std::fseek(file.get(), 0, SEEK_END), 0);
    ASSERT_EQ(ximg_bmpStore3Plane8(file.get(), &owner.image), 0);
    const Bytes want = expectedFile(owner, true);
    EXPECT_EQ(std::ftell(file.get()), static_cast<long>(prefix.size() + want.size()));
    Bytes all = test::fileContents(file.get());
    ASSERT_EQ(all.size(), prefix.size() + want.size());
    EXPECT_EQ(slice(all, prefix.size(), want.size()), want);
}

// ---- refused images ----

// Images the writers cannot store, each made from a bound 2 x 2 image whose
// records are altered and put back before the owner frees it.
struct RefusalCase {
    const char* name;
    int32_t code;
    void (*alter)(ximg_image3Plane8& image);
};

void setAllPlanes(ximg_image3Plane8& image, int32_t width, int32_t height) {
    for (ximg_image8& plane : image.planes) {
        plane.width = width;
        plane.height = height;
    }
}

const RefusalCase kRefusals[] = {
    {"NegativeWidth", BMP_E_SIZE, [](ximg_image3Plane8& image) { setAllPlanes(image, -1, 2); }},
    {"NegativeHeight", BMP_E_SIZE, [](ximg_image3Plane8& image) { setAllPlanes(image, 2, -1); }},
    // 3 x 100000 bytes a row, 10000 rows: more than a signed 32-bit size.
    {"FileSizeBeyondInt32", BMP_E_SIZE,
     [](ximg_image3Plane8& image) { setAllPlanes(image, 100000, 10000); }},
    {"RowBytesBeyondInt32", BMP_E_SIZE,
     [](ximg_image3Plane8& image) { setAllPlanes(image, 0x40000000, 1); }},
    // Only plane 0 gives the width and row count; the others must match it.
    {"GreenPlaneNarrower", BMP_E_SIZE, [](ximg_image3Plane8& image) { image.planes[1].width = 1; }},
    {"BluePlaneShorter", BMP_E_SIZE, [](ximg_image3Plane8& image) { image.planes[2].height = 1; }},
};

class ColourStoreRefusal : public testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override {
        saved_ = owner_.image;
        GetParam().alter(owner_.image);
    }
    void TearDown() override { owner_.image = saved_; }
    test::Image3Plane8 owner_{2, 2};
    ximg_image3Plane8 saved_{};
};

std::string refusalName(const testing::TestParamInfo<RefusalCase>& info) {
    return info.param.name;
}

TEST_P(ColourStoreRefusal, StdioWriterWritesNothing) {
    int32_t result = 0;
    const Bytes file = storeToFile(owner_.image, &result);
    EXPECT_RESULT(result, GetParam().code);
    EXPECT_TRUE(file.empty()) << file.size() << " bytes written";
}

TEST_P(ColourStoreRefusal, MemoryWriterWritesNothing) {
    const MemoryResult memory = storeToMemory(owner_.image, 0);
    EXPECT_RESULT(memory.result, GetParam().code);
    EXPECT_TRUE(memory.guardKept) << "block touched";
}

TEST_P(ColourStoreRefusal, PathWriterKeepsAnExistingFile) {
    test::TempDir dir;
    const Bytes before{'k', 'e', 'e', 'p'};
    test::writeFileBytes(dir.file(L"out.bmp"), before);
    EXPECT_EQ(ximg_bmpStoreFilename3Plane8(dir.widePath(L"out.bmp").c_str(), &owner_.image),
              GetParam().code);
    EXPECT_EQ(test::readFileBytes(dir.file(L"out.bmp")), before);
}

INSTANTIATE_TEST_SUITE_P(Images, ColourStoreRefusal, testing::ValuesIn(kRefusals), refusalName);

// One row of stride 2147483572: with 74 bytes around it the memory form fits a
// signed 32-bit size, with the palette's 1024 more the file form does not.
TEST(ColourStoreLimits, FileFormRefusedWhereOnlyTheMemoryFormFits) {
    test::Image3Plane8 owner(2, 2);
    const ximg_image3Plane8 saved = owner.image;
    setAllPlanes(owner.image, 715827857, 1);
    int32_t result = 0;
    const Bytes file = storeToFile(owner.image, &result);
    owner.image = saved;
    EXPECT_RESULT(result, BMP_E_SIZE);
    EXPECT_TRUE(file.empty());
}

// Height 0 stores any width, as the query reports: the memory form its size,
// the FILE form 1024 palette bytes more.
TEST(ColourStoreLimits, HeightZeroIsStoredAtEveryWidth) {
    for (const int32_t width : {0, 715827857, 715827883, 0x7FFFFFFF}) {
        test::Image3Plane8 owner(2, 2);
        const ximg_image3Plane8 saved = owner.image;
        setAllPlanes(owner.image, width, 0);
        int32_t result = -1;
        const Bytes file = storeToFile(owner.image, &result);
        const size_t size = reportedSize(owner.image.planes[0]);
        const MemoryResult memory = storeToMemory(owner.image, size);
        owner.image = saved;
        EXPECT_EQ(result, 0) << "width " << width;
        EXPECT_EQ(file.size(), size + 1024) << "width " << width;
        EXPECT_EQ(memory.result, 0) << "width " << width;
        EXPECT_EQ(size, 74u) << "width " << width;
        EXPECT_TRUE(memory.guardKept) << "width " << width;
        ASSERT_GE(memory.block.size(), 54u);
        EXPECT_EQ(test::readU32(memory.block, 18), static_cast<uint32_t>(width));
    }
}

TEST(ColourStoreUnbound, EveryWriterGivesTheWindowCodeAndWritesNothing) {
    test::Image3Plane8 owner;  // no storage
    int32_t result = 0;
    const Bytes file = storeToFile(owner.image, &result);
    EXPECT_RESULT(result, XIMG_E_NOTBOUND);
    EXPECT_TRUE(file.empty());

    const MemoryResult memory = storeToMemory(owner.image, 0);
    EXPECT_RESULT(memory.result, XIMG_E_NOTBOUND);
    EXPECT_TRUE(memory.guardKept);

    test::TempDir dir;
    EXPECT_EQ(ximg_bmpStoreFilename3Plane8(dir.widePath(L"out.bmp").c_str(), &owner.image),
              XIMG_E_NOTBOUND);
    EXPECT_FALSE(std::filesystem::exists(dir.file(L"out.bmp")));
}

// ---- short writes ----

// Writes in each header group, by the byte offsets where they start (the last
// entry is the group's end); relative to the trailer's start for the trailer.
const std::vector<size_t> kFileHeaderWrites{0, 2, 6, 10, 14};
const std::vector<size_t> kInfoHeaderWrites{14, 18, 22, 26, 28, 30, 34, 38, 42, 46, 50, 54};
const std::vector<size_t> kTrailerWrites{0, 4, 8, 12, 16, 20};

// Writes a group still makes after the one refused at byte `cut`.
size_t groupWritesAfter(const std::vector<size_t>& group, size_t cut) {
    for (size_t i = 0; i + 1 < group.size(); ++i) {
        if (cut >= group[i] && cut < group[i + 1]) return group.size() - 2 - i;
    }
    return 0;
}

size_t expectedWritesAfterCut(size_t cut, size_t fileSize) {
    const size_t trailerStart = fileSize - 20;
    if (cut < 14) return groupWritesAfter(kFileHeaderWrites, cut);
    if (cut < 54) return groupWritesAfter(kInfoHeaderWrites, cut);
    if (cut >= trailerStart) return groupWritesAfter(kTrailerWrites, cut - trailerStart);
    return 0;  // palette entry, pixel chunk or padding: the call stops at once
}

class ColourStoreShortWrite : public testing::TestWithParam<SizeCase> {};

TEST_P(ColourStoreShortWrite, EveryCutGivesAPrefixAndStopsAtTheRefusedWrite) {
    if (!test::limitedWriterSupported()) GTEST_SKIP() << "no FILE with a write limit here";
    test::Image3Plane8 owner(GetParam().width, GetParam().height);
    fillSample(owner);
    const Bytes full = expectedFile(owner, true);
    for (size_t cut = 0; cut < full.size(); ++cut) {
        test::WriteLog log;
        test::FilePtr file = test::limitedWriter(cut, &log);
        ASSERT_TRUE(file);
        const int32_t result = ximg_bmpStore3Plane8(file.get(), &owner.image);
        const Bytes want = slice(full, 0, cut);
        ASSERT_RESULT(result, BMP_E_WRITE) << "cut at " << cut;
        ASSERT_EQ(log.accepted, want) << "cut at " << cut << ": " << describe(log.accepted, want);
        ASSERT_EQ(log.writesAfterRefusal, expectedWritesAfterCut(cut, full.size()))
            << "cut at " << cut;
    }
    test::WriteLog log;
    test::FilePtr file = test::limitedWriter(full.size(), &log);
    EXPECT_EQ(ximg_bmpStore3Plane8(file.get(), &owner.image), 0);
    EXPECT_EQ(log.accepted, full);
    EXPECT_EQ(log.refusedWrites, 0u);
}

// A small image (padding of 1 after 15 pixel bytes) and one whose rows span
// two interleaving chunks with no padding.
INSTANTIATE_TEST_SUITE_P(Sizes, ColourStoreShortWrite,
                         testing::Values(SizeCase{5, 2}, SizeCase{1100, 1}, SizeCase{0, 2}),
                         sizeName);

// ---- round trips through the loaders ----

void expectSamePlanes(const test::Image3Plane8& have, const test::Image3Plane8& want) {
    for (int plane = 0; plane < 3; ++plane) {
        EXPECT_EQ(have.image.planes[plane].width, want.image.planes[plane].width) << plane;
        EXPECT_EQ(have.image.planes[plane].height, want.image.planes[plane].height) << plane;
        EXPECT_EQ(have.pixels(plane), want.pixels(plane)) << "plane " << plane;
    }
}

TEST(ColourStoreRoundTrip, FileFormLoadsBackAsThreePlanesForWidthsOneToSeventeen) {
    for (int32_t width = 1; width <= 17; ++width) {
        SCOPED_TRACE("width " + std::to_string(width));
        test::Image3Plane8 original(width, 3);
        fillSample(original);
        test::FilePtr file = test::emptyFile();
        ASSERT_EQ(ximg_bmpStore3Plane8(file.get(), &original.image), 0);
        const long written = std::ftell(file.get());
        std::rewind(file.get());
        test::Image3Plane8 loaded;
        ASSERT_GE(ximg_bmpLoad3Plane8(file.get(), &loaded.image), 0);
        expectSamePlanes(loaded, original);
        EXPECT_EQ(std::ftell(file.get()), written) << "trailer not stepped over";
    }
}

TEST(ColourStoreRoundTrip, MemoryFormLoadsAsGreyMeanOfTheThreePlanes) {
    for (const SizeCase size : {SizeCase{3, 2}, SizeCase{5, 4}, SizeCase{8, 1}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        test::Image3Plane8 original(size.width, size.height);
        fillSample(original);
        Bytes block(reportedSize(original.image.planes[0]));
        ASSERT_EQ(ximg_bmpStoreToMemory24(block.data(), &original.image), 0);
        test::Image8 grey;
        ASSERT_GE(ximg_bmpLoadFromMemory8(block.data(), static_cast<int32_t>(block.size()),
                                          &grey.image), 0);
        ASSERT_EQ(grey.image.width, size.width);
        ASSERT_EQ(grey.image.height, size.height);
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x) {
                const uint8_t want = test::referenceGreyOf(
                    {original.pixel(2, x, y), original.pixel(1, x, y), original.pixel(0, x, y)});
                EXPECT_EQ(grey.pixel(x, y), want) << "at " << x << "," << y;
            }
    }
}

// ---- path writer ----

TEST(ColourStorePath, WritesTheStdioFormAndClosesTheFile) {
    test::Image3Plane8 owner(5, 3);
    fillSample(owner);
    test::TempDir dir;
    ASSERT_EQ(ximg_bmpStoreFilename3Plane8(dir.widePath(L"colour.bmp").c_str(), &owner.image), 0);
    const Bytes written = test::readFileBytes(dir.file(L"colour.bmp"));
    const Bytes want = expectedFile(owner, true);
    EXPECT_EQ(written, want) << describe(written, want);
    // The file was closed: it can be replaced at once.
    ASSERT_EQ(ximg_bmpStoreFilename3Plane8(dir.widePath(L"colour.bmp").c_str(), &owner.image), 0);
    EXPECT_EQ(test::readFileBytes(dir.file(L"colour.bmp")), want);
}

}  // namespace
