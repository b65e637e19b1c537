// SPDX-License-Identifier: MIT
// The three-plane loader: 1-, 4-, 8- and 24-bit files from a FILE or a path
// into the red, green and blue planes of a colour image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
#include "xsys.h"

namespace {

using test::Bytes;
using test::PaletteEntry;
using test::Picture;
using test::Planes;

using Entry = test::PlaneLoader;

// GoogleTest appends this name to the test's own, so a loader's name must be unique in the list
// and hold nothing but letters, digits and underscores.
std::string entryName(const testing::TestParamInfo<Entry>& info) { return info.param.name; }

// Loads `bytes` through one entry point.
int32_t loadThrough(const Entry& entry, const Bytes& bytes, ximg_image3Plane8* image) {
    // The call keeps the loader's result and drops whatever else it returns. The tests that use
    // this helper look at nothing but the result and the image.
    return entry.load(bytes, image).result;
}

// The planes of a whole 24-bit picture, as the reference decoder reads them.
Planes planes24(int32_t width, const Picture& picture) {
    return test::referencePlanes(test::pictureLayout(24, width, picture), picture);
}

// The w x h block at (x0, y0) of planes `fullWidth` pixels wide.
Planes cropPlanes(const Planes& full, int32_t fullWidth, int32_t x0, int32_t y0, int32_t w,
                  int32_t h) {
    // Pixels are appended row by row from the top, the same order in which allPixels gives them,
    // so the two compare directly. In planes 5 pixels wide, a block at (0, 1) begins at index 1 *
    // 5 + 0 = 5. Nothing is clipped here: the block must lie inside the full planes.
    Planes out;
    for (size_t k = 0; k < 3; ++k)
        for (int32_t y = y0; y < y0 + h; ++y)
            for (int32_t x = x0; x < x0 + w; ++x)
                out[k].push_back(full[k][static_cast<size_t>(y * fullWidth + x)]);
    return out;
}

// The order is red, green, blue, although a 24-bit file stores blue first. Reference planes have
// to come in the same order for the comparisons to hold.
Planes allPixels(const test::Image3Plane8& image) {
    return {image.pixels(0), image.pixels(1), image.pixels(2)};
}

// A plane must be bound even when its size is 0, which is what tells an empty loaded image from
// one that was never given storage. The checks are EXPECTs, so a mismatch in one plane does not
// hide the others.
void expectPlaneSize(const test::Image3Plane8& image, int32_t width, int32_t height,
                     const std::string& context) {
    for (int k = 0; k < 3; ++k) {
        const ximg_image8& plane = image.image.planes[k];
        EXPECT_NE(plane.isBound, 0) << context << ", plane " << k;
        EXPECT_EQ(plane.width, width) << context << ", plane " << k;
        EXPECT_EQ(plane.height, height) << context << ", plane " << k;
    }
}

void expectUnbound(const test::Image3Plane8& image, const std::string& context) {
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(image.image.planes[k].isBound, 0) << context << ", plane " << k;
}

// Every plane filled with a value of its own, so pixels left alone show.
void fillPlanes(test::Image3Plane8& image) {
    for (int k = 0; k < 3; ++k) {
        // The bounds come from the plane itself rather than from plane 0, because the mismatch
        // test fills images whose planes differ in size.
        const ximg_image8& plane = image.image.planes[k];
        for (int32_t y = 0; y < plane.height; ++y)
            for (int32_t x = 0; x < plane.width; ++x)
                image.setPixel(k, x, y, static_cast<uint8_t>(0xA0 + 16 * k + ((x + y) & 7)));
    }
}

// A 24-bit picture with no zero byte, so a zero in a plane always stands out.
Picture nonZeroPicture24(int32_t width, int32_t rows, uint32_t seed) {
    // The last argument is an exclusive limit, as 1 << bitCount is for the palette pictures.
    // Values therefore run from 0 to 254, and the increment below gives 1 to 255. With a limit of
    // 256 a byte of 255 would wrap round to the zero this helper exists to avoid.
    Picture picture = test::randomPicture(3 * width, rows, seed, 255);
    for (Bytes& row : picture)
        for (uint8_t& value : row) ++value;
    return picture;
}

// ---- both entry points ----

class PlaneLoadEntry : public testing::TestWithParam<Entry> {};

TEST_P(PlaneLoadEntry, TwentyFourBitFileGivesNewStorageInEitherRowOrder) {
    Picture picture = test::randomPicture(15, 3, 11);
    // Row 1 of 3 is the middle row whether the file is stored bottom-up or top-down, so the fixed
    // values 31, 20 and 10 are expected at (1, 1) in both passes. They check the channel order
    // without help from the reference decoder.
    picture[1][3] = 10;  // pixel (1, 1): blue, green, red
    picture[1][4] = 20;
    picture[1][5] = 31;
    for (const bool bottomUp : {true, false}) {
        const std::string context = bottomUp ? "bottom-up" : "top-down";
        const test::BmpLayout layout = test::pictureLayout(24, 5, picture, bottomUp);
        // Five pixels take 15 bytes, padded to 16, and three such rows make 48. A layout without
        // the padding byte would leave the loader's stride handling untested, so the test stops
        // here if the size is wrong.
        ASSERT_EQ(layout.pixels.size(), 48u) << "16-byte stored rows";
        test::Image3Plane8 image;
        EXPECT_RESULT(loadThrough(GetParam(), test::buildBmp(layout), &image.image), 0) << context;
        expectPlaneSize(image, 5, 3, context);
        EXPECT_EQ(allPixels(image), test::referencePlanes(layout, picture)) << context;
        EXPECT_EQ(image.pixel(0, 1, 1), 31) << context;
        EXPECT_EQ(image.pixel(1, 1, 1), 20) << context;
        EXPECT_EQ(image.pixel(2, 1, 1), 10) << context;
    }
}

struct PaletteCase {
    const char* name;
    uint16_t bitCount;
    // These widths leave every row short of a 4-byte boundary: 10 one-bit pixels take 2 bytes, 17
    // take 3, 9 four-bit pixels take 5 and 6 eight-bit pixels take 6. The loader must therefore
    // step over padding and, below 8 bits, stop inside a byte.
    int32_t width;
    // The count as the header states it. The cases pair 0 with a full palette (2, 16 or 256
    // entries) and 300 with just the 2 entries that one bit can address, so the loader has to
    // bound the count by the bit depth.
    uint32_t clrUsed;
    size_t storedEntries;  // what the file holds before the gap to the rows
    uint32_t infoSize;
    bool bottomUp;
};

// Lets a failed expectation that streams the case print its name.
std::ostream& operator<<(std::ostream& out, const PaletteCase& c) { return out << c.name; }

// The entries the file holds after its palette but before bfOffBits are
// never visited, and the gap bytes look like entries of their own.
const PaletteCase kPaletteCases[] = {
    {"1 bit, full palette", 1, 10, 0, 2, 40, true},
    {"1 bit, one entry, long header", 1, 10, 1, 1, 108, false},
    {"1 bit, biClrUsed above 2", 1, 17, 300, 2, 40, true},
    {"4 bits, full palette, long header", 4, 9, 0, 16, 108, true},
    {"4 bits, five entries", 4, 9, 5, 5, 40, false},
    {"8 bits, full palette", 8, 6, 0, 256, 40, false},
    {"8 bits, two entries, long header", 8, 6, 2, 2, 108, true},
};

TEST_P(PlaneLoadEntry, PaletteFilesLoadTheColoursOfTheirEntries) {
    for (const PaletteCase& c : kPaletteCases) {
        const int32_t rows = 3;
        // Pixel values cover the whole range of the bit depth, even where the file stores fewer
        // entries. With five entries at 4 bits, values 5 to 15 have no entry in the file, and the
        // reference decoder settles which colour they must give.
        const Picture picture = test::randomPicture(c.width, rows, 21, 1 << c.bitCount);
        test::BmpLayout layout = test::pictureLayout(c.bitCount, c.width, picture, c.bottomUp);
        layout.infoSize = c.infoSize;
        layout.clrUsed = c.clrUsed;
        if (c.infoSize > 40) layout.headerExtension = test::randomBytes(c.infoSize - 40, 5);
        layout.palette = test::randomPalette(c.storedEntries, 31);
        // 64 bytes are worth 16 entries of 4 bytes. A loader that read 16 entries where five are
        // stored would take 44 bytes from this gap without any read error, so it is the comparison
        // of the pixels that exposes it.
        layout.gap = test::randomBytes(64, 41);
        test::Image3Plane8 image;
        EXPECT_RESULT(loadThrough(GetParam(), test::buildBmp(layout), &image.image), 0) << c;
        expectPlaneSize(image, c.width, rows, c.name);
        EXPECT_EQ(allPixels(image), test::referencePlanes(layout, picture)) << c;
    }
}

// The headers' refusals, each before storage is given or a palette read,
// are in the malformed-file table, for every loader.

TEST_P(PlaneLoadEntry, ShortHeadersGiveReadErrors) {
    const Bytes full = test::buildBmp(test::pictureLayout(24, 2, test::randomPicture(6, 2, 3)));
    // The two headers take 14 + 40 = 54 bytes. The cuts fall inside the first header, exactly
    // between the two, and one byte before the end of the second.
    for (const size_t length : {size_t{10}, size_t{14}, size_t{53}}) {
        test::Image3Plane8 image;
        const Bytes cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(length));
        EXPECT_RESULT(loadThrough(GetParam(), cut, &image.image), BMP_E_READ) << length << " bytes";
        expectUnbound(image, std::to_string(length) + " bytes");
    }
}

