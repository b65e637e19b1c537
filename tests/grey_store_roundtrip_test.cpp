// Grey files written by the 8-bit writers load back: through the codec's own
// loaders, trailer stepped over, and through Pillow as a peer decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "grey_store_support.h"
#include "test_files.h"
#include "ximg_bmp.h"

namespace {

using test::Bytes;

struct ImageSize {
    int32_t width;
    int32_t height;
};

// The widths leave every remainder modulo 4, and BMP rows are padded to a multiple of four bytes.
// Width 5 takes three padding bytes, 2 takes two, 7 takes one, and 4 and 8 take none. Keep that
// spread when changing the table, because each test loops over it.
const ImageSize kSizes[] = {{1, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 3}, {7, 1}, {8, 2}, {33, 9}};

// An image with distinct rows, so a reversed row order shows.
void fillSample(test::Image8& owner, uint32_t seed) {
    greytest::fill(owner, test::randomPicture(owner.image.width, owner.image.height, seed));
}

TEST(GreyStoreRoundTrip, MemoryBlockLoadsBack) {
    for (const auto [width, height] : kSizes) {
        test::Image8 source(width, height);
        fillSample(source, 40u + unsigned(width));
        int32_t size = 0;
        ASSERT_EQ(ximg_bmpGetStorageSize(width, height, 8, &size), 0);
        // The store call gets no length, so the block must be allocated at the size reported for
        // this width, height and 8 bits. The same number then bounds the load.
        Bytes block(static_cast<size_t>(size));
        ASSERT_EQ(ximg_bmpStoreToMemory8(block.data(), &source.image), 0);

        test::Image8 loaded;
        // Loads pass on any non-negative result, while stores must return exactly 0. A negative
        // code prints in hex as its 32-bit pattern, so -1 would show as ffffffff.
        const int32_t result = ximg_bmpLoadFromMemory8(block.data(), size, &loaded.image);
        ASSERT_GE(result, 0) << greytest::sizeName(width, height) << ": " << std::hex << result;
        ASSERT_EQ(loaded.image.width, width);
        ASSERT_EQ(loaded.image.height, height);
        EXPECT_EQ(loaded.pixels(), source.pixels()) << greytest::sizeName(width, height);
    }
}

// Two files back to back in one FILE: the first load must stop after its
// trailer, or the second would not be found.
TEST(GreyStoreRoundTrip, FileLoadStepsOverTheTrailer) {
    for (const auto [width, height] : kSizes) {
        test::Image8 first(width, height);
        // Width and height are swapped, so a 2x3 picture is followed by a 3x2 one. For the square
        // sizes only the seed tells the two apart, such as 64 and 84 for 4x4.
        test::Image8 second(height, width);
        fillSample(first, 60u + unsigned(width));
        fillSample(second, 80u + unsigned(width));
        test::FilePtr file = test::emptyFile();
        ASSERT_EQ(ximg_bmpStore8(file.get(), &first.image), 0);
        ASSERT_EQ(ximg_bmpStore8(file.get(), &second.image), 0);
        const long total = std::ftell(file.get());
        // Besides going back to the start, this is the positioning call C requires between writing
        // to a stream and reading from it.
        std::rewind(file.get());

        test::Image8 loadedFirst;
        test::Image8 loadedSecond;
        ASSERT_GE(ximg_bmpLoad8(file.get(), &loadedFirst.image), 0);
        ASSERT_GE(ximg_bmpLoad8(file.get(), &loadedSecond.image), 0)
            << greytest::sizeName(width, height);
        EXPECT_EQ(std::ftell(file.get()), total) << "the second trailer is stepped over";
        EXPECT_EQ(loadedFirst.pixels(), first.pixels()) << greytest::sizeName(width, height);
        EXPECT_EQ(loadedSecond.pixels(), second.pixels()) << greytest::sizeName(width, height);
    }
}

TEST(GreyStoreRoundTrip, PathLoadsBack) {
    test::TempDir dir;
    for (const auto [width, height] : kSizes) {
        test::Image8 source(width, height);
        fillSample(source, 90u + unsigned(height));
        // The name is the same for each size, so later stores must replace an existing file. From
        // 5x3 to 7x1 the padded pixel rows shrink from 24 bytes to 8.
        const std::wstring path = dir.widePath(L"round.bmp");
        ASSERT_EQ(ximg_bmpStoreFilename8(path.c_str(), &source.image), 0);
        test::Image8 loaded;
        ASSERT_GE(ximg_bmpLoadFilename8(path.c_str(), &loaded.image), 0)
            << greytest::sizeName(width, height);
        EXPECT_EQ(loaded.pixels(), source.pixels()) << greytest::sizeName(width, height);
    }
}

// ---- Pillow as a peer decoder ----

constexpr const char* kPython = "/usr/bin/python3";

// Why Pillow cannot be asked here, or empty when it can.
std::string pillowMissing() {
#if defined(_WIN32)
    return "Pillow is run through a POSIX shell command, which a Windows program cannot start";
#else
    if (!std::filesystem::exists(kPython)) return std::string(kPython) + " is not installed";
    const std::string probe = std::string(kPython) + " -c 'import PIL.Image' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) return "Pillow (python3-pil) is not installed";
    return "";
#endif
}

// A stream from popen must be closed with pclose, which also waits for the child. The exit status
// is dropped, so a failed script shows only through its output. unique_ptr skips the deleter for a
// null pointer.
struct PipeCloser {
    void operator()(std::FILE* pipe) const { pclose(pipe); }
};

// Pillow's reading of the file: "mode width height hexpixels", with "P" images
// accepted only when their palette is the grey ramp.
std::string pillowReading(const std::filesystem::path& path) {
    // Image.open is lazy, so load() forces the pixels to be decoded. For "P" images tobytes()
    // gives palette indices, which equal grey values only under the ramp; any other palette yields
    // a mode the caller rejects.
    const std::string script =
        "import sys; from PIL import Image\n"
        "im = Image.open(sys.argv[1]); im.load()\n"
        "if im.mode == 'P':\n"
        "    pal = im.getpalette()[:768]\n"
        "    ramp = [v for i in range(256) for v in (i, i, i)]\n"
        "    mode = 'P' if pal == ramp else 'P-not-grey'\n"
        "else:\n"
        "    mode = im.mode\n"
        "print(mode, im.width, im.height, im.tobytes().hex())\n";
    const std::filesystem::path scriptPath = path.parent_path() / "read.py";
    test::writeFileBytes(scriptPath, Bytes(script.begin(), script.end()));
    // The script contains single quotes, so it runs from a file instead of a quoted -c argument.
    // Merging stderr puts a Python traceback into the returned text.
    const std::string command =
        std::string(kPython) + " '" + scriptPath.string() + "' '" + path.string() + "' 2>&1";
    std::unique_ptr<std::FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    if (!pipe) return "popen failed";
    std::string output;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, count);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

// Lowercase, high digit first, to match Python's bytes.hex(): 0xA3 becomes "a3" and 0x05 becomes
// "05".
std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

TEST(GreyStorePeer, PillowReadsTheSamePixels) {
    if (const std::string missing = pillowMissing(); !missing.empty()) GTEST_SKIP() << missing;
    test::TempDir dir;
    for (const auto [width, height] : kSizes) {
        test::Image8 source(width, height);
        fillSample(source, 120u + unsigned(width));
        const std::filesystem::path path = dir.file(L"peer.bmp");
        test::FilePtr file(std::fopen(path.string().c_str(), "wb"));
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(ximg_bmpStore8(file.get(), &source.image), 0);
        // The file must be closed before Python opens it, or buffered bytes might not have reached
        // it yet.
        file.reset();

        const std::string have = pillowReading(path);
        const std::string size = std::to_string(width) + " " + std::to_string(height) + " ";
        const std::string pixels = hex(source.pixels());
        // The whole line must match, so a traceback or "popen failed" fails here and is printed. A
        // 2x3 picture expects "L 2 3 " or "P 2 3 " and twelve hex digits, without row padding.
        EXPECT_TRUE(have == "L " + size + pixels || have == "P " + size + pixels)
            << greytest::sizeName(width, height) << ": have \"" << have << "\", want L or P "
            << size << pixels;
    }
}

}  // namespace
