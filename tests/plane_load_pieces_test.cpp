// SPDX-License-Identifier: MIT
// The three-plane loader reads rows with padding of at most 3 bytes in pieces
// of many rows: loads that span several pieces give the same planes as a
// pixel-by-pixel split, and a file cut anywhere in a piece converts exactly
// the rows whose pixel bytes arrived whole, leaving the others as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "reference_decoder.h"
#include "result_text.h"
#include "test_files.h"
#include "ximg.h"
#include "ximg_bmp.h"

namespace {

using test::Bytes;
using test::PaletteEntry;
using test::Picture;
using test::Planes;

Planes allPixels(const test::Image3Plane8& image) {
    return {image.pixels(0), image.pixels(1), image.pixels(2)};
}

// Every plane filled with a value of its own, so rows left alone show.
void fillPlanes(test::Image3Plane8& image, int32_t width, int32_t height) {
    for (int k = 0; k < 3; ++k)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                image.setPixel(k, x, y, static_cast<uint8_t>(0xA0 + 16 * k + ((x + y) & 7)));
}

struct PieceCase {
    const char* name;
    uint16_t bitCount;
    int32_t fileWidth;
    int32_t rows;
    int32_t storageWidth;  // 0: an image without storage
};

// Strides of 3000 to 4004 bytes put 30 to 40 rows in a piece, so each file
// spans several pieces and ends in a partial one. A window one pixel narrower
// than an 8-bit file leaves gaps of 1 to 3 bytes, read with the rows.
const PieceCase kPieceCases[] = {
    {"24 bits, no padding", 24, 1000, 100, 0},
    {"24 bits, 1 byte padding", 24, 1001, 100, 0},
    {"24 bits, 2 bytes padding", 24, 1002, 100, 0},
    {"24 bits, 3 bytes padding", 24, 1003, 94, 0},
    {"8 bits, 3 bytes padding", 8, 4001, 80, 0},
    {"8 bits, window 1 pixel narrower, gap 1", 8, 4004, 80, 4003},
    {"8 bits, window 1 pixel narrower, gap 3", 8, 4002, 80, 4001},
    {"24 bits, window 1 pixel narrower, gap 5", 24, 1001, 40, 1000},
};

test::BmpLayout pieceLayout(const PieceCase& c, const Picture& picture, bool bottomUp,
                            const std::vector<PaletteEntry>& palette) {
    test::BmpLayout layout = test::pictureLayout(c.bitCount, c.fileWidth, picture, bottomUp);
    if (c.bitCount == 8) layout.palette = palette;
    return layout;
}

Bytes pieceFile(const PieceCase& c, const Picture& picture, bool bottomUp,
                const std::vector<PaletteEntry>& palette) {
    return test::buildBmp(pieceLayout(c, picture, bottomUp, palette));
}

TEST(PlaneLoadPieces, RowsSpanningSeveralPiecesMatchAPixelSplit) {
    const std::vector<PaletteEntry> palette = test::randomPalette(256, 7);
    for (const PieceCase& c : kPieceCases) {
        const int32_t rowLength = c.bitCount == 24 ? 3 * c.fileWidth : c.fileWidth;
        const Picture picture = test::randomPicture(rowLength, c.rows, 19);
        const int32_t width = c.storageWidth != 0 ? c.storageWidth : c.fileWidth;
        const auto planeBytes = static_cast<size_t>(width) * static_cast<size_t>(c.rows);
        const Planes zeros{Bytes(planeBytes), Bytes(planeBytes), Bytes(planeBytes)};
        for (const bool bottomUp : {true, false}) {
            const Planes want = test::referencePlanes(pieceLayout(c, picture, bottomUp, palette),
                                                      picture, width, c.rows, zeros);
            const std::string context =
                std::string(c.name) + (bottomUp ? ", bottom-up" : ", top-down");
            test::Image3Plane8 image = c.storageWidth != 0
                                           ? test::Image3Plane8(c.storageWidth, c.rows)
                                           : test::Image3Plane8();
            const Bytes bytes = pieceFile(c, picture, bottomUp, palette);
            test::FilePtr file = test::fileWithBytes(bytes);
            ASSERT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), 0) << context;
            EXPECT_EQ(allPixels(image), want) << context;
            EXPECT_EQ(std::ftell(file.get()), static_cast<long>(bytes.size()))
                << context << ": the FILE stands at the end of the rows";
        }
    }
}