INSTANTIATE_TEST_SUITE_P(EntryPoints, PlaneLoadEntry, testing::ValuesIn(test::planeLoaders()),
                         entryName);

// ---- existing storage ----

TEST(PlaneLoadClip, SmallerStorageReceivesTheLeftmostPixelsOfTheRowsThatFit) {
    const Picture picture = test::randomPicture(15, 3, 17);
    const Planes full = planes24(5, picture);
    struct {
        bool bottomUp;
        // In both orders the first stored row is passed over and the last two land in the planes.
        // Bottom-up storage holds picture rows 2, 1, 0, so rows 1 and 0 remain and row 0 is on
        // top. Top-down storage holds 0, 1, 2, so rows 1 and 2 remain and row 1 is on top.
        int32_t firstRow;  // picture row that lands in the top row of the planes
    } const cases[] = {{true, 0}, {false, 1}};
    for (const auto& c : cases) {
        const std::string context = c.bottomUp ? "bottom-up" : "top-down";
        const Bytes bytes = test::buildBmp(test::pictureLayout(24, 5, picture, c.bottomUp));
        test::FilePtr file = test::fileWithBytes(bytes);
        test::Image3Plane8 image(2, 2);
        EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), 0) << context;
        expectPlaneSize(image, 2, 2, context);
        EXPECT_EQ(allPixels(image), cropPlanes(full, 5, 0, c.firstRow, 2, 2)) << context;
        // The FILE must stand after the complete stored rows even though three of the five pixels
        // in a row were not wanted.
        EXPECT_EQ(std::ftell(file.get()), static_cast<long>(bytes.size())) << context;
    }
}

