// SPDX-License-Identifier: MIT
// The FILE writers stage their rows and hand them to fwrite in large pieces:
// rows longer than a piece and pieces that end inside a row, a pixel or the
// padding still give the exact file, and a write refused at a piece boundary
// or inside a piece leaves the prefix before it and stops the call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "limited_file.h"
#include "result_text.h"
#include "test_files.h"
#include "writers.h"
#include "ximg_bmp.h"
#include "xsys.h"

namespace {

using test::Bytes;

constexpr size_t kPiece = 256 * 1024;  // the writers' full piece
constexpr size_t kPaletteBytes = 1024;
constexpr size_t kTrailerBytes = 20;

struct StageCase {
    const char* name;
    bool colour;
    int32_t width;
    int32_t height;
};

void PrintTo(const StageCase& c, std::ostream* out) { *out << c.name; }

// The stdio writer of the case's family on a fresh image of its size, and
// the file it must write.
struct Writer {
    explicit Writer(const StageCase& c)
        : image(test::kWriters[c.colour ? 1 : 0], c.width, c.height), expected(image.expectedFile()) {}
    int32_t store(std::FILE* file) const { return image.storeToFile(file); }
    test::WriterImage image;
    Bytes expected;
};

class FileStoreStage : public testing::TestWithParam<StageCase> {};

TEST_P(FileStoreStage, WritesTheWholeFile) {
    const Writer writer(GetParam());
    test::FilePtr file = test::emptyFile();
    ASSERT_RESULT(writer.store(file.get()), 0);
    EXPECT_EQ(test::fileContents(file.get()), writer.expected);
}

// Each platform call of the writer failing in turn: a failure is passed on,
// except that of the staging block, without which the writer stages its rows
// in its small stack buffer and still writes the whole file.
TEST_P(FileStoreStage, WithoutItsStagingBlockTheWriterStillWritesTheWholeFile) {
#if defined(XIMG_BMP_FAULT_INJECTION)
    const Writer writer(GetParam());
    constexpr int32_t kInjected = static_cast<int32_t>(0x8000BEE5);
    xsys_faultArm(0, 0);
    {
        test::FilePtr file = test::emptyFile();
        ASSERT_RESULT(writer.store(file.get()), 0);
    }
    const int32_t calls = xsys_faultCallCount();
    int32_t absorbed = 0;
    for (int32_t failAt = 1; failAt <= calls; ++failAt) {
        test::FilePtr file = test::emptyFile();
        xsys_faultArm(failAt, kInjected);
        const int32_t result = writer.store(file.get());
        xsys_faultArm(0, 0);
        if (result < 0) {
            EXPECT_RESULT(result, kInjected) << "call " << failAt << " of " << calls;
            continue;
        }
        ++absorbed;
        EXPECT_EQ(test::fileContents(file.get()), writer.expected) << "call " << failAt << " failing";
    }
    const bool onTheStack = std::string(GetParam().name).find("Stack") != std::string::npos;
    EXPECT_EQ(absorbed, onTheStack ? 0 : 1) << "failed calls the writer went on without";
#else
    GTEST_SKIP() << "built without XIMG_BMP_FAULT_INJECTION";
#endif
}

// Cuts on both sides of every piece boundary of the rows, and inside the
// first and last piece.
TEST_P(FileStoreStage, ACutAnywhereInTheRowsLeavesThePrefixAndStops) {
    if (!test::limitedWriterSupported()) GTEST_SKIP() << "no FILE with a write limit here";
    const Writer writer(GetParam());
    const size_t rowsStart = 54 + kPaletteBytes;
    const size_t rowsEnd = writer.expected.size() - kTrailerBytes;
    std::vector<size_t> cuts = {rowsStart, rowsStart + 1, rowsEnd - 1};
    for (size_t boundary = rowsStart + kPiece; boundary < rowsEnd; boundary += kPiece)
        for (size_t cut : {boundary - 1, boundary, boundary + 1})
            if (cut < rowsEnd) cuts.push_back(cut);
    for (size_t cut : cuts) {
        test::WriteLog log;
        test::FilePtr file = test::limitedWriter(cut, &log);
        ASSERT_TRUE(file);
        ASSERT_RESULT(writer.store(file.get()), BMP_E_WRITE) << "cut at " << cut;
        ASSERT_EQ(log.accepted, Bytes(writer.expected.begin(),
                                      writer.expected.begin() + static_cast<std::ptrdiff_t>(cut)))
            << "cut at " << cut;
        ASSERT_EQ(log.writesAfterRefusal, 0u) << "cut at " << cut;
    }
}

// Colour rows of 3 x 90000 bytes are longer than a piece; rows of 3 x 4099 + 3
// bytes of padding end pieces inside pixels (a piece never ends in padding:
// pieces and strides are multiples of 4). Grey rows of 300001 bytes are longer
// than a piece; rows of 999 + 1 bytes end pieces inside rows. Below a piece
// the rows go out in one write.
INSTANTIATE_TEST_SUITE_P(
    Rows, FileStoreStage,
    testing::Values(StageCase{"ColourRowLongerThanAPiece", true, 90000, 3},
                    StageCase{"ColourPiecesEndInsidePixels", true, 4099, 50},
                    StageCase{"GreyRowLongerThanAPiece", false, 300001, 2},
                    StageCase{"GreyPiecesEndInsideRows", false, 999, 600},
                    StageCase{"ColourRowsInOnePiece", true, 4099, 9},
                    StageCase{"GreyRowsInOnePiece", false, 999, 70},
                    StageCase{"GreyRowsOnTheStack", false, 60, 60}),
    [](const testing::TestParamInfo<StageCase>& p) { return std::string(p.param.name); });

}  // namespace
