// SPDX-License-Identifier: MIT
// Files past 2 GiB of pixel rows on 64-bit hosts: both loaders take them from
// a FILE and from a path, into new storage and into storage that passes over
// more than 2^31 bytes of rows, with every row in its place; and the
// whole-file read that the grey path loader rests on reads such a file; a
// header that claims a 2.1 GB row over a small file costs no buffer that
// size, under an address-space limit. The files are sparse (a few KiB on disk), but a load into new storage holds the
// picture, and the grey loader its rows, in memory: these cases run one at a
// time (CTest label "large").
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#if defined(__linux__)
#  include <sys/resource.h>
#  include <unistd.h>
#endif

#include "bmp_builder.h"
#include "child_process.h"
#include "sanitizers.h"
#include "test_files.h"
#include "ximg_bmp.h"
#include "ximg_bmp_results.h"
#include "xstd.h"
#include "xsys.h"

namespace {

using test::Bytes;

constexpr bool kWideHost = sizeof(void*) >= 8;

// 24 bits, bottom-up: 16384 x 43700 pixels in rows of 49152 bytes, 2^31 +
// 458752 bytes of rows in all, then an image trailer. File row r is image row
// kHeight - 1 - r. Only the first kMarked pixels of the first stored row and
// of the last kTop stored rows (the top of the picture, past 2^31) hold
// pixels; every other byte is a hole that reads as 0.
constexpr int32_t kWidth = 16384;
constexpr int32_t kHeight = 43700;
constexpr int64_t kStride = int64_t{kWidth} * 3;
constexpr int64_t kRowsStart = 54;
constexpr int64_t kRowsEnd = kRowsStart + kStride * kHeight;
constexpr int64_t kFileEnd = kRowsEnd + 20;
constexpr int32_t kMarked = 8;
constexpr int32_t kTop = 4;

static_assert(kRowsEnd - kRowsStart > int64_t{1} << 31, "rows past 2 GiB");
static_assert(kStride * (kHeight - kTop) > int64_t{1} << 31, "a row skip past 2 GiB");

// Blue, green, red of pixel x of file row `row`: none is 0.
std::array<uint8_t, 3> pixelBytes(int32_t row, int32_t x) {
    return {static_cast<uint8_t>(1 + (row * 7 + x) % 200), static_cast<uint8_t>(3 + (row * 3 + 2 * x) % 200),
            static_cast<uint8_t>(5 + (row + 5 * x) % 200)};
}

bool isMarkedRow(int32_t fileRow) { return fileRow == 0 || fileRow >= kHeight - kTop; }

Bytes markedRow(int32_t fileRow) {
    Bytes row;
    for (int32_t x = 0; x < kMarked; ++x) {
        const auto bgr = pixelBytes(fileRow, x);
        row.insert(row.end(), bgr.begin(), bgr.end());
    }
    return row;
}

void writeAt(std::fstream& out, int64_t offset, const Bytes& bytes) {
    out.seekp(static_cast<std::streamoff>(offset), std::ios::beg);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds the file at `path`; false when the file system has no sparse files.
bool writeLargeFile(const std::filesystem::path& path) {
    test::BmpLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.fileSize = 0;  // bfSize cannot hold the length; no loader reads it
    layout.offBits = static_cast<uint32_t>(kRowsStart);
    test::writeFileBytes(path, test::buildBmp(layout));
    std::error_code error;
    std::filesystem::resize_file(path, static_cast<uintmax_t>(kFileEnd), error);
    if (error) return false;
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    writeAt(out, kRowsStart, markedRow(0));
    for (int32_t row = kHeight - kTop; row < kHeight; ++row)
        writeAt(out, kRowsStart + kStride * row, markedRow(row));
    writeAt(out, kRowsEnd, test::imageTrailer(24, 0, 0));
    return static_cast<bool>(out);
}

int64_t filePosition(std::FILE* file) {
#if defined(_WIN32)
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

// The image each load goes into: new, or 4 x 4 storage that takes the top
// left of the picture, past a skip of more than 2^31 bytes.
struct Storage {
    const char* name;
    int32_t side;  // 0: no storage
};
constexpr Storage kStorages[] = {{"new image", 0}, {"4 x 4 storage", 4}};

// What one image row, counted from the top, must hold in its first
// kMarked + 1 pixels for a plane (0 red, 1 green, 2 blue) or grey (-1).
Bytes wantedRow(int32_t imageRow, int plane) {
    const int32_t fileRow = kHeight - 1 - imageRow;
    Bytes row(kMarked + 1, 0);
    if (!isMarkedRow(fileRow)) return row;
    for (int32_t x = 0; x < kMarked; ++x) {
        const auto bgr = pixelBytes(fileRow, x);
        row[static_cast<size_t>(x)] =
            plane < 0 ? static_cast<uint8_t>((bgr[0] + bgr[1] + bgr[2]) / 3) : bgr[static_cast<size_t>(2 - plane)];
    }
    return row;
}

// The rows a load shows: the top kTop + 1 and the bottom one of a new image,
// every row of the 4 x 4 storage.
std::vector<int32_t> checkedRows(const Storage& storage) {
    if (storage.side != 0) return {0, 1, 2, 3};
    return {0, 1, 2, 3, 4, kHeight / 2, kHeight - 1};
}

testing::AssertionResult rowsAsWanted(const ximg_image8& image, const Storage& storage, int plane) {
    const int32_t side = storage.side != 0 ? storage.side : kWidth;
    const int32_t height = storage.side != 0 ? storage.side : kHeight;
    if (image.width != side || image.height != height)
        return testing::AssertionFailure() << "image " << image.width << " x " << image.height;
    for (const int32_t row : checkedRows(storage)) {
        const Bytes want = wantedRow(row, plane);
        const size_t shown = std::min(want.size(), static_cast<size_t>(side));
        const uint8_t* have = image.storage + static_cast<ptrdiff_t>(row) * image.stride;
        for (size_t x = 0; x < shown; ++x) {
            if (have[x] != want[x])
                return testing::AssertionFailure() << "plane " << plane << " row " << row << " pixel " << x
                                                   << ": have " << int{have[x]} << ", want " << int{want[x]};
        }
    }
    return testing::AssertionSuccess();
}

class LargeFile : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!kWideHost) return;
        dir_ = new test::TempDir();
        sparse_ = writeLargeFile(dir_->file(L"large.bmp"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!kWideHost) GTEST_SKIP() << "a 32-bit host has no address space for these pictures";
        if (!sparse_) GTEST_SKIP() << "no sparse files here";
    }
    static std::wstring path() { return dir_->widePath(L"large.bmp"); }
    static test::FilePtr open() {
        std::FILE* file = nullptr;
        EXPECT_EQ(xsys_fileOpenW(path().c_str(), L"rb", &file), 0);
        return test::FilePtr(file);
    }

    static test::TempDir* dir_;
    static bool sparse_;
};

test::TempDir* LargeFile::dir_ = nullptr;
bool LargeFile::sparse_ = false;

TEST_F(LargeFile, GreyLoadsFromAFileAndAPath) {
    for (const Storage& storage : kStorages) {
        {
            test::Image8 image = storage.side != 0 ? test::Image8(storage.side, storage.side) : test::Image8();
            test::FilePtr file = open();
            ASSERT_GE(ximg_bmpLoad8(file.get(), &image.image), 0) << "FILE, " << storage.name;
            EXPECT_TRUE(rowsAsWanted(image.image, storage, -1)) << "FILE, " << storage.name;
            EXPECT_EQ(filePosition(file.get()), kFileEnd) << "FILE left after the trailer";
        }
        test::Image8 image = storage.side != 0 ? test::Image8(storage.side, storage.side) : test::Image8();
        ASSERT_GE(ximg_bmpLoadFilename8(path().c_str(), &image.image), 0) << "path, " << storage.name;
        EXPECT_TRUE(rowsAsWanted(image.image, storage, -1)) << "path, " << storage.name;
    }
}

TEST_F(LargeFile, ThreePlanesLoadFromAFileAndAPath) {
    for (const Storage& storage : kStorages) {
        for (const bool byPath : {false, true}) {
            test::Image3Plane8 image =
                storage.side != 0 ? test::Image3Plane8(storage.side, storage.side) : test::Image3Plane8();
            const char* form = byPath ? "path, " : "FILE, ";
            if (byPath) {
                ASSERT_EQ(ximg_bmpLoadFilename3Plane8(path().c_str(), &image.image), 0) << form << storage.name;
            } else {
                test::FilePtr file = open();
                ASSERT_EQ(ximg_bmpLoad3Plane8(file.get(), &image.image), 0) << form << storage.name;
                EXPECT_EQ(filePosition(file.get()), kFileEnd) << "FILE left after the trailer";
            }
            for (int plane = 0; plane < 3; ++plane)
                EXPECT_TRUE(rowsAsWanted(image.image.planes[plane], storage, plane)) << form << storage.name;
        }
    }
}

#if defined(__linux__)
// The address space this process has mapped; -1 when /proc does not say.
int64_t mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t pages = -1;
    if (!(statm >> pages)) return -1;
    return pages * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}