TEST(PlaneLoadClip, LargerStorageChangesOnlyTheOverlap) {
    const Picture picture = nonZeroPicture24(4, 4, 19);
    test::Image3Plane8 image(8, 8);
    fillPlanes(image);
    const test::BmpLayout layout = test::pictureLayout(24, 4, picture);
    // The expected planes start from the fill and take the picture over it, so they must be built
    // before the load changes the image.
    const Planes want = test::referencePlanes(layout, picture, 8, 8, allPixels(image));
    test::FilePtr file = test::fileWithBytes(test::buildBmp(layout));
    EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), 0);
    expectPlaneSize(image, 8, 8, "8 x 8");
    EXPECT_EQ(allPixels(image), want);
}

TEST(PlaneLoadClip, PackedRowsClipToWindowsOfOddWidth) {
    // The windows end inside a packed byte at 1 and 4 bits: 9 one-bit pixels use one bit of the
    // second byte, and 3 four-bit pixels use half of it. Pixels that share that byte with the
    // window must not spill past it.
    struct {
        uint16_t bitCount;
        int32_t width;
        int32_t windowWidth;
    } const cases[] = {{1, 13, 9}, {4, 7, 3}, {8, 6, 5}};
    for (const auto& c : cases) {
        const std::string context = std::to_string(c.bitCount) + " bits";
        const Picture picture = test::randomPicture(c.width, 4, 23, 1 << c.bitCount);
        test::BmpLayout layout = test::pictureLayout(c.bitCount, c.width, picture, false);
        layout.palette = test::randomPalette(size_t{1} << c.bitCount, 29);
        test::FilePtr file = test::fileWithBytes(test::buildBmp(layout));
        test::Image3Plane8 image(c.windowWidth, 3);
        EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), 0) << context;
        const Planes full = test::referencePlanes(layout, picture);
        // The files are top-down with 4 rows for a window of 3, so stored row 0 is passed over and
        // the crop starts at picture row 1.
        EXPECT_EQ(allPixels(image), cropPlanes(full, c.width, 0, 1, c.windowWidth, 3)) << context;
    }
}

