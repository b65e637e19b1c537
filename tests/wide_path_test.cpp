// SPDX-License-Identifier: MIT
// Path entry points with wide, non-ASCII names: the file lands under exactly the
// name given, loads back unchanged, and a path that cannot be opened reports
// XSYS_E_NOTFOUND.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "entry_points.h"
#include "result_text.h"
#include "test_files.h"
#include "ximg_bmp.h"
#include "xstd.h"
#include "xsys.h"

namespace {

namespace fs = std::filesystem;
using test::Bytes;

// A name in the two forms the tests need: wide for the library, UTF-8 for
// std::filesystem (which on POSIX converts wide strings through the C locale
// and so refuses non-ASCII ones).
struct NamePart {
    std::wstring wide;
    std::u8string utf8;
};
#define NAME_PART(literal) NamePart{L##literal, u8##literal}

struct WideName {
    const char* label;
    NamePart directory;  // below the temp dir; empty for none
    NamePart file;
};

// Latin with diacritics and CJK, characters outside the Basic Multilingual
// Plane (surrogate pairs where wchar_t is 16 bits), and non-ASCII directories.
const std::vector<WideName> kNames = {
    {"latin_cjk", NAME_PART(""), NAME_PART("gr\u00FC\u00DFe_\u5199\u771F.bmp")},
    {"astral_emoji", NAME_PART(""), NAME_PART("photo_\U0001F5BC\U0001F600.bmp")},
    {"space_and_dots", NAME_PART(""), NAME_PART("a name with spaces.v2.bmp")},
    {"nonascii_directory", NAME_PART("\u0391\u03B8\u03AE\u03BD\u03B1"), NAME_PART("\u0444\u043E\u0442\u043E.bmp")},
    {"astral_directory", NAME_PART("dir_\U0001F4C1"), NAME_PART("x\U00010348y.bmp")},
};

void PrintTo(const WideName& name, std::ostream* out) { *out << name.label; }

// The temp dir's own path is ASCII, so its wide form needs no conversion.
std::wstring widePathIn(const fs::path& base, std::initializer_list<std::wstring> parts) {
    std::wstring path = base.wstring();
    for (const std::wstring& part : parts) {
        if (part.empty()) continue;
        path += static_cast<wchar_t>(fs::path::preferred_separator);
        path += part;
    }
    return path;
}

std::string shown(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

// Asserts that the directory holds one entry, named exactly `name`.
void expectOnlyEntry(const fs::path& directory, const std::u8string& name) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
    ASSERT_EQ(names.size(), 1u) << "entries beside the stored file";
    EXPECT_TRUE(names[0] == fs::path(name))
        << "have \"" << shown(names[0]) << "\", want \"" << shown(fs::path(name)) << "\"";
}

class WidePathRoundTrip : public testing::TestWithParam<WideName> {
protected:
    // The directory the file goes into, created when the case names one.
    fs::path directory() {
        fs::path where = temp_.path();
        if (!GetParam().directory.utf8.empty()) {
            where /= fs::path(GetParam().directory.utf8);
            fs::create_directory(where);
        }
        return where;
    }
    std::wstring widePath() const {
        return widePathIn(temp_.path(), {GetParam().directory.wide, GetParam().file.wide});
    }

