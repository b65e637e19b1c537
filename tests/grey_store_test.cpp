// SPDX-License-Identifier: MIT
// The 8-bit writers and the storage-size query: the bytes of a written file,
// the memory form against the FILE form, the path writer, the refusal of
// images that cannot be stored, what the loaders read back, and the FILE
// writer cut short at every byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "limited_file.h"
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

std::string sizeName(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr uint8_t kSentinel = 0xEE;
constexpr size_t kGuardBytes = 64;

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
    ASSERT_EQ(stored.result, 0);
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

struct ImageSize {
    int32_t width;
    int32_t height;
};

std::vector<ImageSize> layoutSizes() {
    std::vector<ImageSize> sizes;
    for (int32_t width = 0; width <= 8; ++width)  // padding 4, 3, 2, 1, 0, 3, 2, 1, 0
        for (int32_t height : {0, 1, 3}) sizes.push_back({width, height});
    sizes.push_back({13, 7});
    sizes.push_back({64, 5});
    return sizes;
}

class GreyStoreSizes : public testing::TestWithParam<ImageSize> {};

// The FILE form is the builder's file; the query reports its length; the
// memory form is the same bytes and touches nothing after them.
TEST_P(GreyStoreSizes, FileMemoryAndQueryAgree) {
    const auto [width, height] = GetParam();
    const test::Picture picture = test::randomPicture(width, height, 5 + 3u * unsigned(width));
    test::Image8 owner(width, height);
    fill(owner, picture);

    const Stored stored = storeToFile(owner.image);
    ASSERT_EQ(stored.result, 0);
    EXPECT_EQ(stored.bytes, expectedFile(width, picture));

    int32_t size = 0;
    ASSERT_EQ(ximg_bmpGetStorageSize(width, height, 8, &size), 0);
    EXPECT_EQ(static_cast<size_t>(size), stored.bytes.size());

    Bytes block(static_cast<size_t>(size) + kGuardBytes, kSentinel);
    ASSERT_EQ(ximg_bmpStoreToMemory8(block.data(), &owner.image), 0);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + size), stored.bytes);
    EXPECT_EQ(Bytes(block.begin() + size, block.end()), Bytes(kGuardBytes, kSentinel))
        << "bytes past the reported size were written";
}

INSTANTIATE_TEST_SUITE_P(WidthsAndHeights, GreyStoreSizes, testing::ValuesIn(layoutSizes()),
                         [](const testing::TestParamInfo<ImageSize>& param) {
                             std::string name = "w";
                             name += std::to_string(param.param.width);
                             name += "h";
                             name += std::to_string(param.param.height);
                             return name;
                         });

TEST(GreyStoreLayout, WritesFromTheFilePositionLeavesItAfterTheTrailerAndKeepsTheImage) {
    test::Image8 owner(6, 4);
    const test::Picture picture = test::randomPicture(6, 4, 3);
    fill(owner, picture);
    const Bytes before = owner.pixels();

    test::FilePtr file = test::fileWithBytes(Bytes{1, 2, 3});
    ASSERT_EQ(std::fseek(file.get(), 0, SEEK_END), 0);
    ASSERT_EQ(ximg_bmpStore8(file.get(), &owner.image), 0);
    const Bytes expected = expectedFile(6, picture);
    EXPECT_EQ(std::ftell(file.get()), static_cast<long>(3 + expected.size()))
        << "the file is left after the trailer";
    const Bytes contents = test::fileContents(file.get());
    EXPECT_EQ(Bytes(contents.begin() + 3, contents.end()), expected)
        << "the BMP starts where the FILE was positioned";
    EXPECT_EQ(owner.pixels(), before);
}

// ---- refusals ----

// Images the writers refuse before writing a byte. The oversized record
// points at a few bytes only: nothing may be read from it.
struct RefusalCase {
    const char* label;
    int32_t width;
    int32_t height;
    bool bound;
    int32_t result;
};

const RefusalCase kRefusals[] = {
    {"without storage", 0, 0, false, XIMG_E_NOTBOUND},
    {"negative width", -3, 2, true, BMP_E_SIZE},
    {"negative height", 3, -2, true, BMP_E_SIZE},
    {"size beyond int32", 70000, 40000, true, BMP_E_SIZE},
    {"stride beyond int32", kMax, 1, true, BMP_E_SIZE},
};

