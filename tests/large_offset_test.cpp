// SPDX-License-Identifier: MIT
// FILE loads whose rows lie past 2 GiB into the file: the positions the
// loaders take and restore there need 64-bit file offsets, on 32-bit hosts
// too. The files are sparse, so the hole before the rows costs no disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "bmp_builder.h"
#include "test_files.h"
#include "ximg_bmp.h"

namespace {

using test::Bytes;

constexpr int32_t kWidth = 5;
constexpr int32_t kHeight = 3;

struct OffsetCase {
    const char* name;
    uint32_t offBits;
    bool threePlane;  // the three-plane loader takes bfOffBits below 2^31 only
};

void PrintTo(const OffsetCase& c, std::ostream* out) { *out << c.name; }

const OffsetCase kCases[] = {
    {"RowsAcross2GiB", (uint32_t{1} << 31) - 8, true},
    {"RowsPast3GiB", uint32_t{3} << 30, false},
};

// The headers and palette at the start, the rows at offBits, nothing between.
testing::AssertionResult writeSparseFile(const std::filesystem::path& path, uint32_t offBits,
                                         const Bytes& rows) {
    test::BmpLayout layout;
    layout.bitCount = 8;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.palette = test::greyPalette(256);
    layout.offBits = offBits;
    layout.fileSize = offBits + static_cast<uint32_t>(rows.size());
    const Bytes headers = test::buildBmp(layout);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(headers.data()),
              static_cast<std::streamsize>(headers.size()));
    out.seekp(static_cast<std::streamoff>(offBits), std::ios::beg);
    out.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size()));
    out.close();
    if (!out) return testing::AssertionFailure() << "cannot write " << path;
    return testing::AssertionSuccess();
}

class LargeOffset : public testing::TestWithParam<OffsetCase> {};

TEST_P(LargeOffset, FileLoadersReadTheRows) {
    const OffsetCase& c = GetParam();
    const test::Picture picture = test::randomPicture(kWidth, kHeight, 5);
    Bytes want;
    for (const Bytes& row : picture) want.insert(want.end(), row.begin(), row.end());
    test::TempDir dir;
    const auto path = dir.file(L"sparse.bmp");
    ASSERT_TRUE(writeSparseFile(path, c.offBits, test::packRows(8, kWidth, picture, true)));

    test::FilePtr file(std::fopen(path.string().c_str(), "rb"));
    ASSERT_TRUE(file);
    test::Image8 grey;
    EXPECT_GE(ximg_bmpLoad8(file.get(), &grey.image), 0);
    EXPECT_EQ(grey.pixels(), want) << "grey loader";
    if (!c.threePlane) return;
    ASSERT_EQ(std::fseek(file.get(), 0, SEEK_SET), 0);
    test::Image3Plane8 planes;
    EXPECT_GE(ximg_bmpLoad3Plane8(file.get(), &planes.image), 0);
    for (int plane = 0; plane < 3; ++plane)
        EXPECT_EQ(planes.pixels(plane), want) << "three-plane loader, plane " << plane;
}

std::string caseName(const testing::TestParamInfo<OffsetCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Sparse, LargeOffset, testing::ValuesIn(kCases), caseName);

}  // namespace