    test::TempDir temp_;
};

TEST_P(WidePathRoundTrip, GreyImageStoresAndLoadsByWidePath) {
    test::Image8 source(5, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) source.setPixel(x, y, static_cast<uint8_t>(40 * y + 7 * x + 1));
    const fs::path where = directory();
    const std::wstring path = widePath();

    ASSERT_RESULT(ximg_bmpStoreFilename8(path.c_str(), &source.image), 0);
    expectOnlyEntry(where, GetParam().file.utf8);

    test::Image8 loaded;
    ASSERT_GE(ximg_bmpLoadFilename8(path.c_str(), &loaded.image), 0);
    EXPECT_EQ(loaded.image.width, 5);
    EXPECT_EQ(loaded.image.height, 3);
    EXPECT_EQ(loaded.pixels(), source.pixels());
}

TEST_P(WidePathRoundTrip, ThreePlaneImageStoresAndLoadsByWidePath) {
    test::Image3Plane8 source(3, 2);
    for (int plane = 0; plane < 3; ++plane)
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                source.setPixel(plane, x, y, static_cast<uint8_t>(80 * plane + 10 * y + x));
    const fs::path where = directory();
    const std::wstring path = widePath();

    ASSERT_RESULT(ximg_bmpStoreFilename3Plane8(path.c_str(), &source.image), 0);
    expectOnlyEntry(where, GetParam().file.utf8);

    test::Image3Plane8 loaded;
    ASSERT_GE(ximg_bmpLoadFilename3Plane8(path.c_str(), &loaded.image), 0);
    for (int plane = 0; plane < 3; ++plane) {
        EXPECT_EQ(loaded.image.planes[plane].width, 3) << "plane " << plane;
        EXPECT_EQ(loaded.image.planes[plane].height, 2) << "plane " << plane;
        EXPECT_EQ(loaded.pixels(plane), source.pixels(plane)) << "plane " << plane;
    }
}

// "wb" truncates: a shorter image written over a longer file leaves no stale tail.
TEST_P(WidePathRoundTrip, StoringOverALongerFileTruncatesIt) {
    const fs::path where = directory();
    const std::wstring path = widePath();
    test::Image8 large(64, 64);
    test::Image8 small(2, 2);
    small.setPixel(1, 1, 200);

    ASSERT_RESULT(ximg_bmpStoreFilename8(path.c_str(), &large.image), 0);
    ASSERT_RESULT(ximg_bmpStoreFilename8(path.c_str(), &small.image), 0);

    int32_t expected = 0;
    ASSERT_GE(ximg_bmpGetStorageSize(2, 2, 8, &expected), 0);
    EXPECT_EQ(fs::file_size(where / fs::path(GetParam().file.utf8)), static_cast<uintmax_t>(expected));
    test::Image8 loaded;
    ASSERT_GE(ximg_bmpLoadFilename8(path.c_str(), &loaded.image), 0);
    EXPECT_EQ(loaded.pixels(), small.pixels());
}

// Files open with full sharing: a handle the caller keeps open does not lock
// the loaders or the writers out of the same file.
TEST_P(WidePathRoundTrip, FileHeldOpenElsewhereStillLoadsAndStores) {
    const fs::path where = directory();
    const std::wstring path = widePath();
    test::Image8 source(3, 3);
    source.setPixel(2, 1, 77);
    ASSERT_RESULT(ximg_bmpStoreFilename8(path.c_str(), &source.image), 0);

    FILE* held = nullptr;
    ASSERT_EQ(xsys_fileOpenW(path.c_str(), L"rb", &held), 0);
    test::FilePtr keeper(held);
    test::Image8 loaded;
    EXPECT_GE(ximg_bmpLoadFilename8(path.c_str(), &loaded.image), 0);
    EXPECT_EQ(loaded.pixels(), source.pixels());
    EXPECT_RESULT(ximg_bmpStoreFilename8(path.c_str(), &source.image), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, WidePathRoundTrip, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<WideName>& named) { return named.param.label; });

struct PathEntry {
    const char* name;
    std::function<int32_t(const wchar_t*)> call;
};

// The status of opening `path`; 1 when a failed open still handed out a FILE.
int32_t openStatus(const wchar_t* path, const wchar_t* mode) {
    FILE* file = nullptr;
    const int32_t status = xsys_fileOpenW(path, mode, &file);
    if (file != nullptr) {
        std::fclose(file);
        if (status < 0) return 1;
    }
    return status;
}

// Every way the library opens a path: its path entry points, each given an
// image it can work with, and the platform calls beneath them.
std::vector<PathEntry> pathEntries(test::Image8& grey, test::Image3Plane8& colour) {
    std::vector<PathEntry> entries;
    for (const test::PathEntryPoint& entry : test::pathEntryPoints())
        entries.push_back({entry.name, [&grey, &colour, call = entry.call](const wchar_t* p) {
                               return call(p, &grey.image, &colour.image);
                           }});
    entries.push_back({"xsys_fileOpenW rb", [](const wchar_t* p) { return openStatus(p, L"rb"); }});
    entries.push_back({"xsys_fileOpenW wb", [](const wchar_t* p) { return openStatus(p, L"wb"); }});
    entries.push_back({"xsys_fileReadFileBinaryW", [](const wchar_t* p) {
                           xstd_vector8 vector{};
                           if (xstd_vector8_construct(&vector, 0) < 0) return 1;
                           const int32_t status = xsys_fileReadFileBinaryW(p, &vector);
                           xstd_vector8_destruct(&vector);
                           return status;
                       }});
    return entries;
}

TEST(WidePathNotFound, MissingDirectoryGivesNotFoundFromEveryPathEntryPoint) {
    test::TempDir temp;
    test::Image8 grey(4, 4);
    test::Image3Plane8 colour(4, 4);
    const std::wstring path = widePathIn(temp.path(), {L"fehlt_\u00E4\u00F6\u00FC_\U0001F5BC", L"image.bmp"});

    for (const PathEntry& entry : pathEntries(grey, colour)) {
        EXPECT_RESULT(entry.call(path.c_str()), XSYS_E_NOTFOUND) << entry.name;
    }
    EXPECT_TRUE(fs::is_empty(temp.path())) << "a failed open created something";
}

// A missing file leaves the image as it was: a new image without storage,
// one with storage at its size and with its pixels.
TEST(WidePathNotFound, MissingFileGivesNotFoundFromEveryLoader) {
    test::TempDir temp;
    const std::wstring path = widePathIn(temp.path(), {L"nicht_da_\u5199\u771F.bmp"});
    test::Image8 grey;
    test::Image3Plane8 colour;
    EXPECT_RESULT(ximg_bmpLoadFilename8(path.c_str(), &grey.image), XSYS_E_NOTFOUND);
    EXPECT_RESULT(ximg_bmpLoadFilename3Plane8(path.c_str(), &colour.image), XSYS_E_NOTFOUND);
    EXPECT_EQ(grey.image.storage, nullptr) << "a failed load gave the image storage";
    for (const ximg_image8& plane : colour.image.planes)
        EXPECT_EQ(plane.storage, nullptr) << "a failed load gave the image storage";

    test::Image8 boundGrey(3, 2);
    test::Image3Plane8 boundColour(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            boundGrey.setPixel(x, y, static_cast<uint8_t>(10 * y + x + 1));
            for (int plane = 0; plane < 3; ++plane)
                boundColour.setPixel(plane, x, y, static_cast<uint8_t>(50 * plane + 10 * y + x + 1));
        }
    const Bytes greyBefore = boundGrey.pixels();
    const Bytes planesBefore[] = {boundColour.pixels(0), boundColour.pixels(1), boundColour.pixels(2)};
    EXPECT_RESULT(ximg_bmpLoadFilename8(path.c_str(), &boundGrey.image), XSYS_E_NOTFOUND);
    EXPECT_RESULT(ximg_bmpLoadFilename3Plane8(path.c_str(), &boundColour.image), XSYS_E_NOTFOUND);
    EXPECT_EQ(boundGrey.image.width, 3);
    EXPECT_EQ(boundGrey.image.height, 2);
    EXPECT_EQ(boundGrey.pixels(), greyBefore);
    for (int plane = 0; plane < 3; ++plane) {
        EXPECT_EQ(boundColour.image.planes[plane].width, 3) << "plane " << plane;
        EXPECT_EQ(boundColour.image.planes[plane].height, 2) << "plane " << plane;
        EXPECT_EQ(boundColour.pixels(plane), planesBefore[plane]) << "plane " << plane;
    }
    EXPECT_TRUE(fs::is_empty(temp.path())) << "a load created a file";
}

}  // namespace