// A hand-built record: any width and height over a tiny buffer.
struct RecordImage {
    uint8_t pixels[16]{};
    ximg_image8 image{};
    explicit RecordImage(const RefusalCase& c) {
        ximg_image8_construct(&image);
        if (!c.bound) return;
        image = ximg_image8{c.width, c.height, kUserWord0, kUserWord1,
                            pixels, 4, 1};
    }
};

TEST(GreyStoreRefusal, FileWriterWritesNothing) {
    for (const RefusalCase& c : kRefusals) {
        RecordImage record(c);
        const Stored stored = storeToFile(record.image);
        EXPECT_RESULT(stored.result, c.result) << c.label;
        EXPECT_TRUE(stored.bytes.empty()) << c.label;
    }
}

TEST(GreyStoreRefusal, MemoryWriterTouchesNothing) {
    for (const RefusalCase& c : kRefusals) {
        RecordImage record(c);
        Bytes block(2048, kSentinel);
        const int32_t result = ximg_bmpStoreToMemory8(block.data(), &record.image);
        EXPECT_RESULT(result, c.result) << c.label;
        EXPECT_EQ(block, Bytes(2048, kSentinel)) << c.label;
    }
}

// An image of height 0 is stored at any width, as the query's size says:
// headers, palette and trailer, with biWidth as the record has it.
TEST(GreyStoreZeroHeight, EveryWidthIsStoredAtTheQuerySize) {
    test::TempDir dir;
    for (const int32_t width : {0, 77, 2147482549, kMax}) {
        uint8_t pixel = 0;
        const ximg_image8 image{width, 0, kUserWord0, kUserWord1, &pixel, 4, 1};
        int32_t size = 0;
        ASSERT_EQ(ximg_bmpGetStorageSize(width, 0, 8, &size), 0) << width;
        const Stored stored = storeToFile(image);
        ASSERT_EQ(stored.result, 0) << "width " << width;
        ASSERT_EQ(stored.bytes.size(), static_cast<size_t>(size)) << "width " << width;
        EXPECT_EQ(test::readU32(stored.bytes, 18), static_cast<uint32_t>(width));
        EXPECT_EQ(test::readU32(stored.bytes, 2), static_cast<uint32_t>(size)) << "bfSize";
        Bytes block(static_cast<size_t>(size) + kGuardBytes, kSentinel);
        ASSERT_EQ(ximg_bmpStoreToMemory8(block.data(), &image), 0) << width;
        EXPECT_EQ(Bytes(block.begin(), block.begin() + size), stored.bytes) << width;
        const std::wstring path = dir.widePath(L"zero.bmp");
        ASSERT_EQ(ximg_bmpStoreFilename8(path.c_str(), &image), 0) << width;
        EXPECT_EQ(test::readFileBytes(dir.file(L"zero.bmp")), stored.bytes) << width;
    }
}

// The path writer refuses before opening, so a file already at the path keeps
// its bytes.
TEST(GreyStoreRefusal, PathWriterLeavesAnExistingFileAlone) {
    test::TempDir dir;
    for (const RefusalCase& c : kRefusals) {
        RecordImage record(c);
        const std::wstring name = L"refused.bmp";
        test::writeFileBytes(dir.file(name), Bytes(10, 1));
        const int32_t result = ximg_bmpStoreFilename8(dir.widePath(name).c_str(), &record.image);
        EXPECT_RESULT(result, c.result) << c.label;
        EXPECT_EQ(test::readFileBytes(dir.file(name)), Bytes(10, 1)) << c.label;
    }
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
        ASSERT_EQ(stored.result, 0) << c.label;
        EXPECT_EQ(stored.bytes, expectedFile(3, picture)) << c.label;
    }
}

// ---- path writer ----

TEST(GreyStorePath, WritesTheSameBytesAsTheFileWriter) {
    test::TempDir dir;
    const test::Picture picture = test::randomPicture(7, 5, 9);
    test::Image8 owner(7, 5);
    fill(owner, picture);
    const std::wstring name = L"grey.bmp";
    // A longer file already there is replaced, not overwritten in part.
    test::writeFileBytes(dir.file(name), Bytes(5000, 0x55));
    ASSERT_EQ(ximg_bmpStoreFilename8(dir.widePath(name).c_str(), &owner.image), 0);
    EXPECT_EQ(test::readFileBytes(dir.file(name)), expectedFile(7, picture));
}

