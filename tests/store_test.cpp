// SPDX-License-Identifier: MIT
// What the grey and the colour writers share, one table over both families:
// the bytes each form writes and the size the query gives for them, where a
// FILE is left, the refusal of images that cannot be stored, a height of 0 at
// any width, the path form, what the loaders read back, and the FILE form cut
// short at every byte. What one family alone does is in grey_store_test.cpp
// and colour_store_test.cpp; the FILE writers' staging in
// file_store_stage_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "bmp_builder.h"
#include "limited_file.h"
#include "result_text.h"
#include "test_files.h"
#include "writers.h"
#include "ximg.h"
#include "ximg_bmp.h"

namespace {

using test::Bytes;
using test::Writer;
using test::WriterImage;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr uint8_t kSentinel = 0xEE;
constexpr size_t kGuardBytes = 64;

struct Size {
    int32_t width;
    int32_t height;
};

std::string sizeName(Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

Bytes storeToFile(const WriterImage& image, int32_t* result) {
    test::FilePtr file = test::emptyFile();
    *result = image.storeToFile(file.get());
    return test::fileContents(file.get());
}

// ---- the bytes of each form ----

// Every width modulo 4 at heights 0, 1 and 3, 0 wide and 0 high, and rows
// longer than the colour writer's interleaving chunk (exactly one, one and a
// part, two).
std::vector<Size> layoutSizes() {
    std::vector<Size> sizes;
    for (int32_t width = 0; width <= 8; ++width)  // padding 4, 3, 2, 1, 0, 3, 2, 1, 0
        for (int32_t height : {0, 1, 3}) sizes.push_back({width, height});
    for (const Size size : {Size{13, 7}, Size{64, 5}, Size{3, 2}, Size{5, 2}, Size{7, 4}, Size{1024, 2},
                            Size{1100, 2}, Size{2048, 1}})
        sizes.push_back(size);
    return sizes;
}

class StoreLayout : public testing::TestWithParam<std::tuple<Writer, Size>> {};

// The FILE form is the builder's file; the query gives the memory form's
// length; the memory form is the builder's file for it and touches nothing
// after it.
TEST_P(StoreLayout, EachFormWritesTheBuildersFileAtTheQuerySize) {
    const auto& [writer, size] = GetParam();
    const WriterImage image(writer, size.width, size.height, 5 + 3u * unsigned(size.width));
    int32_t result = -1;
    const Bytes file = storeToFile(image, &result);
    ASSERT_RESULT(result, 0);
    const Bytes wantFile = image.expectedFile();
    EXPECT_EQ(file, wantFile) << test::firstDifference(file, wantFile);

    const Bytes wantMemory = image.expectedMemory();
    const int64_t reported = image.memorySize();
    ASSERT_EQ(reported, static_cast<int64_t>(wantMemory.size()));
    const auto bytes = static_cast<size_t>(reported);
    Bytes block(bytes + kGuardBytes, kSentinel);
    ASSERT_RESULT(image.storeToMemory(block.data()), 0);
    const Bytes memory(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(bytes));
    EXPECT_EQ(memory, wantMemory) << test::firstDifference(memory, wantMemory);
    EXPECT_EQ(Bytes(block.begin() + static_cast<std::ptrdiff_t>(bytes), block.end()),
              Bytes(kGuardBytes, kSentinel))
        << "bytes past the reported size were written";
}

using WriterAndSize = std::tuple<Writer, Size>;

std::string writerAndSize(const testing::TestParamInfo<WriterAndSize>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + sizeName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Sizes, StoreLayout,
                         testing::Combine(testing::ValuesIn(test::kWriters), testing::ValuesIn(layoutSizes())),
                         writerAndSize);

class StoreWriter : public testing::TestWithParam<Writer> {};

std::string writerName(const testing::TestParamInfo<Writer>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Families, StoreWriter, testing::ValuesIn(test::kWriters), writerName);

// The FILE form writes from the FILE's position, leaves it after the trailer,
// and leaves the image as it was.
TEST_P(StoreWriter, WritesFromTheFilePositionAndLeavesItAfterTheTrailer) {
    const WriterImage image(GetParam(), 6, 4, 3);
    const Bytes before = image.pixels();
    const Bytes prefix{'a', 'b', 'c'};
    test::FilePtr file = test::fileWithBytes(prefix);
    ASSERT_EQ(std::fseek(file.get(), 0, SEEK_END), 0);
    ASSERT_RESULT(image.storeToFile(file.get()), 0);
    const Bytes want = image.expectedFile();
    EXPECT_EQ(std::ftell(file.get()), static_cast<long>(prefix.size() + want.size()))
        << "the file is left after the trailer";
    const Bytes contents = test::fileContents(file.get());
    ASSERT_EQ(contents.size(), prefix.size() + want.size());
    EXPECT_EQ(Bytes(contents.begin(), contents.begin() + 3), prefix);
    EXPECT_EQ(Bytes(contents.begin() + 3, contents.end()), want) << "the BMP starts where the FILE was";
    EXPECT_EQ(image.pixels(), before);
}

// ---- refusals ----

// Images both families refuse before a byte is written; the limits of the
// colour family alone are in colour_store_test.cpp. The oversized records lie
// over a few bytes of storage: nothing may be read through them.
struct RefusalCase {
    const char* name;
    bool bound;
    int32_t width;
    int32_t height;
    int32_t want;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

const RefusalCase kRefusals[] = {
    {"WithoutStorage", false, 0, 0, XIMG_E_NOTBOUND},
    {"NegativeWidth", true, -3, 2, BMP_E_SIZE},
    {"NegativeHeight", true, 3, -2, BMP_E_SIZE},
    {"MostNegativeWidth", true, std::numeric_limits<int32_t>::min(), 1, BMP_E_SIZE},
    {"SizeBeyondInt32", true, 70000, 40000, BMP_E_SIZE},
    {"StrideBeyondInt32", true, kMax, 1, BMP_E_SIZE},
};

class StoreRefusal : public testing::TestWithParam<std::tuple<Writer, RefusalCase>> {};

// A refused image of `c` for the writer: a bound 2 x 2 image given the
// record size, or one without storage.
struct RefusedImage {
    WriterImage image;
    RefusedImage(const Writer& writer, const RefusalCase& c) : image(writer, 2, 2, 1, c.bound) {
        if (c.bound) image.setRecordSize(c.width, c.height);
    }
};

TEST_P(StoreRefusal, FileFormWritesNothing) {
    const auto& [writer, c] = GetParam();
    const RefusedImage refused(writer, c);
    test::FilePtr file = test::emptyFile();
    EXPECT_RESULT(refused.image.storeToFile(file.get()), c.want) << writer.toFile;
    EXPECT_EQ(std::ftell(file.get()), 0L) << "the FILE was moved";
    EXPECT_TRUE(test::fileContents(file.get()).empty());
}

TEST_P(StoreRefusal, MemoryFormTouchesNothing) {
    const auto& [writer, c] = GetParam();
    const RefusedImage refused(writer, c);
    Bytes block(2048, kSentinel);
    EXPECT_RESULT(refused.image.storeToMemory(block.data()), c.want) << writer.toMemory;
    EXPECT_EQ(block, Bytes(2048, kSentinel));
}

// The path form refuses before it opens: a file already at the path keeps
// its bytes, and none is made where there was none.
TEST_P(StoreRefusal, PathFormLeavesThePathAlone) {
    const auto& [writer, c] = GetParam();
    const RefusedImage refused(writer, c);
    test::TempDir dir;
    test::writeFileBytes(dir.file(L"kept.bmp"), Bytes(10, 1));
    EXPECT_RESULT(refused.image.storeToPath(dir.widePath(L"kept.bmp")), c.want) << writer.toPath;
    EXPECT_EQ(test::readFileBytes(dir.file(L"kept.bmp")), Bytes(10, 1));
    EXPECT_RESULT(refused.image.storeToPath(dir.widePath(L"new.bmp")), c.want) << writer.toPath;
    EXPECT_FALSE(std::filesystem::exists(dir.file(L"new.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Images, StoreRefusal,
                         testing::Combine(testing::ValuesIn(test::kWriters), testing::ValuesIn(kRefusals)),
                         [](const testing::TestParamInfo<std::tuple<Writer, RefusalCase>>& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::get<1>(p.param).name;
                         });

// ---- height 0 ----

// An image of height 0 is stored at any width, as the query's size says:
// headers, the palette where the form has one, and the trailer, with biWidth
// as the record has it; the FILE and path forms write the same bytes, the
// memory form the query's size.
TEST_P(StoreWriter, HeightZeroIsStoredAtEveryWidth) {
    const Writer& writer = GetParam();
    test::TempDir dir;
    for (const int32_t width : {0, 77, 715827857, 715827883, 2147482549, kMax}) {
        SCOPED_TRACE("width " + std::to_string(width));
        WriterImage image(writer, 2, 2);
        image.setRecordSize(width, 0);
        const Bytes wantMemory = image.expectedMemory();
        const Bytes wantFile = image.expectedFile();
        ASSERT_EQ(image.memorySize(), static_cast<int64_t>(wantMemory.size()));
        int32_t result = -1;
        const Bytes file = storeToFile(image, &result);
        ASSERT_RESULT(result, 0);
        EXPECT_EQ(file, wantFile) << test::firstDifference(file, wantFile);
        EXPECT_EQ(test::readU32(file, 18), static_cast<uint32_t>(width)) << "biWidth";
        EXPECT_EQ(test::readU32(file, 2), file.size()) << "bfSize";
        Bytes block(wantMemory.size() + kGuardBytes, kSentinel);
        ASSERT_RESULT(image.storeToMemory(block.data()), 0);
        EXPECT_EQ(Bytes(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(wantMemory.size())),
                  wantMemory);
        EXPECT_EQ(block.back(), kSentinel) << "bytes past the reported size were written";
        ASSERT_RESULT(image.storeToPath(dir.widePath(L"zero.bmp")), 0);
        EXPECT_EQ(test::readFileBytes(dir.file(L"zero.bmp")), file);
        // Loaded back: a 0-row image of that width, or BMP_E_SIZE where the
        // stored depth's row stride leaves int32, which the loaders refuse
        // before they look at the row count.
        const int64_t rowBytes = int64_t{width} * (writer.family == test::WriterFamily::Grey ? 1 : 3);
        const bool rowFits = rowBytes <= INT32_MAX - 3;
        WriterImage back(writer, 0, 0, 1, false);
        const int32_t loaded = test::loadBackFromPath(writer, dir.widePath(L"zero.bmp"), back);
        if (rowFits) {
            ASSERT_RESULT(loaded, 0);
            EXPECT_EQ(back.width(), width);
            EXPECT_EQ(back.height(), 0);
        } else {
            EXPECT_RESULT(loaded, BMP_E_SIZE);
        }
    }
}

// ---- the path form ----

// The path form writes the FILE form's bytes; a longer file already there is
// replaced, not overwritten in part; the file is closed, so it can be
// replaced again at once.
TEST_P(StoreWriter, PathFormWritesTheFileFormAndReplacesALongerFile) {
    const WriterImage image(GetParam(), 7, 5, 9);
    test::TempDir dir;
    test::writeFileBytes(dir.file(L"out.bmp"), Bytes(5000, 0x55));
    ASSERT_RESULT(image.storeToPath(dir.widePath(L"out.bmp")), 0);
    const Bytes written = test::readFileBytes(dir.file(L"out.bmp"));
    const Bytes want = image.expectedFile();
    EXPECT_EQ(written, want) << test::firstDifference(written, want);
    ASSERT_RESULT(image.storeToPath(dir.widePath(L"out.bmp")), 0);
    EXPECT_EQ(test::readFileBytes(dir.file(L"out.bmp")), want);
}

// ---- what the loaders read back ----

// Every width modulo 4, one and many rows; widths 1 to 17 at three rows.
std::vector<Size> roundTripSizes() {
    std::vector<Size> sizes = {{1, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 3}, {7, 1}, {8, 2}, {33, 9}};
    for (int32_t width = 1; width <= 17; ++width) sizes.push_back({width, 3});
    return sizes;
}

// Two files back to back in one FILE: the first load must stop after its
// trailer, or the second would not be found; the second leaves the FILE
// after its own.
TEST_P(StoreWriter, FileFormLoadsBackAndTheLoadStepsOverTheTrailer) {
    const Writer& writer = GetParam();
    for (const Size size : roundTripSizes()) {
        SCOPED_TRACE(sizeName(size));
        const WriterImage first(writer, size.width, size.height, 60u + unsigned(size.width));
        const WriterImage second(writer, size.height, size.width, 80u + unsigned(size.width));
        test::FilePtr file = test::emptyFile();
        ASSERT_RESULT(first.storeToFile(file.get()), 0);
        ASSERT_RESULT(second.storeToFile(file.get()), 0);
        const long total = std::ftell(file.get());
        std::rewind(file.get());
        WriterImage loadedFirst(writer, 0, 0, 0, false);
        WriterImage loadedSecond(writer, 0, 0, 0, false);
        ASSERT_GE(test::loadBack(writer, file.get(), loadedFirst), 0);
        ASSERT_GE(test::loadBack(writer, file.get(), loadedSecond), 0);
        EXPECT_EQ(std::ftell(file.get()), total) << "the second trailer is stepped over";
        EXPECT_EQ(loadedFirst.width(), size.width);
        EXPECT_EQ(loadedFirst.height(), size.height);
        EXPECT_EQ(loadedFirst.pixels(), first.pixels());
        EXPECT_EQ(loadedSecond.pixels(), second.pixels());
    }
}

TEST_P(StoreWriter, PathFormLoadsBack) {
    const Writer& writer = GetParam();
    test::TempDir dir;
    for (const Size size : roundTripSizes()) {
        SCOPED_TRACE(sizeName(size));
        const WriterImage source(writer, size.width, size.height, 90u + unsigned(size.height));
        ASSERT_RESULT(source.storeToPath(dir.widePath(L"round.bmp")), 0);
        WriterImage loaded(writer, 0, 0, 0, false);
        ASSERT_GE(test::loadBackFromPath(writer, dir.widePath(L"round.bmp"), loaded), 0);
        EXPECT_EQ(loaded.width(), size.width);
        EXPECT_EQ(loaded.height(), size.height);
        EXPECT_EQ(loaded.pixels(), source.pixels());
    }
}

// The memory form loads through the memory loader as the grey image of
// what was written: the grey pixels, the mean of the colour planes.
TEST_P(StoreWriter, MemoryFormLoadsBackAsGrey) {
    const Writer& writer = GetParam();
    for (const Size size : roundTripSizes()) {
        SCOPED_TRACE(sizeName(size));
        const WriterImage source(writer, size.width, size.height, 40u + unsigned(size.width));
        const int64_t bytes = source.memorySize();
        ASSERT_GT(bytes, 0);
        Bytes block(static_cast<size_t>(bytes));
        ASSERT_RESULT(source.storeToMemory(block.data()), 0);
        test::Image8 loaded;
        const int32_t result =
            ximg_bmpLoadFromMemory8(block.data(), static_cast<int32_t>(block.size()), &loaded.image);
        ASSERT_GE(result, 0) << test::resultText(result);
        ASSERT_EQ(loaded.image.width, size.width);
        ASSERT_EQ(loaded.image.height, size.height);
        EXPECT_EQ(loaded.pixels(), source.greyPixels());
    }
}

// ---- short writes ----

class StoreShortWrite : public testing::TestWithParam<std::tuple<Writer, Size>> {};

// Each cut gives the prefix before it and BMP_E_WRITE; the writer makes no
// write after the refused one but the rest of a header's or the trailer's
// fields, which it tests together.
TEST_P(StoreShortWrite, EveryCutGivesThePrefixAndStopsAtTheRefusedWrite) {
    if (!test::limitedWriterSupported()) GTEST_SKIP() << "no FILE with a write limit here";
    const auto& [writer, size] = GetParam();
    const WriterImage image(writer, size.width, size.height, 17);
    const Bytes full = image.expectedFile();
    for (size_t cut = 0; cut < full.size(); ++cut) {
        test::WriteLog log;
        test::FilePtr file = test::limitedWriter(cut, &log);
        ASSERT_TRUE(file);
        ASSERT_RESULT(image.storeToFile(file.get()), BMP_E_WRITE) << "cut at " << cut;
        const Bytes want(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        ASSERT_EQ(log.accepted, want) << "cut at " << cut << ": " << test::firstDifference(log.accepted, want);
        ASSERT_EQ(log.writesAfterRefusal, test::writesAfterCut(cut, full.size())) << "cut at " << cut;
    }
}

// Room for the whole file, or a byte more: the call succeeds and nothing is refused.
TEST_P(StoreShortWrite, RoomForTheWholeFileSucceeds) {
    if (!test::limitedWriterSupported()) GTEST_SKIP() << "no FILE with a write limit here";
    const auto& [writer, size] = GetParam();
    const WriterImage image(writer, size.width, size.height, 17);
    const Bytes full = image.expectedFile();
    for (const size_t limit : {full.size(), full.size() + 1}) {
        test::WriteLog log;
        test::FilePtr file = test::limitedWriter(limit, &log);
        ASSERT_TRUE(file);
        EXPECT_RESULT(image.storeToFile(file.get()), 0) << "limit " << limit;
        EXPECT_EQ(log.accepted, full);
        EXPECT_EQ(log.refusedWrites, 0u);
    }
}

// A small image with padding, rows of one padding byte after 15 pixel bytes,
// rows spanning two of the colour writer's interleaving chunks, and no columns.
INSTANTIATE_TEST_SUITE_P(Sizes, StoreShortWrite,
                         testing::Combine(testing::ValuesIn(test::kWriters),
                                          testing::Values(Size{5, 3}, Size{5, 2}, Size{1100, 1}, Size{0, 2})),
                         writerAndSize);

// The limited FILE itself: each fwrite reaches the device once, a cut write
// reports the bytes taken, and later writes report 0 and are logged.
TEST(StoreShortWriteDevice, LimitedFileReportsShortCounts) {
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

}  // namespace