#if defined(_WIN32)
#  include <share.h>

namespace {

// Windows refuses some names and some opens outright; each refusal maps to the
// code that says why, and no FILE is handed out.
TEST(WidePathWindows, RefusedOpensSayWhy) {
    test::TempDir temp;
    const std::wstring locked = widePathIn(temp.path(), {L"gesperrt_\u5199\u771F.bmp"});
    test::writeFileBytes(temp.path() / fs::path(u8"gesperrt_\u5199\u771F.bmp"), test::Bytes{'B', 'M'});
    FILE* exclusive = _wfsopen(locked.c_str(), L"rb", _SH_DENYRW);
    ASSERT_NE(exclusive, nullptr);
    test::FilePtr keeper(exclusive);

    struct Case {
        const char* what;
        std::wstring path;
        const wchar_t* mode;
        int32_t want;
    };
    const Case cases[] = {
        {"reserved character <", widePathIn(temp.path(), {L"a<b.bmp"}), L"wb", XSYS_E_NAMEINVALID},
        {"reserved character |", widePathIn(temp.path(), {L"a|b.bmp"}), L"rb", XSYS_E_NAMEINVALID},
        {"a directory", temp.path().wstring(), L"rb", XSYS_E_ISDIRECTORY},
        {"held without sharing", locked, L"rb", XSYS_E_ACCESSDENIED},
        {"missing file", widePathIn(temp.path(), {L"fehlt.bmp"}), L"rb", XSYS_E_NOTFOUND},
    };
    for (const Case& c : cases) {
        EXPECT_RESULT(openStatus(c.path.c_str(), c.mode), c.want) << c.what;
    }
}

}  // namespace
#endif