struct PlaneMismatch {
    int plane;
    int32_t width;
    int32_t height;
};

TEST(PlaneLoadClip, PlanesOfDifferentSizesAreRefusedBeforeAnyPixelIsWritten) {
    // Plane 0 keeps the file's own 4 x 4 size in every case, so a check of plane 0 alone would let
    // these images through. The cases differ in width alone, in height alone, by an empty plane,
    // and by a plane larger than the others.
    const PlaneMismatch cases[] = {{1, 3, 4}, {2, 4, 3}, {2, 0, 0}, {1, 8, 8}};
    const Bytes bytes = test::buildBmp(test::pictureLayout(24, 4, nonZeroPicture24(4, 4, 5)));
    for (const PlaneMismatch& c : cases) {
        const std::string context = "plane " + std::to_string(c.plane) + " " +
                                    std::to_string(c.width) + " x " + std::to_string(c.height);
        test::Image3Plane8 image(4, 4);
        xstd_rect32 rect{};
        ASSERT_EQ(xstd_rect32_init(&rect, 0, 0, c.width, c.height), 0);
        // This replaces the 4 x 4 storage of one plane. The fill has to come afterwards, since the
        // new storage is what must stay unchanged.
        ASSERT_EQ(ximg_image8_assignNewRect(&image.image.planes[c.plane], &rect), 0);
        fillPlanes(image);
        const Planes before = allPixels(image);
        test::FilePtr file = test::fileWithBytes(bytes);
        EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), BMP_E_SIZE) << context;
        EXPECT_EQ(allPixels(image), before) << context;
    }
}

// ---- sizes that leave signed 32 bits ----

struct SizeCase {
    const char* name;
    uint16_t bitCount;
    int32_t width;
    int32_t height;
    int32_t boundWidth;  // 0: no storage
    int32_t boundHeight;
    int32_t want;
};

std::ostream& operator<<(std::ostream& out, const SizeCase& c) { return out << c.name; }