#endif

// A header that claims one 24-bit row of 2,100,000,000 bytes over a file of a
// few hundred: each FILE loader finds the row is not there before it asks for
// a buffer that size. In a child process whose address space has room for
// the image's storage and 1 GiB more, but not for the row as well, a loader
// that sized its row buffer from the header alone would be out of memory.
TEST(LargeClaim, ARowOf2GBThatIsNotThereIsAReadErrorUnderAnAddressSpaceLimit) {
#if defined(__linux__)
    if (!kWideHost) GTEST_SKIP() << "a 32-bit host has no address space for the image";
    if (test::kAddressSanitizer || test::kThreadSanitizer)
        GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit leaves";
    if (!test::childProcessesSupported()) GTEST_SKIP() << "no child processes here";
    constexpr int32_t kClaimedWidth = 700000000;
    test::BmpLayout layout;
    layout.width = kClaimedWidth;
    layout.height = 1;
    layout.pixels = test::randomBytes(300, 139);
    test::TempDir dir;
    test::writeFileBytes(dir.file(L"claim.bmp"), test::buildBmp(layout));
    const std::string path = dir.file(L"claim.bmp").string();
    struct {
        const char* name;
        int64_t storageBytes;  // what the image's new storage maps
        int32_t (*load)(std::FILE* file);
    } const loaders[] = {
        {"grey", int64_t{kClaimedWidth},
         [](std::FILE* file) {
             test::Image8 image;
             return ximg_bmpLoad8(file, &image.image);
         }},
        {"three-plane", int64_t{3} * kClaimedWidth,
         [](std::FILE* file) {
             test::Image3Plane8 image;
             return ximg_bmpLoad3Plane8(file, &image.image);
         }},
    };
    constexpr int32_t kNoLimit = 1;  // the child could not set the limit up
    constexpr int32_t kNoFile = 2;
    for (const auto& loader : loaders) {
        const test::ChildOutcome outcome = test::runInChild([&] {
            const int64_t mapped = mappedBytes();
            if (mapped < 0) return kNoLimit;
            const auto room = static_cast<rlim_t>(mapped + loader.storageBytes + (int64_t{1} << 30));
            const rlimit limit{room, room};
            if (setrlimit(RLIMIT_AS, &limit) != 0) return kNoLimit;
            test::FilePtr file(std::fopen(path.c_str(), "rb"));
            if (!file) return kNoFile;
            return loader.load(file.get());
        });
        ASSERT_TRUE(outcome.finished) << loader.name;
        ASSERT_NE(outcome.result, kNoLimit) << loader.name << ": no address-space limit set";
        EXPECT_EQ(outcome.result, BMP_E_READ)
            << loader.name << ": have " << ximg_bmpResultName(outcome.result) << ", want BMP_E_READ";
    }
#else
    GTEST_SKIP() << "the address-space limit is set through Linux's setrlimit and /proc";
#endif
}

