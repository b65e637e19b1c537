// SPDX-License-Identifier: MIT
// One rule for every entry point: a null pointer is XSYS_E_INVALIDARG before
// any path, FILE, stream or block is touched; a directory given as a path has
// its own code; FIFOs work as files.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "bmp_builder.h"
#include "entry_points.h"
#include "result_text.h"
#include "test_files.h"
#include "ximg_bmp.h"
#include "xstd.h"
#include "xsys.h"

#if !defined(_WIN32)
#  include <sys/stat.h>
#endif

namespace {

using test::Bytes;

// Checks how the library's entry points answer bad or unusual arguments: null pointers, empty or
// negative-sized memory blocks, and directories and FIFOs given as paths. The null-pointer test
// runs one call from a table on a fresh set of inputs, then looks at those inputs for traces of
// the call. A second test compares that table with the catalogue of entry points, so that an entry
// point without rows fails. The other tests use a small case table, walk the catalogue of path
// entry points, or set up their one case directly.
Bytes sampleFile() {
    // Nine bytes a row make three 24-bit pixels, so the picture is 3 by 2, the size the FIFO test
    // expects back.
    return test::buildBmp(test::pictureLayout(24, 3, test::randomPicture(9, 2, 7)));
}

// What a call may have touched: the FILE's and the stream's positions, the
// file at the path, the image.
struct Inputs {
    // Declared first because the initializer of `file` reads it and the stream is attached to its
    // data: members are built in this order and destroyed in reverse, after the destructor's body
    // has deleted the stream.
    Bytes bytes = sampleFile();
    test::TempDir dir;
    std::wstring existing;  // holds `bytes`
    std::wstring missing;   // does not exist
    test::FilePtr file = test::fileWithBytes(bytes);
    xstd_stream stream = nullptr;
    test::Image8 grey{3, 2};  // for the writers
    test::Image3Plane8 colour{3, 2};
    test::Image8 newGrey;  // for the loaders: no storage, which a load would give
    test::Image3Plane8 newColour;
    uint8_t block[2048] = {};