// A row's bytes beyond signed 32 bits are refused before storage is given;
// many rows past 2^31 bytes together are counted in 64 bits, so the load goes
// on and finds no pixel data.
TEST(PlaneLoadSize, RowBytesBeyondInt32AreRefusedAndRowsPast2GiBReadOn) {
    // The first two cases cross the limit in one row: 3 * 0x2AAAAAAB is 2^31 + 1, and 0x7FFFFFFE
    // fits but rounds up to a stride of 2^31. The others multiply rows: 300000 * 10000 is 3 *
    // 10^9, past 2^31 - 1. With a window of 1 row, the 2999 rows passed over exceed the limit by
    // themselves; with 1000 rows, the 2000 passed over (2 * 10^9 bytes) still fit and just the
    // total exceeds it.
    const SizeCase cases[] = {
        {"3 x width", 24, 0x2AAAAAAB, 1, 0, 0, BMP_E_SIZE},
        {"stride", 8, 0x7FFFFFFE, 1, 0, 0, BMP_E_SIZE},
        {"rows read", 24, 100000, 10000, 0, 0, BMP_E_READ},
        {"rows passed over", 8, 1000000, 3000, 1, 1, BMP_E_READ},
        {"all stored rows", 8, 1000000, 3000, 1, 1000, BMP_E_READ},
        // No byte of a 0-wide row is read: every row is passed over.
        {"zero width, every row", 24, 0, 0x7FFFFFFF, 0, 0, 0},
        {"window small enough", 8, 1000000, 2000, 1, 1000, BMP_E_READ},
    };
    for (const SizeCase& c : cases) {
        // No pixel rows are put in the layout, so the files stay tiny whatever size they claim. A
        // load that gets past the size checks and wants pixels must then end in BMP_E_READ.
        test::BmpLayout layout;
        layout.bitCount = c.bitCount;
        layout.width = c.width;
        layout.height = c.height;
        // With the palette present, a read error in an 8-bit case comes from the missing rows and
        // not from a missing palette.
        if (c.bitCount == 8) layout.palette = test::randomPalette(256, 3);
        test::FilePtr file = test::fileWithBytes(test::buildBmp(layout));
        if (c.boundWidth == 0) {
            test::Image3Plane8 image;
            EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), c.want) << c;
            if (c.want == BMP_E_SIZE) expectUnbound(image, c.name);
        } else {
            test::Image3Plane8 image(c.boundWidth, c.boundHeight);
            fillPlanes(image);
            const Planes before = allPixels(image);
            EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), c.want) << c;
            if (c.want == BMP_E_SIZE) {
                EXPECT_EQ(allPixels(image), before) << c;
            }
        }
    }
}

// ---- rows, gaps and what follows them ----

TEST(PlaneLoadRows, LongInfoHeaderLoadsLikeAShortOne) {
    const Picture picture = test::randomPicture(12, 3, 37);
    test::BmpLayout layout = test::pictureLayout(24, 4, picture);
    layout.infoSize = 124;
    // 124 - 40 = 84 bytes follow the part of the header that a short one has. They are random, so
    // a loader that took them for palette or pixels would give other planes than the plain 24-bit
    // reference.
    layout.headerExtension = test::randomBytes(84, 43);
    test::Image3Plane8 image;
    test::FilePtr file = test::fileWithBytes(test::buildBmp(layout));
    EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), 0);
    EXPECT_EQ(allPixels(image), planes24(4, picture));
}

// The planes of a bottom-up 24-bit file whose stored rows are `stored`.
Planes planesOfStoredRows(const Bytes& stored, int32_t width, int32_t rows) {
    const auto stride = static_cast<size_t>(test::rowStride(24, width));
    Picture picture;
    // The last stored row of a bottom-up file is the top of the picture, so the rows are taken
    // from the end backwards. Copying 3 * width bytes of a row leaves its padding behind.
    for (int32_t r = rows - 1; r >= 0; --r) {
        const auto start = stored.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(r) * stride);
        picture.emplace_back(start, start + 3 * width);
    }
    return planes24(width, picture);
}

// The load stops at the first row the file does not hold whole: the rows
// before it reach the planes, that row and the rows after it keep the
// caller's pixels.
TEST(PlaneLoadRows, ShortPixelDataEndsTheLoadAtTheFirstShortRow) {
    const int32_t width = 4;  // 12 read bytes, 12-byte stride
    const int32_t rows = 3;
    const test::BmpLayout layout = test::pictureLayout(24, width, nonZeroPicture24(width, rows, 47));
    const Planes full = planesOfStoredRows(layout.pixels, width, rows);
    struct {
        const char* name;
        size_t missing;      // bytes cut from the end of the rows
        int32_t wholeRows;   // stored rows still complete, from the bottom
    } const cases[] = {
        {"one row", 12, 2}, {"half a row", 6, 2}, {"one byte", 1, 2}, {"all rows", 36, 0}};
    for (const auto& c : cases) {
        Bytes bytes = test::buildBmp(layout);
        bytes.resize(bytes.size() - c.missing);
        test::Image3Plane8 image(width, rows);
        fillPlanes(image);
        Planes want = allPixels(image);
        for (size_t plane = 0; plane < want.size(); ++plane) {
            // Stored rows fill the planes from the bottom, so whole rows occupy the end of a
            // plane. With 2 of 3 rows whole the copy starts at (3 - 2) * 4 = 4 and row 0 keeps its
            // fill; with none whole it starts at 12, the end, and copies nothing.
            const auto firstLoaded = static_cast<ptrdiff_t>((rows - c.wholeRows) * width);
            std::copy(full[plane].begin() + firstLoaded, full[plane].end(),
                      want[plane].begin() + firstLoaded);
        }
        test::FilePtr file = test::fileWithBytes(bytes);
        EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), BMP_E_READ) << c.name;
        EXPECT_EQ(allPixels(image), want) << c.name;
    }
}