// ---- what the loaders read back ----

// Sizes for the round trips: every width modulo 4, one and many rows.
const ImageSize kSizes[] = {{1, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 3}, {7, 1}, {8, 2}, {33, 9}};

// An image with distinct rows, so a reversed row order shows.
void fillSample(test::Image8& owner, uint32_t seed) {
    fill(owner, test::randomPicture(owner.image.width, owner.image.height, seed));
}

TEST(GreyStoreRoundTrip, MemoryBlockLoadsBack) {
    for (const auto [width, height] : kSizes) {
        test::Image8 source(width, height);
        fillSample(source, 40u + unsigned(width));
        int32_t size = 0;
        ASSERT_EQ(ximg_bmpGetStorageSize(width, height, 8, &size), 0);
        Bytes block(static_cast<size_t>(size));
        ASSERT_EQ(ximg_bmpStoreToMemory8(block.data(), &source.image), 0);

        test::Image8 loaded;
        const int32_t result = ximg_bmpLoadFromMemory8(block.data(), size, &loaded.image);
        ASSERT_GE(result, 0) << sizeName(width, height) << ": " << test::resultText(result);
        ASSERT_EQ(loaded.image.width, width);
        ASSERT_EQ(loaded.image.height, height);
        EXPECT_EQ(loaded.pixels(), source.pixels()) << sizeName(width, height);
    }
}

// Two files back to back in one FILE: the first load must stop after its
// trailer, or the second would not be found.
TEST(GreyStoreRoundTrip, FileLoadStepsOverTheTrailer) {
    for (const auto [width, height] : kSizes) {
        test::Image8 first(width, height);
        test::Image8 second(height, width);
        fillSample(first, 60u + unsigned(width));
        fillSample(second, 80u + unsigned(width));
        test::FilePtr file = test::emptyFile();
        ASSERT_EQ(ximg_bmpStore8(file.get(), &first.image), 0);
        ASSERT_EQ(ximg_bmpStore8(file.get(), &second.image), 0);
        const long total = std::ftell(file.get());
        std::rewind(file.get());

        test::Image8 loadedFirst;
        test::Image8 loadedSecond;
        ASSERT_GE(ximg_bmpLoad8(file.get(), &loadedFirst.image), 0);
        ASSERT_GE(ximg_bmpLoad8(file.get(), &loadedSecond.image), 0)
            << sizeName(width, height);
        EXPECT_EQ(std::ftell(file.get()), total) << "the second trailer is stepped over";
        EXPECT_EQ(loadedFirst.pixels(), first.pixels()) << sizeName(width, height);
        EXPECT_EQ(loadedSecond.pixels(), second.pixels()) << sizeName(width, height);
    }
}

TEST(GreyStoreRoundTrip, PathLoadsBack) {
    test::TempDir dir;
    for (const auto [width, height] : kSizes) {
        test::Image8 source(width, height);
        fillSample(source, 90u + unsigned(height));
        const std::wstring path = dir.widePath(L"round.bmp");
        ASSERT_EQ(ximg_bmpStoreFilename8(path.c_str(), &source.image), 0);
        test::Image8 loaded;
        ASSERT_GE(ximg_bmpLoadFilename8(path.c_str(), &loaded.image), 0)
            << sizeName(width, height);
        EXPECT_EQ(loaded.pixels(), source.pixels()) << sizeName(width, height);
    }
}

// ---- short writes ----

// The limited FILE itself: each fwrite reaches the device once, a cut write
// reports the bytes taken, and later writes report 0 and are logged.
TEST(GreyStoreShortWrite, LimitedFileReportsShortCounts) {
    if (!test::limitedWriterSupported()) GTEST_SKIP() << "no cookie FILEs here";
    test::WriteLog log;
    test::FilePtr file = test::limitedWriter(6, &log);
    ASSERT_NE(file, nullptr);
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(std::fwrite(data, 1, 4, file.get()), 4u);
    EXPECT_EQ(log.refusedWrites, 0u);
    EXPECT_EQ(std::fwrite(data, 1, 4, file.get()), 2u) << "a cut write reports what it stored";
    EXPECT_EQ(log.refusedWrites, 1u);
    EXPECT_EQ(log.writesAfterRefusal, 0u);
    EXPECT_EQ(std::fwrite(data, 1, 4, file.get()), 0u) << "a refused write reports nothing";
    EXPECT_EQ(std::fwrite(data, 1, 1, file.get()), 0u);
    EXPECT_EQ(log.refusedWrites, 3u);
    EXPECT_EQ(log.writesAfterRefusal, 2u);
    EXPECT_EQ(log.accepted, (Bytes{1, 2, 3, 4, 1, 2}));
}