    Inputs() {
        test::writeFileBytes(dir.file(L"in.bmp"), bytes);
        existing = dir.widePath(L"in.bmp");
        missing = dir.widePath(L"absent.bmp");
        (void)xstd_stream_newAttachMemoryFixedBuffer(&stream, XSTD_STREAM_READ, bytes.data(),
                                                     static_cast<int64_t>(bytes.size()));
    }
    ~Inputs() { xstd_stream_delete(stream); }
    // A copy would hold the same stream handle, and both destructors would delete it.
    Inputs(const Inputs&) = delete;
    Inputs& operator=(const Inputs&) = delete;
};

struct NullCall {
    // Starts with the entry point's short name and a space, which the table test searches for; the
    // rest says which pointer is null.
    const char* name;
    std::function<int32_t(Inputs&)> call;
};

std::ostream& operator<<(std::ostream& out, const NullCall& c) { return out << c.name; }

// Each row passes null for one pointer and usable objects for the others, so that the missing
// pointer accounts for the refusal. The path loaders have a null-image row for a missing path and
// one for an existing path: the null must win over the error the missing path would give.
const NullCall kNullCalls[] = {
    {"LoadStream8 stream", [](Inputs& in) { return ximg_bmpLoadStream8(nullptr, &in.newGrey.image); }},
    {"LoadStream8 image", [](Inputs& in) { return ximg_bmpLoadStream8(in.stream, nullptr); }},
    {"Load8 file", [](Inputs& in) { return ximg_bmpLoad8(nullptr, &in.newGrey.image); }},
    {"Load8 image", [](Inputs& in) { return ximg_bmpLoad8(in.file.get(), nullptr); }},
    {"LoadFromMemory8 data",
     [](Inputs& in) { return ximg_bmpLoadFromMemory8(nullptr, 54, &in.newGrey.image); }},
    {"LoadFromMemory8 data of 1 byte",
     [](Inputs& in) { return ximg_bmpLoadFromMemory8(nullptr, 1, &in.newGrey.image); }},
    {"LoadFromMemory8 data of -1 bytes",
     [](Inputs& in) { return ximg_bmpLoadFromMemory8(nullptr, -1, &in.newGrey.image); }},
    {"LoadFromMemory8 image",
     [](Inputs& in) {
         return ximg_bmpLoadFromMemory8(in.bytes.data(), static_cast<int32_t>(in.bytes.size()), nullptr);
     }},
    {"LoadFilename8 path", [](Inputs& in) { return ximg_bmpLoadFilename8(nullptr, &in.newGrey.image); }},
    {"LoadFilename8 image, missing path",
     [](Inputs& in) { return ximg_bmpLoadFilename8(in.missing.c_str(), nullptr); }},
    {"LoadFilename8 image, existing path",
     [](Inputs& in) { return ximg_bmpLoadFilename8(in.existing.c_str(), nullptr); }},
    {"Load3Plane8 file", [](Inputs& in) { return ximg_bmpLoad3Plane8(nullptr, &in.newColour.image); }},
    {"Load3Plane8 image", [](Inputs& in) { return ximg_bmpLoad3Plane8(in.file.get(), nullptr); }},
    {"LoadFilename3Plane8 path",
     [](Inputs& in) { return ximg_bmpLoadFilename3Plane8(nullptr, &in.newColour.image); }},
    {"LoadFilename3Plane8 image, missing path",
     [](Inputs& in) { return ximg_bmpLoadFilename3Plane8(in.missing.c_str(), nullptr); }},
    {"LoadFilename3Plane8 image, existing path",
     [](Inputs& in) { return ximg_bmpLoadFilename3Plane8(in.existing.c_str(), nullptr); }},
    {"GetImageSize file",
     [](Inputs&) {
         int32_t width = 0;
         int32_t height = 0;
         uint32_t bits = 0;
         return ximg_bmpGetImageSize(nullptr, &width, &height, &bits);
     }},
    {"GetImageSize width",
     [](Inputs& in) {
         int32_t height = 0;
         uint32_t bits = 0;
         return ximg_bmpGetImageSize(in.file.get(), nullptr, &height, &bits);
     }},
    {"GetImageSize height",
     [](Inputs& in) {
         int32_t width = 0;
         uint32_t bits = 0;
         return ximg_bmpGetImageSize(in.file.get(), &width, nullptr, &bits);
     }},
    {"GetImageSize bits",
     [](Inputs& in) {
         int32_t width = 0;
         int32_t height = 0;
         return ximg_bmpGetImageSize(in.file.get(), &width, &height, nullptr);
     }},
    {"GetStorageSize size", [](Inputs&) { return ximg_bmpGetStorageSize(3, 2, 8, nullptr); }},
    {"Store8 file", [](Inputs& in) { return ximg_bmpStore8(nullptr, &in.grey.image); }},
    {"Store8 image", [](Inputs& in) { return ximg_bmpStore8(in.file.get(), nullptr); }},
    {"StoreFilename8 path", [](Inputs& in) { return ximg_bmpStoreFilename8(nullptr, &in.grey.image); }},
    {"StoreFilename8 image", [](Inputs& in) { return ximg_bmpStoreFilename8(in.existing.c_str(), nullptr); }},
    {"StoreFilename8 image, missing path",
     [](Inputs& in) { return ximg_bmpStoreFilename8(in.missing.c_str(), nullptr); }},
    {"StoreToMemory8 block", [](Inputs& in) { return ximg_bmpStoreToMemory8(nullptr, &in.grey.image); }},
    {"StoreToMemory8 image", [](Inputs& in) { return ximg_bmpStoreToMemory8(in.block, nullptr); }},
    {"Store3Plane8 file", [](Inputs& in) { return ximg_bmpStore3Plane8(nullptr, &in.colour.image); }},
    {"Store3Plane8 image", [](Inputs& in) { return ximg_bmpStore3Plane8(in.file.get(), nullptr); }},
    {"StoreFilename3Plane8 path",
     [](Inputs& in) { return ximg_bmpStoreFilename3Plane8(nullptr, &in.colour.image); }},
    {"StoreFilename3Plane8 image",
     [](Inputs& in) { return ximg_bmpStoreFilename3Plane8(in.existing.c_str(), nullptr); }},
    {"StoreFilename3Plane8 image, missing path",
     [](Inputs& in) { return ximg_bmpStoreFilename3Plane8(in.missing.c_str(), nullptr); }},
    {"StoreToMemory24 block", [](Inputs& in) { return ximg_bmpStoreToMemory24(nullptr, &in.colour.image); }},
    {"StoreToMemory24 image", [](Inputs& in) { return ximg_bmpStoreToMemory24(in.block, nullptr); }},
};

class NullArgument : public testing::TestWithParam<NullCall> {};

TEST_P(NullArgument, IsRefusedBeforeAnythingIsTouched) {
    // Built anew for each row, so traces left by one call cannot show up in another.
    Inputs in;
    // Without a stream, the row for LoadStream8's image would pass two null pointers and no longer
    // test the image alone.
    ASSERT_NE(in.stream, nullptr);
    EXPECT_RESULT(GetParam().call(in), XSYS_E_INVALIDARG);
    EXPECT_EQ(std::ftell(in.file.get()), 0L) << "the FILE was read or written";
    // Starts at -1 so that a tell that leaves it unset cannot pass for position 0.
    int64_t position = -1;
    EXPECT_EQ(xstd_stream_tell(in.stream, &position), 0);
    EXPECT_EQ(position, 0) << "the stream was read";
    // Catches a store call that opened the existing path for writing, which would cut the file to
    // nothing before the null image was noticed.
    EXPECT_EQ(test::readFileBytes(in.dir.file(L"in.bmp")), in.bytes) << "the path was written";
    EXPECT_FALSE(std::filesystem::exists(in.dir.file(L"absent.bmp"))) << "the path was created";
    EXPECT_EQ(in.block[0], 0) << "the block was written";
    EXPECT_EQ(in.newGrey.image.isBound, 0) << "a refused load gave storage";
    EXPECT_EQ(in.newColour.image.planes[0].isBound, 0) << "a refused load gave storage";
}

// GoogleTest allows only letters, digits and underscores in a parameter's name and wants each to
// be unique. The rows for 1 byte and -1 bytes become LoadFromMemory8dataof1byte and
// LoadFromMemory8dataof1bytes, kept apart by the final s alone, so rewording a row needs care.
std::string nullCallName(const testing::TestParamInfo<NullCall>& param) {
    std::string name;
    for (const char* at = param.param.name; *at != '\0'; ++at)
        if (std::isalnum(static_cast<unsigned char>(*at)) != 0) name += *at;
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryEntryPoint, NullArgument, testing::ValuesIn(kNullCalls), nullCallName);

// Each of the catalogue's entry points has its rows in the table: one for
// each pointer it takes.
TEST(NullArgumentTable, HoldsEveryEntryPoint) {
    for (const test::EntryPointName& entry : test::entryPoints()) {
        // The space ends the name, so an entry point whose name merely begins the same is not
        // counted.
        const std::string prefix = test::shortName(entry.name) + " ";
        size_t rows = 0;
        for (const NullCall& c : kNullCalls)
            if (std::string(c.name).rfind(prefix, 0) == 0) ++rows;
        // A floor, not an exact count: a size query needs one row, the others at least two, for
        // the image and for where it comes from or goes to, and the probe has four.
        EXPECT_GE(rows, entry.family == test::Family::SizeQuery ? 1u : 2u) << entry.name;
    }
}

// The probe's outputs it was given read 0 after each refusal.
TEST(ProbeNullArgument, ClearsTheOtherOutputs) {
    test::FilePtr file = test::fileWithBytes(sampleFile());
    for (int nulled = 0; nulled < 4; ++nulled) {
        // A value other than 0, so that the checks can tell a cleared output from an untouched
        // one.
        int32_t width = 7;
        int32_t height = 7;
        uint32_t bits = 7;
        // `nulled` counts the arguments from left to right: 0 is the file, 1 the width, 2 the
        // height, 3 the bits.
        const int32_t result = ximg_bmpGetImageSize(nulled == 0 ? nullptr : file.get(),
                                                    nulled == 1 ? nullptr : &width,
                                                    nulled == 2 ? nullptr : &height,
                                                    nulled == 3 ? nullptr : &bits);
        const std::string what = "argument " + std::to_string(nulled) + " null";
        EXPECT_RESULT(result, XSYS_E_INVALIDARG) << what;
        if (nulled != 1) {
            EXPECT_EQ(width, 0) << what;
        }
        if (nulled != 2) {
            EXPECT_EQ(height, 0) << what;
        }
        if (nulled != 3) {
            EXPECT_EQ(bits, 0u) << what;
        }
    }
    EXPECT_EQ(std::ftell(file.get()), 0L) << "the FILE was read";
}

// ---- memory blocks ----

// A block and its size: a null block of no bytes is an empty input, as an
// empty vector hands it over, and answers as an empty file does; a null
// block with bytes promised, or a negative size, is refused.
struct BlockCase {
    const char* name;
    bool null;
    int32_t size;  // -2: the file's own size
    int32_t want;
};

std::ostream& operator<<(std::ostream& out, const BlockCase& c) { return out << c.name; }

// The order of the checks shows in the codes: a null block with a size of 1 or -1 gets the XSYS
// code, a real block with size -1 the XSTD one, and only null with size 0 gets as far as the read
// error.
const BlockCase kBlockCases[] = {
    {"NullOfNoBytesIsAnEmptyInput", true, 0, BMP_E_READ},
    {"NullOfOneByte", true, 1, XSYS_E_INVALIDARG},
    {"NullOfNegativeSize", true, -1, XSYS_E_INVALIDARG},
    {"NegativeSize", false, -1, XSTD_E_INVALIDARG},
};

class MemoryBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(MemoryBlock, GivesItsCodeAndNoStorage) {
    const BlockCase& c = GetParam();
    const Bytes file = sampleFile();
    test::Image8 image;
    EXPECT_RESULT(ximg_bmpLoadFromMemory8(c.null ? nullptr : file.data(), c.size, &image.image), c.want);
    EXPECT_EQ(image.image.isBound, 0) << "storage given before the refusal";
}

INSTANTIATE_TEST_SUITE_P(Blocks, MemoryBlock, testing::ValuesIn(kBlockCases),
                         [](const testing::TestParamInfo<BlockCase>& p) { return std::string(p.param.name); });

// An empty file at a path answers as the empty block.
TEST(MemoryBlock, EmptyFileAnswersAsTheEmptyBlock) {
    test::TempDir dir;
    test::writeFileBytes(dir.file(L"empty.bmp"), Bytes{});
    test::Image8 image;
    // The same code as the first row of kBlockCases expects, so path and memory loads agree on
    // empty input.
    EXPECT_RESULT(ximg_bmpLoadFilename8(dir.widePath(L"empty.bmp").c_str(), &image.image), BMP_E_READ);
    EXPECT_EQ(image.image.isBound, 0);
}

// ---- directories and FIFOs as paths ----

TEST(DirectoryPath, EveryPathEntryPointGivesTheDirectoryCode) {
    test::TempDir dir;
    const std::wstring path = dir.widePath(L"sub");
    std::filesystem::create_directory(dir.file(L"sub"));
    for (const test::PathEntryPoint& entry : test::pathEntryPoints()) {
        // New images to load into, bound ones to store.
        test::Image8 grey = entry.writes ? test::Image8(3, 2) : test::Image8();
        test::Image3Plane8 colour = entry.writes ? test::Image3Plane8(3, 2) : test::Image3Plane8();
        EXPECT_RESULT(entry.call(path.c_str(), &grey.image, &colour.image), XSYS_E_ISDIRECTORY)
            << entry.name;
        // A writer's images were bound before the call, so the flag tells something only for
        // loaders.
        if (!entry.writes) {
            EXPECT_EQ(grey.image.isBound, 0) << entry.name;
            EXPECT_EQ(colour.image.planes[0].isBound, 0) << entry.name;
        }
        EXPECT_TRUE(std::filesystem::is_directory(dir.file(L"sub"))) << entry.name;
    }
    FILE* file = nullptr;
    EXPECT_RESULT(xsys_fileOpenW(path.c_str(), L"rb", &file), XSYS_E_ISDIRECTORY);
    EXPECT_EQ(file, nullptr);
}

#if !defined(_WIN32)
// A FIFO named by path: the grey path loader reads it to its end, the path
// writers write through it.
TEST(FifoPath, GreyLoaderAndWritersWorkThroughAFifo) {
    test::TempDir dir;
    const std::filesystem::path fifo = dir.file(L"pipe");
    // An assertion, since without the FIFO the writer thread would create a regular file there and
    // the test would prove nothing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Bytes bytes = sampleFile();
    // Opening a FIFO waits until its other end is opened too, so writing and loading on one thread
    // would block for good.
    std::thread writer([&] { test::writeFileBytes(fifo, bytes); });
    test::Image8 loaded;
    EXPECT_GE(ximg_bmpLoadFilename8(dir.widePath(L"pipe").c_str(), &loaded.image), 0);
    writer.join();
    EXPECT_EQ(loaded.image.width, 3);
    EXPECT_EQ(loaded.image.height, 2);

    Bytes received;
    // `received` belongs to the reader thread until join, which is why its size is compared only
    // afterwards. The reader sees the end of its input once the store has closed the FIFO.
    std::thread reader([&] { received = test::readFileBytes(fifo); });
    EXPECT_RESULT(ximg_bmpStoreFilename8(dir.widePath(L"pipe").c_str(), &loaded.image), 0);
    reader.join();
    int32_t size = 0;
    // The FIFO carries the whole stored file, so its byte count must equal the storage size for 3
    // by 2 pixels of 8 bits.
    ASSERT_RESULT(ximg_bmpGetStorageSize(3, 2, 8, &size), 0);
    EXPECT_EQ(received.size(), static_cast<size_t>(size));
}
#endif

}  // namespace