TEST(PlaneLoadRows, TrailerIsSteppedOverAndAnythingElseLeftInPlace) {
    const Picture picture = test::randomPicture(9, 2, 53);
    const Bytes trailer = test::imageTrailer(24, 7, 9);
    Bytes trailerThenMore = trailer;
    trailerThenMore.insert(trailerThenMore.end(), {1, 2, 3, 4, 5});
    struct {
        const char* name;
        Bytes tail;
        // An advance of 0 means that bytes read while looking for a trailer are given back, so a
        // caller can read its own data there. A recognised trailer moves the FILE by its 20 bytes
        // and no further, even with more data behind it.
        long advance;  // where the FILE stands, counted from the end of the rows
    } const cases[] = {
        {"nothing", {}, 0},
        {"3 stray bytes", {0xF2, 0x73, 0xAD}, 0},
        {"4 bytes, not the tag", {0xF2, 0x73, 0xAD, 0x12}, 0},
        {"image trailer", trailer, 20},
        {"image trailer and more", trailerThenMore, 20},
    };
    for (const auto& c : cases) {
        test::BmpLayout layout = test::pictureLayout(24, 3, picture);
        layout.tail = c.tail;
        const Bytes bytes = test::buildBmp(layout);
        test::FilePtr file = test::fileWithBytes(bytes);
        test::Image3Plane8 image;
        EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), 0) << c.name;
        EXPECT_EQ(allPixels(image), planes24(3, picture)) << c.name;
        const auto rowsEnd = static_cast<long>(bytes.size() - c.tail.size());
        EXPECT_EQ(std::ftell(file.get()), rowsEnd + c.advance) << c.name;
        EXPECT_EQ(std::ferror(file.get()), 0) << c.name;
    }
}

// A BMP that begins after other bytes of the FILE (a container, a prefix the
// caller has read): both FILE loaders count bfOffBits from where they were
// called and give the picture stored there, leaving the FILE after its
// trailer. The prefix bytes would show in the pixels if read as rows.
TEST(PlaneLoadPosition, ABmpAfterAPrefixLoadsTheSameThroughBothFileLoaders) {
    const Picture picture = nonZeroPicture24(7, 5, 61);
    test::BmpLayout layout = test::pictureLayout(24, 7, picture);
    // The gap puts the rows 54 + 13 = 67 bytes into the BMP, so after a 100-byte prefix they begin
    // at byte 167 of the FILE. Neither the end of the headers nor an offset counted from the start
    // of the FILE would find them.
    layout.gap = Bytes(13, 0x33);
    layout.tail = test::imageTrailer(24, 0, 0);
    const Bytes bmp = test::buildBmp(layout);
    const Bytes stray = {9, 8, 7, 6, 5, 4};
    const Bytes grey = test::referenceGrey(layout, picture);
    for (const size_t prefixBytes : {size_t{1}, size_t{100}, size_t{4093}, size_t{70001}}) {
        Bytes bytes(prefixBytes, 0x55);
        bytes.insert(bytes.end(), bmp.begin(), bmp.end());
        // These bytes keep the end of the BMP apart from the end of the FILE, so a loader that
        // simply read to the end would fail the position checks.
        bytes.insert(bytes.end(), stray.begin(), stray.end());
        const auto bmpEnd = static_cast<long>(prefixBytes + bmp.size());
        test::FilePtr file = test::fileWithBytes(bytes);

        ASSERT_EQ(std::fseek(file.get(), static_cast<long>(prefixBytes), SEEK_SET), 0);
        test::Image3Plane8 planes;
        EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &planes.image), 0) << prefixBytes << "-byte prefix";
        EXPECT_EQ(allPixels(planes), planes24(7, picture)) << prefixBytes << "-byte prefix";
        EXPECT_EQ(std::ftell(file.get()), bmpEnd) << prefixBytes << "-byte prefix, three planes";

        // The first load left the FILE behind the BMP, so it must be set back before the second
        // loader starts from the same place.
        ASSERT_EQ(std::fseek(file.get(), static_cast<long>(prefixBytes), SEEK_SET), 0);
        test::Image8 image;
        EXPECT_GE(ximg_bmpLoad8(file.get(), &image.image), 0) << prefixBytes << "-byte prefix";
        EXPECT_EQ(image.pixels(), grey) << prefixBytes << "-byte prefix";
        EXPECT_EQ(std::ftell(file.get()), bmpEnd) << prefixBytes << "-byte prefix, grey";
    }
}