#if !defined(_WIN32)
#  include <climits>

namespace {

// Names that are not valid UTF-8 are legal here. Each byte that is not part
// of valid UTF-8 travels in a wide path as U+DC00 + byte, and the file lands
// under exactly those bytes.
TEST(WidePathBytes, EscapedBytesNameTheFileByteForByte) {
    test::TempDir temp;
    struct Case {
        const char* what;
        std::wstring wide;  // the name as the library takes it
        std::string bytes;  // the name on disk
    };
    const Case cases[] = {
        {"0xFF alone", L"bad\xDCFF.bmp", "bad\xFF.bmp"},
        {"a cut sequence beside valid UTF-8", L"\u00FC\xDCC3-\xDC80.bmp", "\xC3\xBC\xC3-\x80.bmp"},
    };
    for (const Case& c : cases) {
        test::Image8 source(2, 2);
        source.setPixel(1, 0, 99);
        const std::wstring path = temp.path().wstring() + L"/" + c.wide;
        ASSERT_RESULT(ximg_bmpStoreFilename8(path.c_str(), &source.image), 0) << c.what;
        EXPECT_TRUE(fs::exists(temp.path() / c.bytes)) << c.what << ": not stored under its bytes";
        test::Image8 loaded;
        EXPECT_GE(ximg_bmpLoadFilename8(path.c_str(), &loaded.image), 0) << c.what;
        EXPECT_EQ(loaded.pixels(), source.pixels()) << c.what;
        fs::remove(temp.path() / c.bytes);
    }
}

// What has no native form is refused with no FILE handed out: surrogates
// outside the escaped-byte range (an escaped ASCII byte is never made), and a
// path longer than the system takes, which the conversion refuses before any
// work.
TEST(WidePathBytes, PathsWithoutANativeFormAreRefused) {
    test::TempDir temp;
    const std::wstring base = temp.path().wstring() + L"/";
    const std::wstring tooLong = base + std::wstring(PATH_MAX, L'n');
    struct Case {
        const char* what;
        std::wstring path;
        int32_t want;
    };
    const Case cases[] = {
        {"escaped ASCII byte", base + L"a\xDC41.bmp", XSYS_E_NAMEINVALID},
        {"high surrogate", base + L"a\xD800.bmp", XSYS_E_NAMEINVALID},
        {"beyond U+10FFFF", base + std::wstring(1, static_cast<wchar_t>(0x110000)), XSYS_E_NAMEINVALID},
        {"longer than the system takes", tooLong, XSYS_E_NAMEINVALID},
    };
    for (const Case& c : cases) {
        for (const wchar_t* mode : {L"rb", L"wb"}) {
            EXPECT_RESULT(openStatus(c.path.c_str(), mode), c.want) << c.what;
        }
    }
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

// The longest path the system takes, PATH_MAX - 1 bytes in folders of legal
// names, still converts: the limit is the system's, not one byte less.
TEST(WidePathBytes, TheLongestPathStillOpens) {
    test::TempDir temp;
    std::string folder = temp.path().string();
    const size_t longest = PATH_MAX - 1;
    while (longest - folder.size() > 201) {
        folder += "/" + std::string(200, 'd');
        fs::create_directory(folder);
    }
    const std::string path = folder + "/" + std::string(longest - folder.size() - 1, 'f');
    ASSERT_EQ(path.size(), longest);
    const std::wstring wide(path.begin(), path.end());  // ASCII
    test::Image8 source(1, 1);
    EXPECT_RESULT(ximg_bmpStoreFilename8(wide.c_str(), &source.image), 0);
    EXPECT_RESULT(openStatus((wide + L"x").c_str(), L"wb"), XSYS_E_NAMEINVALID) << "one byte more";
}

}  // namespace
#endif