// One fwrite of the writer, and the group whose writes are tested together.
struct Write {
    size_t bytes;
    int group;
};

// The writes the grey FILE writer makes for a padded image, in order: the two
// header groups, one group per palette entry, per row and per padding run,
// and the trailer group.
std::vector<Write> greyWrites(size_t width, size_t height) {
    std::vector<Write> writes;
    int group = 0;
    for (size_t bytes : {2u, 4u, 4u, 4u}) writes.push_back({bytes, group});
    ++group;
    for (size_t bytes : {4u, 4u, 4u, 2u, 2u, 4u, 4u, 4u, 4u, 4u, 4u}) writes.push_back({bytes, group});
    for (int entry = 0; entry < 256; ++entry) writes.push_back({4, ++group});
    const size_t padding = (width + 3) / 4 * 4 - width;
    for (size_t row = 0; row < height; ++row) {
        writes.push_back({width, ++group});
        writes.push_back({padding, ++group});
    }
    ++group;
    for (int field = 0; field < 5; ++field) writes.push_back({4, group});
    return writes;
}

// Writes still attempted after the one that crosses byte `limit`: the rest of
// its group, since a group's counts are tested only once all are made.
size_t writesAllowedAfterCut(const std::vector<Write>& writes, size_t limit) {
    size_t end = 0;
    for (size_t index = 0; index < writes.size(); ++index) {
        end += writes[index].bytes;
        if (end <= limit) continue;
        size_t rest = 0;
        for (size_t later = index + 1; later < writes.size(); ++later)
            if (writes[later].group == writes[index].group) ++rest;
        return rest;
    }
    return 0;
}

TEST(GreyStoreShortWrite, EveryCutFailsAndStopsAsTheGroupsAllow) {
    if (!test::limitedWriterSupported()) GTEST_SKIP() << "no cookie FILEs here";
    constexpr int32_t kWidth = 5;
    constexpr int32_t kHeight = 3;
    const test::Picture picture = test::randomPicture(kWidth, kHeight, 17);
    test::Image8 owner(kWidth, kHeight);
    fill(owner, picture);
    const Bytes full = expectedFile(kWidth, picture);
    const std::vector<Write> writes = greyWrites(kWidth, kHeight);

    for (size_t limit = 0; limit < full.size(); ++limit) {
        test::WriteLog log;
        test::FilePtr file = test::limitedWriter(limit, &log);
        ASSERT_NE(file, nullptr);
        const int32_t result = ximg_bmpStore8(file.get(), &owner.image);
        ASSERT_RESULT(result, BMP_E_WRITE) << "cut at " << limit;
        ASSERT_EQ(log.accepted, Bytes(full.begin(), full.begin() + static_cast<long>(limit)))
            << "cut at " << limit;
        ASSERT_EQ(log.writesAfterRefusal, writesAllowedAfterCut(writes, limit))
            << "cut at " << limit;
    }
}

TEST(GreyStoreShortWrite, RoomForTheWholeFileSucceeds) {
    if (!test::limitedWriterSupported()) GTEST_SKIP() << "no cookie FILEs here";
    const test::Picture picture = test::randomPicture(5, 3, 17);
    test::Image8 owner(5, 3);
    fill(owner, picture);
    const Bytes full = expectedFile(5, picture);
    for (size_t limit : {full.size(), full.size() + 1}) {
        test::WriteLog log;
        test::FilePtr file = test::limitedWriter(limit, &log);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ximg_bmpStore8(file.get(), &owner.image), 0) << "limit " << limit;
        EXPECT_EQ(log.accepted, full);
        EXPECT_EQ(log.refusedWrites, 0u);
    }
}

}  // namespace