// A read that fails with an I/O error right after the rows is the trailer
// probe's short read: no trailer, the rows loaded, the FILE's error mark
// cleared and the FILE left where the rows end.
TEST(PlaneLoadRows, AReadErrorAfterTheRowsIsClearedByTheTrailerProbe) {
    if (!test::failingReaderSupported()) GTEST_SKIP() << "no cookie FILEs here";
    const Picture picture = nonZeroPicture24(5, 3, 67);
    test::BmpLayout layout = test::pictureLayout(24, 5, picture);
    // The data does hold a complete trailer, but the reader fails at its first byte. A FILE
    // position of rowsEnd therefore shows that the trailer was not taken.
    layout.tail = test::imageTrailer(24, 0, 0);
    const Bytes bytes = test::buildBmp(layout);
    const size_t rowsEnd = bytes.size() - layout.tail.size();
    test::FilePtr file = test::readerFailingFrom(bytes, rowsEnd);
    test::Image3Plane8 image;
    EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), 0);
    EXPECT_EQ(allPixels(image), planes24(5, picture));
    EXPECT_EQ(std::ferror(file.get()), 0) << "the FILE's error mark was left set";
    EXPECT_EQ(std::ftell(file.get()), static_cast<long>(rowsEnd));
}

TEST(PlaneLoadRows, PixelOffsetAtOrAbove2To31IsAPositionError) {
    // The first value is the smallest that a signed 32-bit offset cannot hold, and the second
    // would become -1 in one. The rows are stored as usual, so the offset alone causes the
    // refusal.
    for (const uint32_t offBits : {0x80000000u, 0xFFFFFFFFu}) {
        test::BmpLayout layout = test::pictureLayout(24, 2, test::randomPicture(6, 2, 59));
        layout.offBits = offBits;
        test::FilePtr file = test::fileWithBytes(test::buildBmp(layout));
        test::Image3Plane8 image;
        EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), BMP_E_POSITION) << offBits;
    }
}

TEST(PlaneLoadRows, EmptyDimensionsLoadWithoutPixels) {
    struct {
        int32_t width;
        int32_t height;
    } const cases[] = {{5, 0}, {0, 3}, {0, 0}};
    for (const auto& c : cases) {
        const std::string context = std::to_string(c.width) + " x " + std::to_string(c.height);
        test::BmpLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        // A 0 x 3 file gets 12 bytes of rows here, and the 5 x 0 and 0 x 0 files get none. The
        // loader reaches the trailer, and so the end of the FILE, only if it steps over those 12
        // bytes although no pixel is in them.
        layout.pixels.assign(static_cast<size_t>(4 * c.height), 0);  // 4-byte rows when width is 0
        layout.tail = test::imageTrailer(24, 0, 0);
        const Bytes bytes = test::buildBmp(layout);
        test::FilePtr file = test::fileWithBytes(bytes);
        test::Image3Plane8 image;
        // With no row read the result is the buffer allocation's status, 0.
        EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), 0) << context;
        expectPlaneSize(image, c.width, c.height, context);
        EXPECT_EQ(std::ftell(file.get()), static_cast<long>(bytes.size())) << context;
    }
}