// The whole-file read takes files past INT32_MAX bytes on 64-bit hosts; on
// 32-bit hosts it refuses them unread.
TEST(LargeFileRead, WholeFileReadPassesTheSignedSizeLimitOnWideHosts) {
    test::TempDir dir;
    const std::filesystem::path path = dir.file(L"huge.bin");
    test::writeFileBytes(path, Bytes{});
    const auto length = uint64_t{INT32_MAX} + 2;
    std::error_code error;
    std::filesystem::resize_file(path, length - 1, error);  // sparse: no disk used
    if (error) GTEST_SKIP() << "no sparse file here: " << error.message();
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.put('\x5A');
    }
    xstd_vector8 vector{};
    ASSERT_EQ(xstd_vector8_construct(&vector, 0), 0);
    const int32_t status = xsys_fileReadFileBinaryW(path.wstring().c_str(), &vector);
    if (!kWideHost) {
        EXPECT_EQ(status, XSYS_E_FILETOOLARGE);
        EXPECT_EQ(vector.data, nullptr);
    } else {
        ASSERT_EQ(status, 0);
        ASSERT_EQ(vector.size, static_cast<int64_t>(length));
        EXPECT_EQ(vector.data[0], 0);
        EXPECT_EQ(vector.data[length - 1], 0x5A);
        uint8_t* begin = nullptr;
        int32_t size = 0;
        EXPECT_EQ(xstd_vector8_getBeginSize(&vector, &begin, &size), XSTD_E_INVALIDARG)
            << "the 32-bit size accessor refuses it";
    }
    xstd_vector8_destruct(&vector);
}

}  // namespace
