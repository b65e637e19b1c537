// SPDX-License-Identifier: MIT
// Writes the seed corpus: small valid files of every depth the loaders accept,
// in both row orders, with 40-, 108- and 124-byte info headers, with and
// without the image trailer, plus a few edge shapes and the regression cases
// of files that once cost more than their bytes. The grey target takes a
// leading byte that picks the image, so its seeds come in both variants; the
// read-ahead target takes a set-up header, and its seeds cycle through a few,
// plus a few whose FILE has an error mark before the load.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "bmp_builder.h"

namespace {

namespace fs = std::filesystem;

void writeSeed(const fs::path& path, const test::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The read-ahead target's set-up header (plane_read_ahead_fuzzer.cpp):
// buffering, its size, the container's offset, the filler's length, offset
// and byte, and the bound storage.
struct SetUp {
    uint8_t buffering = 0;
    uint8_t bufferSize = 0;
    uint16_t offset = 0;
    uint16_t fillerWords = 0;
    uint16_t fillerAt = 0;
    uint8_t fillerByte = 0;
    uint8_t boundWidth = 0;  // width + 1, 0 for none
    uint8_t boundHeight = 0;
};

test::Bytes withSetUp(const SetUp& s, const test::Bytes& bytes) {
    const uint8_t header[] = {s.buffering,
                              s.bufferSize,
                              static_cast<uint8_t>(s.offset),
                              static_cast<uint8_t>(s.offset >> 8),
                              static_cast<uint8_t>(s.fillerWords),
                              static_cast<uint8_t>(s.fillerWords >> 8),
                              static_cast<uint8_t>(s.fillerAt),
                              static_cast<uint8_t>(s.fillerAt >> 8),
                              s.fillerByte,
                              s.boundWidth,
                              s.boundHeight};
    test::Bytes out(sizeof header + bytes.size());
    std::copy(std::begin(header), std::end(header), out.begin());
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(sizeof header));
    return out;
}

// The C library's buffering; none; 1 byte; 4 KiB with a byte put back; 100
// bytes into the container, line buffered; storage narrower than the file.
const SetUp kSetUps[] = {{},
                         {0x01, 0},
                         {0x02, 0},
                         {0x46, 15},
                         {0x03, 255, 100},
                         {0x02, 63, 7, 0, 0, 0, 3, 2}};

// Every target's directory gets the file; the grey target's gets it twice,
// once per image choice.
void addSeed(const fs::path& root, const std::string& name, const test::Bytes& bytes) {
    static size_t seeds = 0;
    const SetUp& setUp = kSetUps[seeds++ % std::size(kSetUps)];
    writeSeed(root / "plane_read_ahead" / (name + ".bmp"), withSetUp(setUp, bytes));
    for (const char* target : {"probe", "plane_load", "round_trip"})
        writeSeed(root / target / (name + ".bmp"), bytes);
    for (uint8_t selector : {uint8_t{0}, uint8_t{1}}) {
        test::Bytes prefixed(bytes.size() + 1);
        prefixed[0] = selector;
        std::copy(bytes.begin(), bytes.end(), prefixed.begin() + 1);
        writeSeed(root / "grey_load" / (name + "-image" + std::to_string(selector) + ".bmp"), prefixed);
    }
}

test::BmpLayout pictureOf(uint16_t bits, int32_t width, int32_t rows, bool bottomUp, uint32_t seed) {
    const int32_t rowLength = bits == 24 ? 3 * width : width;
    const int maxValue = bits == 24 ? 256 : 1 << (bits < 8 ? bits : 8);
    test::BmpLayout layout = test::pictureLayout(
        bits, width, test::randomPicture(rowLength, rows, seed, maxValue), bottomUp);
    if (bits <= 8) layout.palette = test::greyPalette(1 << bits);
    return layout;
}

void addDepthMatrix(const fs::path& root) {
    uint32_t seed = 1;
    for (uint16_t bits : {uint16_t{1}, uint16_t{4}, uint16_t{8}, uint16_t{24}}) {
        for (bool bottomUp : {true, false}) {
            for (uint32_t infoSize : {40u, 108u, 124u}) {
                for (bool trailer : {false, true}) {
                    test::BmpLayout layout = pictureOf(bits, 5, 3, bottomUp, seed++);
                    layout.infoSize = infoSize;
                    if (trailer) layout.tail = test::imageTrailer(8, 0x01020304, 0x05060708);
                    addSeed(root, std::to_string(bits) + "bit-" + (bottomUp ? "up" : "down") + "-h" +
                                      std::to_string(infoSize) + (trailer ? "-trailer" : ""),
                            test::buildBmp(layout));
                }
            }
        }
    }
}

void addEdgeShapes(const fs::path& root) {
    addSeed(root, "width0", test::buildBmp(pictureOf(8, 0, 3, true, 100)));
    addSeed(root, "height0", test::buildBmp(pictureOf(24, 4, 0, true, 101)));
    test::BmpLayout shortPalette = pictureOf(8, 6, 2, true, 102);
    shortPalette.palette = test::greyPalette(2);
    shortPalette.clrUsed = 2;
    addSeed(root, "8bit-clrused2", test::buildBmp(shortPalette));
    test::BmpLayout stray = pictureOf(24, 3, 2, false, 103);
    stray.tail = {1, 2, 3};
    addSeed(root, "24bit-stray-tail", test::buildBmp(stray));
    test::BmpLayout gap = pictureOf(4, 9, 2, true, 104);
    gap.gap.assign(12, 0xEE);
    addSeed(root, "4bit-gap-before-rows", test::buildBmp(gap));
}

// Files that once cost far more than their bytes, kept as named regression
// cases: a header promising a huge picture in front of a few bytes (or one
// row), and a zero-width file of 2^31 - 1 rows, one seek each.
test::Bytes hugeHeader(uint16_t bits, int32_t width, int32_t height, size_t pixelBytes) {
    test::BmpLayout layout;
    layout.bitCount = bits;
    layout.width = width;
    layout.height = height;
    if (bits <= 8) layout.palette = test::greyPalette(1 << bits);
    layout.pixels = test::randomBytes(pixelBytes, 105);
    return test::buildBmp(layout);
}

void addRegressionCases(const fs::path& root) {
    constexpr int32_t kMaxInt = 0x7FFFFFFF;
    addSeed(root, "regression-1bit-2147483647x1", hugeHeader(1, kMaxInt, 1, 64));
    addSeed(root, "regression-24bit-20000x20000", hugeHeader(24, 20000, 20000, 64));
    addSeed(root, "regression-8bit-65535x32767", hugeHeader(8, 65535, 32767, 0));
    addSeed(root, "regression-8bit-30000x30000-one-row", hugeHeader(8, 30000, 30000, 30000));
    addSeed(root, "regression-24bit-0x2147483647", hugeHeader(24, 0, kMaxInt, 0));
    addSeed(root, "regression-1bit-1x2147483647", hugeHeader(1, 1, kMaxInt, 0));
    addSeed(root, "regression-1bit-2147483647x0", hugeHeader(1, kMaxInt, 0, 64));
}

// Files longer than the read-ahead, their rows made of filler: a 1 x 30706
// 24-bit file, whose rows end 2 bytes before the read-ahead's end, with a
// trailer after them; the same with its trailer cut to 10 bytes; a 300 x 200
// file cut inside its rows and loaded into narrower storage; the first again,
// its FILE given an error mark before the load.
void addReadAheadSeeds(const fs::path& root) {
    struct Long {
        const char* name;
        int32_t width, height;
        size_t tailBytes;
        uint16_t fillerWords;
        SetUp setUp;
    };
    const Long files[] = {{"long-1x30706-trailer", 1, 30706, 20, 30706, {}},
                          {"long-1x30706-cut-trailer", 1, 30706, 10, 30706, {0x02, 255, 100}},
                          {"long-300x200-cut", 300, 200, 0, 40000, {0x00, 0, 0, 0, 0, 0, 101, 50}},
                          {"long-1x30706-trailer-error-mark", 1, 30706, 20, 30706, {0x0A, 255}}};
    for (const Long& f : files) {
        test::BmpLayout layout;
        layout.width = f.width;
        layout.height = f.height;
        layout.pixels = {};
        test::Bytes bytes = test::buildBmp(layout);
        const test::Bytes trailer = test::imageTrailer(24, 0x01020304, 0x05060708);
        bytes.insert(bytes.end(), trailer.begin(), trailer.begin() + static_cast<std::ptrdiff_t>(f.tailBytes));
        SetUp setUp = f.setUp;
        setUp.fillerWords = f.fillerWords;
        setUp.fillerAt = 54;
        setUp.fillerByte = 0x81;
        writeSeed(root / "plane_read_ahead" / (std::string(f.name) + ".bmp"), withSetUp(setUp, bytes));
    }
}

// A FILE with an error mark before the load (set-up byte 0 bits 2-3 = 2), on a
// small file read ahead whole: the rows end at the end of the file, before
// stray bytes, before the tag's first byte and 2 more, before a trailer cut
// short and before a whole trailer; the C library's buffering, none, 1 byte.
void addErrorMarkSeeds(const fs::path& root) {
    const test::Bytes trailer = test::imageTrailer(24, 0x01020304, 0x05060708);
    struct Tail {
        const char* name;
        test::Bytes bytes;
    };
    const Tail tails[] = {{"end", {}},
                          {"stray-tail", {1, 2, 3}},
                          {"tag-byte", {trailer[0], 1, 2}},
                          {"cut-trailer", test::Bytes(trailer.begin(), trailer.begin() + 10)},
                          {"trailer", trailer}};
    const SetUp setUps[] = {{0x08}, {0x09}, {0x0A}};
    uint32_t seed = 200;
    size_t index = 0;
    for (const Tail& tail : tails) {
        test::BmpLayout layout = pictureOf(24, 5, 3, true, seed++);
        layout.tail = tail.bytes;
        const SetUp& setUp = setUps[index++ % std::size(setUps)];
        writeSeed(root / "plane_read_ahead" / ("error-mark-24bit-" + std::string(tail.name) + ".bmp"),
                  withSetUp(setUp, test::buildBmp(layout)));
    }
    // 100 bytes into the container: the read-ahead then reads to the end of
    // the file and sets its end mark, which the load must clear and keep the
    // caller's error mark.
    writeSeed(root / "plane_read_ahead" / "error-mark-24bit-end-offset.bmp",
              withSetUp(SetUp{0x08, 0, 100}, test::buildBmp(pictureOf(24, 5, 3, true, seed))));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const fs::path root(argv[1]);
    try {
        for (const char* target : {"probe", "grey_load", "plane_load", "round_trip", "plane_read_ahead"})
            fs::create_directories(root / target);
        addDepthMatrix(root);
        addEdgeShapes(root);
        addRegressionCases(root);
        addReadAheadSeeds(root);
        addErrorMarkSeeds(root);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