// Where a cut file ends, counted from the first pixel row, and how many rows
// (in file order) have their pixel bytes whole there.
struct Cut {
    int64_t rowBytes;
    int32_t wholeRows;
};

// For every row: a cut at its start,
// inside its pixel bytes, one byte short of them and with only its padding
// missing.
std::vector<Cut> cutsOf(int32_t stride, int32_t readBytes, int32_t rows) {
    std::vector<Cut> cuts;
    for (int32_t row = 0; row < rows; ++row) {
        const int64_t start = int64_t{row} * stride;
        cuts.push_back({start, row});
        cuts.push_back({start + readBytes / 2, row});
        cuts.push_back({start + readBytes - 1, row});
        if (row + 1 < rows) cuts.push_back({start + readBytes, row + 1});
    }
    return cuts;
}

// The planes after `whole` file rows reached a filled image: those rows hold
// the picture, every other row its fill.
Planes partlyLoaded(const Planes& filled, const Planes& loaded, int32_t width, int32_t rows,
                    int32_t whole, bool bottomUp) {
    Planes out = filled;
    for (int32_t fileRow = 0; fileRow < whole; ++fileRow) {
        const int32_t y = bottomUp ? rows - 1 - fileRow : fileRow;
        const auto begin = static_cast<ptrdiff_t>(y) * width;
        for (size_t k = 0; k < 3; ++k)
            std::copy(loaded[k].begin() + begin, loaded[k].begin() + begin + width,
                      out[k].begin() + begin);
    }
    return out;
}

TEST(PlaneLoadPieces, CutInsideAPieceConvertsTheWholeRowsThatArrived) {
    // 3004-byte rows (1 byte padding): 21 rows a piece, so 30 rows are read
    // as pieces of 21 and 9.
    const PieceCase c{"24 bits", 24, 1001, 30, 0};
    const int32_t stride = 3004;
    const int32_t readBytes = 3003;
    const Picture picture = test::randomPicture(3 * c.fileWidth, c.rows, 23);
    const Planes loaded = test::referencePlanes(pieceLayout(c, picture, true, {}), picture);
    for (const bool bottomUp : {true, false}) {
        const Bytes whole = pieceFile(c, picture, bottomUp, {});
        const auto pixelStart = static_cast<int64_t>(whole.size()) - int64_t{stride} * c.rows;
        for (const Cut& cut : cutsOf(stride, readBytes, c.rows)) {
            const std::string context = std::string(bottomUp ? "bottom-up" : "top-down") +
                                        ", cut after " + std::to_string(cut.rowBytes) +
                                        " row bytes";
            test::Image3Plane8 image(c.fileWidth, c.rows);
            fillPlanes(image, c.fileWidth, c.rows);
            const Planes filled = allPixels(image);
            const Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(
                                                                 pixelStart + cut.rowBytes));
            test::FilePtr file = test::fileWithBytes(bytes);
            EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), BMP_E_READ) << context;
            EXPECT_EQ(allPixels(image),
                      partlyLoaded(filled, loaded, c.fileWidth, c.rows, cut.wholeRows, bottomUp))
                << context;
        }
        // Only the last row's padding missing: every row is whole.
        const Bytes noLastPadding(whole.begin(), whole.end() - 1);
        test::Image3Plane8 image(c.fileWidth, c.rows);
        test::FilePtr file = test::fileWithBytes(noLastPadding);
        EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), 0);
        EXPECT_EQ(allPixels(image), loaded);
    }
}

}  // namespace
