// SPDX-License-Identifier: MIT
// FILE entry points and the FILE's mode. On Windows a FILE opened without
// "b" translates line ends (and stops reading at Ctrl-Z), so the codec refuses
// it with BMP_E_TEXTMODE before reading or writing a byte, and leaves the FILE
// as it was. POSIX has no text mode: the same FILEs are binary and work.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "bmp_builder.h"
#include "test_files.h"
#include "ximg_bmp.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

namespace {

using test::Bytes;

constexpr int32_t kWidth = 6;
constexpr int32_t kHeight = 4;

// A 24-bit file whose pixels hold CR, LF and Ctrl-Z, which text mode changes.
Bytes lineEndBmp() {
    test::Picture picture(kHeight, Bytes(kWidth * 3));
    const uint8_t values[] = {0x0D, 0x0A, 0x1A, 0x0A, 0x0D, 0x0D};
    for (size_t row = 0; row < picture.size(); ++row)
        for (size_t i = 0; i < picture[row].size(); ++i) picture[row][i] = values[(row + i) % 6];
    return test::buildBmp(test::pictureLayout(24, kWidth, picture));
}

struct FileEntry {
    const char* name;
    bool writes;
    std::function<int32_t(std::FILE*)> call;
};

const FileEntry kEntries[] = {
    {"GetImageSize", false,
     [](std::FILE* file) {
         int32_t width = 0;
         int32_t height = 0;
         uint32_t bits = 0;
         return ximg_bmpGetImageSize(file, &width, &height, &bits);
     }},
    {"Load8", false,
     [](std::FILE* file) {
         test::Image8 image;
         return ximg_bmpLoad8(file, &image.image);
     }},
    {"Load3Plane8", false,
     [](std::FILE* file) {
         test::Image3Plane8 image;
         return ximg_bmpLoad3Plane8(file, &image.image);
     }},
    {"Store8", true,
     [](std::FILE* file) {
         const test::Image8 image(kWidth, kHeight);
         return ximg_bmpStore8(file, &image.image);
     }},
    {"Store3Plane8", true,
     [](std::FILE* file) {
         const test::Image3Plane8 image(kWidth, kHeight);
         return ximg_bmpStore3Plane8(file, &image.image);
     }},
};

// Opens the test file with the entry's text mode ("r" or "w") or its binary one.
test::FilePtr openFor(const FileEntry& entry, const std::filesystem::path& path, bool binary) {
    std::string mode = entry.writes ? "w" : "r";
    if (binary) mode += "b";
    return test::FilePtr(std::fopen(path.string().c_str(), mode.c_str()));
}

// Every entry point succeeds on a file opened with the entry's mode, "b" added
// when `binary`: an input holding the test picture, an empty output.
void expectEveryEntryPointWorks(const test::TempDir& dir, const wchar_t* name, bool binary) {
    const Bytes original = lineEndBmp();
    for (const FileEntry& entry : kEntries) {
        SCOPED_TRACE(entry.name);
        const std::filesystem::path path = dir.file(name);
        test::writeFileBytes(path, entry.writes ? Bytes{} : original);
        test::FilePtr file = openFor(entry, path, binary);
        ASSERT_NE(file, nullptr);
        EXPECT_GE(entry.call(file.get()), 0);
    }
}

#if defined(_WIN32)
TEST(TextMode, EveryFileEntryPointRefusesATextModeFileUntouched) {
    const Bytes original = lineEndBmp();
    test::TempDir dir;
    for (const FileEntry& entry : kEntries) {
        SCOPED_TRACE(entry.name);
        const std::filesystem::path path = dir.file(L"text.bmp");
        test::writeFileBytes(path, entry.writes ? Bytes{} : original);
        test::FilePtr file = openFor(entry, path, false);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(entry.call(file.get()), BMP_E_TEXTMODE);
        EXPECT_EQ(std::ftell(file.get()), 0L) << "the position moved";
        // The mode is left as the caller set it: still text.
        EXPECT_EQ(_setmode(_fileno(file.get()), _O_TEXT), _O_TEXT);
        file.reset();
        EXPECT_EQ(test::readFileBytes(path), entry.writes ? Bytes{} : original);
    }
}
#else
TEST(TextMode, FilesOpenedWithoutBAreBinaryHere) {
    test::TempDir dir;
    expectEveryEntryPointWorks(dir, L"text.bmp", false);
}
#endif

// The same files opened in binary mode load and store, so the refusal is the
// mode's alone; a stored file's bytes come back exactly (no CR added).
TEST(TextMode, BinaryFilesWorkAndKeepTheirBytes) {
    const Bytes original = lineEndBmp();
    test::TempDir dir;
    expectEveryEntryPointWorks(dir, L"binary.bmp", true);
    test::Image3Plane8 planes;
    test::FilePtr in = test::fileWithBytes(original);
    ASSERT_GE(ximg_bmpLoad3Plane8(in.get(), &planes.image), 0);
    const std::filesystem::path path = dir.file(L"again.bmp");
    test::FilePtr out(std::fopen(path.string().c_str(), "wb"));
    ASSERT_GE(ximg_bmpStore3Plane8(out.get(), &planes.image), 0);
    out.reset();
    const Bytes stored = test::readFileBytes(path);
    const size_t rowsBytes = static_cast<size_t>(kHeight) * 20;
    const size_t storedRows = test::readU32(stored, 10);
    const size_t originalRows = test::readU32(original, 10);
    ASSERT_GE(stored.size(), storedRows + rowsBytes);
    EXPECT_EQ(Bytes(stored.begin() + static_cast<std::ptrdiff_t>(storedRows),
                    stored.begin() + static_cast<std::ptrdiff_t>(storedRows + rowsBytes)),
              Bytes(original.begin() + static_cast<std::ptrdiff_t>(originalRows), original.end()));
}

}  // namespace
