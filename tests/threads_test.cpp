// SPDX-License-Identifier: MIT
// Loads and stores from 8 threads at once, each on its own images, FILEs,
// blocks and paths: every result is checked, and the thread sanitizer build
// runs this suite to find shared state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "test_files.h"
#include "thread_runner.h"
#include "ximg_bmp.h"

namespace {

using test::Bytes;

// Eight workers run together, each making 12 rounds of random grey and colour pictures. Each
// picture is stored and loaded back through a memory block, a FILE and a path, and the pixels are
// compared with the source. The workers share only the temporary directory, where file names carry
// the thread and round numbers, and the vector of findings, where each has its own element.
// Failures are gathered as text during the run and turned into test failures by the main thread
// afterwards.
constexpr int kThreads = 8;
constexpr int kRounds = 12;

// Collects what went wrong in one thread; read by the main thread after join.
struct Findings {
    std::vector<std::string> messages;
    // A failed check is only noted, so the round goes on and later checks still run and add their
    // own messages.
    void check(bool ok, const std::string& what) {
        if (!ok) messages.push_back(what);
    }
};

// Values are taken row by row, pixel (x, y) from index y * width + x, so the same seed and size
// give the same picture.
void fillGrey(test::Image8& image, uint32_t seed) {
    const Bytes values = test::randomBytes(static_cast<size_t>(image.image.width * image.image.height), seed);
    for (int32_t y = 0; y < image.image.height; ++y)
        for (int32_t x = 0; x < image.image.width; ++x)
            image.setPixel(x, y, values[static_cast<size_t>(y * image.image.width + x)]);
}

// Each plane gets its own seed, 101 apart (seed 3005 gives 3005, 3106 and 3207), so a loader that
// swapped planes would fail the comparison.
void fillColour(test::Image3Plane8& image, uint32_t seed) {
    const int32_t width = image.image.planes[0].width;
    const int32_t height = image.image.planes[0].height;
    for (int plane = 0; plane < 3; ++plane) {
        const Bytes values = test::randomBytes(static_cast<size_t>(width * height), seed + 101u * static_cast<uint32_t>(plane));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                image.setPixel(plane, x, y, values[static_cast<size_t>(y * width + x)]);
    }
}

// The grey a colour file should load as. The sum is made in int, at most 765, so it cannot wrap
// and the quotient fits a byte; the division drops the remainder: 10, 20 and 31 give 61 / 3 = 20.
Bytes greyMeans(const test::Image3Plane8& image) {
    const Bytes r = image.pixels(0);
    const Bytes g = image.pixels(1);
    const Bytes b = image.pixels(2);
    Bytes means(r.size());
    for (size_t i = 0; i < r.size(); ++i) means[i] = static_cast<uint8_t>((r[i] + g[i] + b[i]) / 3);
    return means;
}

// The block stored first is also the reference for the FILE form: for grey, both writers must give
// the same bytes.
void greyRounds(const test::Image8& source, const test::TempDir& dir, const std::wstring& name,
                Findings& findings) {
    const Bytes want = source.pixels();
    int32_t size = 0;
    findings.check(ximg_bmpGetStorageSize(source.image.width, source.image.height, 8, &size) >= 0, "grey size");
    Bytes block(static_cast<size_t>(size));
    findings.check(ximg_bmpStoreToMemory8(block.data(), &source.image) >= 0, "grey memory store");
    test::Image8 fromMemory;
    findings.check(ximg_bmpLoadFromMemory8(block.data(), size, &fromMemory.image) >= 0 &&
                       fromMemory.pixels() == want,
                   "grey memory round trip");

    test::FilePtr file = test::emptyFile();
    findings.check(ximg_bmpStore8(file.get(), &source.image) >= 0, "grey FILE store");
    findings.check(test::fileContents(file.get()) == block, "grey FILE and memory forms differ");
    // The store and the read of the contents move the position; the probe must start at the
    // header.
    std::rewind(file.get());
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bits = 0;
    findings.check(ximg_bmpGetImageSize(file.get(), &width, &height, &bits) >= 0 &&
                       width == source.image.width && height == source.image.height && bits == 8,
                   "probe");
    // There is no rewind after the probe, so this load also checks that the probe leaves the FILE
    // where a load can start.
    test::Image8 fromFile;
    findings.check(ximg_bmpLoad8(file.get(), &fromFile.image) >= 0 && fromFile.pixels() == want,
                   "grey FILE round trip");

    const std::wstring path = dir.widePath(name + L".grey.bmp");
    findings.check(ximg_bmpStoreFilename8(path.c_str(), &source.image) >= 0, "grey path store");
    test::Image8 fromPath;
    findings.check(ximg_bmpLoadFilename8(path.c_str(), &fromPath.image) >= 0 && fromPath.pixels() == want,
                   "grey path round trip");
}

bool samePlanes(const test::Image3Plane8& a, const test::Image3Plane8& b) {
    for (int plane = 0; plane < 3; ++plane)
        if (a.pixels(plane) != b.pixels(plane)) return false;
    return true;
}

// Unlike the grey case, the memory block is not compared with the FILE's bytes, because the 24-bit
// memory form leaves out the palette that the FILE form has. The block is loaded as grey instead,
// which checks the conversion to the mean.
void colourRounds(const test::Image3Plane8& source, const test::TempDir& dir, const std::wstring& name,
                  Findings& findings) {
    const ximg_image8& plane0 = source.image.planes[0];
    int32_t size = 0;
    findings.check(ximg_bmpGetStorageSize(plane0.width, plane0.height, 24, &size) >= 0, "colour size");
    Bytes block(static_cast<size_t>(size));
    findings.check(ximg_bmpStoreToMemory24(block.data(), &source.image) >= 0, "colour memory store");
    test::Image8 grey;
    findings.check(ximg_bmpLoadFromMemory8(block.data(), size, &grey.image) >= 0 &&
                       grey.pixels() == greyMeans(source),
                   "colour block loaded as grey");

    test::FilePtr file = test::emptyFile();
    findings.check(ximg_bmpStore3Plane8(file.get(), &source.image) >= 0, "colour FILE store");
    std::rewind(file.get());
    test::Image3Plane8 fromFile;
    findings.check(ximg_bmpLoad3Plane8(file.get(), &fromFile.image) >= 0 && samePlanes(fromFile, source),
                   "colour FILE round trip");

    const std::wstring path = dir.widePath(name + L".colour.bmp");
    findings.check(ximg_bmpStoreFilename3Plane8(path.c_str(), &source.image) >= 0, "colour path store");
    test::Image3Plane8 fromPath;
    findings.check(ximg_bmpLoadFilename3Plane8(path.c_str(), &fromPath.image) >= 0 &&
                       samePlanes(fromPath, source),
                   "colour path round trip");
}

// Each thread works at its own size, so rows, padding and clipping differ.
void worker(int index, const test::TempDir& dir, Findings& findings) {
    // Thread 0 works at 17 x 9 and thread 7 at 24 x 23; an 8-bit row of 17 bytes pads to 20, one
    // of 24 needs no padding.
    const int32_t width = 17 + index;
    const int32_t height = 9 + 2 * index;
    for (int round = 0; round < kRounds; ++round) {
        // Rounds stay below 1000, so no two threads share a base seed: thread 2, round 5 gives
        // 2005.
        const auto seed = static_cast<uint32_t>(1000 * index + round);
        const std::wstring name = L"t" + std::to_wstring(index) + L"r" + std::to_wstring(round);
        test::Image8 grey(width, height);
        fillGrey(grey, seed);
        greyRounds(grey, dir, name, findings);
        test::Image3Plane8 colour(width, height);
        fillColour(colour, seed);
        colourRounds(colour, dir, name, findings);
    }
}

TEST(Threads, LoadsAndStoresOnSeparateObjectsRunTogether) {
    test::TempDir dir;
    // Sized before the threads start, so the vector never reallocates while workers hold
    // references to their elements.
    std::vector<Findings> findings(kThreads);
    test::runTogether(kThreads, [&](int index) { worker(index, dir, findings[static_cast<size_t>(index)]); });
    for (int index = 0; index < kThreads; ++index)
        for (const std::string& message : findings[static_cast<size_t>(index)].messages)
            ADD_FAILURE() << "thread " << index << ": " << message;
}

}  // namespace
