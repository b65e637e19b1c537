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
#include "entry_points.h"
#include "result_text.h"
#include "test_files.h"
#include "ximg_bmp.h"
#include "xstd.h"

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

using FileEntry = test::FileEntryPoint;

const auto& kEntries = test::fileEntryPoints();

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
        EXPECT_RESULT(entry.call(file.get()), BMP_E_TEXTMODE);
        EXPECT_EQ(std::ftell(file.get()), 0L) << "the position moved";
        // The mode is left as the caller set it: still text.
        EXPECT_EQ(_setmode(_fileno(file.get()), _O_TEXT), _O_TEXT);
        file.reset();
        EXPECT_EQ(test::readFileBytes(path), entry.writes ? Bytes{} : original);
    }
}

// What a FILE in a Unicode mode does after a call: reading, the wide
// characters it gives; writing, the bytes its next fputws leaves in the file.
std::wstring wideRead(std::FILE* file) {
    std::wstring text;
    for (wint_t c = std::fgetwc(file); c != WEOF; c = std::fgetwc(file)) text.push_back(static_cast<wchar_t>(c));
    return text;
}

Bytes afterUse(const FileEntry& entry, const std::filesystem::path& path, const std::wstring& mode,
               bool callEntry, int32_t* result, std::wstring* readBack) {
    const Bytes utf8Text = {0xC3, 0xA9, 'A', 0xE2, 0x82, 0xAC, '\n'};
    test::writeFileBytes(path, entry.writes ? Bytes{} : utf8Text);
    std::FILE* raw = _wfopen(path.wstring().c_str(), mode.c_str());
    if (raw == nullptr) return {};
    test::FilePtr file(raw);
    if (callEntry) *result = entry.call(file.get());
    if (entry.writes) {
        std::fputws(L"\u00E9A\u20AC", file.get());
    } else {
        *readBack = wideRead(file.get());
    }
    file.reset();
    return test::readFileBytes(path);
}

// A FILE in a Unicode mode is refused and left in that very mode: what it
// reads or writes next is what an untouched FILE of that mode gives.
TEST(TextMode, UnicodeModeFilesAreRefusedAndKeepTheirEncoding) {
    test::TempDir dir;
    for (const wchar_t* encoding : {L"UTF-8", L"UTF-16LE", L"UNICODE"}) {
        for (const FileEntry& entry : kEntries) {
            const std::wstring mode = std::wstring(entry.writes ? L"w" : L"r") + L", ccs=" + encoding;
            SCOPED_TRACE(std::string(entry.name) + " on a FILE opened \"" +
                         std::string(mode.begin(), mode.end()) + "\"");
            int32_t result = 0;
            std::wstring controlRead;
            std::wstring usedRead;
            const Bytes control = afterUse(entry, dir.file(L"control.txt"), mode, false, &result, &controlRead);
            const Bytes used = afterUse(entry, dir.file(L"used.txt"), mode, true, &result, &usedRead);
            ASSERT_FALSE(control.empty() && entry.writes) << "the run-time library has no such mode";
            EXPECT_RESULT(result, BMP_E_TEXTMODE);
            EXPECT_EQ(used, control) << "the FILE's encoding changed";
            EXPECT_EQ(usedRead, controlRead) << "the FILE reads in another encoding";
        }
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
