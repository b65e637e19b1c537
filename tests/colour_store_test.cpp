// SPDX-License-Identifier: MIT
// What the colour writers alone do: blue, green and red bytes of three
// planes, rows padded and bottom row first, and the images only they refuse
// (planes that differ, rows and files only 24 bits make too large). What they
// share with the grey writers is in store_test.cpp.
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
#include "result_text.h"
#include "test_files.h"
#include "xsys.h"
#include "ximg_bmp.h"

namespace {

using test::Bytes;

// Differs from the zero of row padding, so padding that was skipped shows up as well as a write
// into the guard.
constexpr uint8_t kSentinel = 0xEE;
constexpr size_t kGuardBytes = 64;

// The contents are returned whatever the result, so the refusal tests can show that nothing was
// written. The code comes back through the pointer.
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

// `size` is the caller's claim of what the writer needs, and it must be right for a call meant to
// succeed. With 0 the buffer is guard from its first byte, which is how the refusal tests detect
// any write at all.
MemoryResult storeToMemory(const ximg_image3Plane8& image, size_t size) {
    Bytes buffer(size + kGuardBytes, kSentinel);
    MemoryResult out;
    out.result = ximg_bmpStoreToMemory24(buffer.data(), &image);
    // Has to come before the resize, which throws the guard away.
    out.guardKept = std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.end(),
                                [](uint8_t b) { return b == kSentinel; });
    // Cut back to the claimed size so that the block compares directly with an expected file.
    buffer.resize(size);
    out.block = std::move(buffer);
    return out;
}

// The range is not checked here: offset plus count must not exceed the vector's size.
Bytes slice(const Bytes& bytes, size_t offset, size_t count) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(count));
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
    ASSERT_RESULT(fileResult, 0);
    ASSERT_RESULT(memory.result, 0);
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
        ASSERT_RESULT(memory.result, 0);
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
    ASSERT_RESULT(memory.result, 0);
    EXPECT_EQ(slice(memory.block, 54, 12), (Bytes{22, 21, 20, 0, 12, 11, 10, 0, 2, 1, 0, 0}));
}

// ---- refused images ----

// Images the writers cannot store, each made from a bound 2 x 2 image whose
// records are altered and put back before the owner frees it.
struct RefusalCase {
    // `alter` is a plain function pointer, so the lambdas in the table cannot capture anything.
    const char* name;
    int32_t code;
    void (*alter)(ximg_image3Plane8& image);
};

// Changes the records alone; the storage keeps its old size. Pixels must not be reached through
// the altered image, and the old records must be back before the owner is destroyed.
void setAllPlanes(ximg_image3Plane8& image, int32_t width, int32_t height) {
    for (ximg_image8& plane : image.planes) {
        plane.width = width;
        plane.height = height;
    }
}

const RefusalCase kRefusals[] = {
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
    // The records are saved before they are altered; the other way round, the altered ones would
    // be restored.
    void SetUp() override {
        saved_ = owner_.image;
        GetParam().alter(owner_.image);
    }
    // Runs also after a fatal failure in the test body, and before the members are destroyed, so
    // the owner frees its storage with the original records.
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

// Opening a file for writing empties it, so the image has to be checked before the path is opened.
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

}  // namespace