struct DepthCase {
    const char* name;
    uint16_t bitCount;
    size_t paletteEntries;  // stored in the file
    int32_t want;
};

std::ostream& operator<<(std::ostream& out, const DepthCase& c) { return out << c.name; }

TEST(PlaneLoadRows, UnsupportedBitCountsAreRefusedAfterStorageIsGiven) {
    // The results show the order of the steps. Two bits need 4 entries: with 3 stored the palette
    // read fails first and no storage is given, while with 4 the depth is refused after storage is
    // bound. At 16 and 32 bits the file has no palette, yet the result is BMP_E_DEPTH and not
    // BMP_E_READ. No pixel rows are stored, so the refusal also comes before any row is read.
    const DepthCase cases[] = {
        {"16 bits, no palette read", 16, 0, BMP_E_DEPTH},
        {"32 bits, no palette read", 32, 0, BMP_E_DEPTH},
        {"0 bits", 0, 0, BMP_E_DEPTH},
        {"2 bits, palette read", 2, 4, BMP_E_DEPTH},
        {"7 bits, palette read", 7, 128, BMP_E_DEPTH},
        {"2 bits, palette cut short", 2, 3, BMP_E_READ},
    };
    for (const DepthCase& c : cases) {
        test::BmpLayout layout;
        layout.bitCount = c.bitCount;
        layout.width = 6;
        layout.height = 2;
        layout.palette = test::randomPalette(c.paletteEntries, 61);
        test::FilePtr file = test::fileWithBytes(test::buildBmp(layout));
        test::Image3Plane8 image;
        EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &image.image), c.want) << c;
        if (c.want == BMP_E_DEPTH) {
            expectPlaneSize(image, 6, 2, c.name);
        } else {
            expectUnbound(image, c.name);
        }
    }
}

// ---- what the colour writers store loads back ----

TEST(PlaneLoadRoundTrip, WhatTheColourWritersStoreLoadsToTheSamePlanes) {
    test::Image3Plane8 source(7, 5);
    fillPlanes(source);
    // The bottom-right pixel gets 1, 2 and 3 in the three planes, values outside the fill's
    // ranges. The fill repeats along diagonals, so a picture shifted or cut at that corner might
    // otherwise be harder to notice.
    for (int k = 0; k < 3; ++k) source.setPixel(k, 6, 4, static_cast<uint8_t>(k + 1));
    int32_t size = 0;
    // The size is needed before the buffer can be made, because the memory writer is given a
    // pointer without a length. The file writer needs no such query, and its result is taken at
    // whatever length it has.
    ASSERT_RESULT(ximg_bmpGetStorageSize(7, 5, 24, &size), 0);
    Bytes memoryForm(static_cast<size_t>(size));
    ASSERT_RESULT(ximg_bmpStoreToMemory24(memoryForm.data(), &source.image), 0);
    test::FilePtr fileForm = test::emptyFile();
    ASSERT_RESULT(ximg_bmpStore3Plane8(fileForm.get(), &source.image), 0);
    const Bytes stored[] = {memoryForm, test::fileContents(fileForm.get())};
    for (const Bytes& bytes : stored) {
        const std::string context = std::to_string(bytes.size()) + "-byte file";
        Bytes withMore = bytes;
        // Without extra bytes the position check below would also pass for a loader that ran on to
        // the end of the FILE. The three bytes must be left unread by both forms.
        withMore.insert(withMore.end(), {9, 9, 9});
        test::FilePtr file = test::fileWithBytes(withMore);
        test::Image3Plane8 loaded;
        EXPECT_RESULT(ximg_bmpLoad3Plane8(file.get(), &loaded.image), 0) << context;
        EXPECT_EQ(allPixels(loaded), allPixels(source)) << context;
        EXPECT_EQ(std::ftell(file.get()), static_cast<long>(bytes.size())) << context;
    }
}

}  // namespace
