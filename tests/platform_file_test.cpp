// SPDX-License-Identifier: MIT
// Files by wide path, whole-file reads, memory blocks and errno mapping.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "result_text.h"
#include "sanitizers.h"
#include "test_files.h"
#include "xstd.h"
#include "xsys.h"

#if !defined(_WIN32)
#  include <sys/stat.h>
#  include <fcntl.h>
#  include <unistd.h>
#endif

#if defined(TEST_ADDRESS_SANITIZER)
// The out-of-memory cases need malloc to fail rather than abort.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// Wide paths are UTF-32 code points to convert (POSIX), or already the
// system's UTF-16 (Windows).
constexpr bool kWideIsUtf32 = sizeof(wchar_t) == 4;

// A wide path inside dir. std::filesystem converts wide names through the C
// locale on POSIX, so non-ASCII names are joined here and checked in UTF-8.
std::wstring wideIn(const test::TempDir& dir, const std::wstring& name) {
    // Only name escapes that conversion: the directory part still goes through wstring(), so a new
    // non-ASCII part belongs in name. The "/" separator works on Windows too.
    return dir.path().wstring() + L"/" + name;
}

// Ties a vector to the test's scope, so that an ASSERT that returns early still frees what a read
// put into it. The constructor checks with EXPECT because gtest's ASSERT macros cannot be used in
// a constructor.
struct VectorOwner {
    xstd_vector8 vector{};
    VectorOwner() { EXPECT_EQ(xstd_vector8_construct(&vector, 0), 0); }
    ~VectorOwner() { xstd_vector8_destruct(&vector); }
    // Returns a copy, which stays valid when a later read replaces the contents. An empty vector
    // has null data and size 0, which gives an empty range.
    Bytes bytes() const { return Bytes(vector.data, vector.data + vector.size); }
};

// The name mixes characters that take two bytes (U+00FC, U+00DF), three (U+5199, U+771F) and four
// (U+1F600) in UTF-8, so each multi-byte length is converted. With a 16-bit wchar_t the last one
// is a surrogate pair.
TEST(FileOpen, NonAsciiNameIsCreatedAndReopened) {
    test::TempDir dir;
    const std::wstring path = wideIn(dir, L"gr\u00FC\u00DFe_\u5199\u771F\U0001F600.bmp");
    FILE* file = nullptr;
    ASSERT_EQ(xsys_fileOpenW(path.c_str(), L"wb", &file), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_GE(std::fputs("BM", file), 0);
    xsys_fileCloseNoFail(file);
    // The name on disk is the same text, as the system's own path type sees it.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / u8"gr\u00FC\u00DFe_\u5199\u771F\U0001F600.bmp"));
    // Reading back the 'B' of "BM" shows that both opens reached the same file and that the close
    // wrote out the buffered text.
    ASSERT_EQ(xsys_fileOpenW(path.c_str(), L"rb", &file), 0);
    EXPECT_EQ(std::fgetc(file), 'B');
    xsys_fileCloseNoFail(file);
    // Closing a null file is allowed, so callers need no check after a failed open.
    xsys_fileCloseNoFail(nullptr);
}

TEST(FileOpen, FailuresLeaveNoFileAndSayWhy) {
    test::TempDir dir;
    const std::wstring missing = dir.widePath(L"missing.bmp");
    const std::wstring inMissingDir = dir.widePath(L"no_such_dir/x.bmp");
    const std::wstring loneSurrogate = dir.widePath(L"a") + wchar_t(0xD800) + L".bmp";
    // One past the last code point, U+10FFFF. A 16-bit wchar_t would cut the value to 0, but the
    // case is only added where wchar_t has 32 bits.
    const std::wstring beyondUnicode = dir.widePath(L"a") + static_cast<wchar_t>(0x110000);
    struct Case {
        const char* what;
        const wchar_t* path;
        const wchar_t* mode;
        int32_t want;
    };
    // The cases hold bare pointers into the strings above, so those strings must stay alive and
    // unchanged until the loop is done.
    std::vector<Case> cases = {
        {"missing file", missing.c_str(), L"rb", XSYS_E_NOTFOUND},
        {"missing directory", inMissingDir.c_str(), L"wb", XSYS_E_NOTFOUND},
        {"null path", nullptr, L"rb", XSYS_E_INVALIDARG},
        {"null mode", missing.c_str(), nullptr, XSYS_E_INVALIDARG},
    };
    // UTF-32 paths become UTF-8, which has no form for these. Where wchar_t is
    // 16 bits the path is the system's own UTF-16 and any sequence is a name.
    if (kWideIsUtf32) {
        cases.push_back({"lone surrogate", loneSurrogate.c_str(), L"wb", XSYS_E_NAMEINVALID});
        cases.push_back({"beyond U+10FFFF", beyondUnicode.c_str(), L"wb", XSYS_E_NAMEINVALID});
    }
    for (const Case& c : cases) {
        FILE* file = stderr;  // any non-null value; must come back null
        EXPECT_RESULT(xsys_fileOpenW(c.path, c.mode, &file), c.want) << c.what;
        EXPECT_EQ(file, nullptr) << c.what;
    }
    EXPECT_RESULT(xsys_fileOpenW(missing.c_str(), L"rb", nullptr), XSYS_E_INVALIDARG);
    // This matters for the "wb" cases, which create a file when they succeed. A bad name that was
    // cut short instead of refused, leaving just "a", would show up here.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a refused open created a file";
}

TEST(FileOpen, OnlyKnownModesAreAccepted) {
    test::TempDir dir;
    const std::wstring path = dir.widePath(L"modes.bin");
    // The file must exist before the loop, since "rb", "r" and "r+" do not create one. The "w"
    // modes empty it but leave it in place for the modes that follow.
    test::writeFileBytes(dir.file(L"modes.bin"), Bytes{1});
    const wchar_t* accepted[] = {L"rb", L"wb", L"r", L"w", L"ab", L"rb+", L"r+b", L"wb+",
                                 L"w+b", L"r+", L"w+", L"ab+", L"a+b"};
    for (const wchar_t* mode : accepted) {
        FILE* file = nullptr;
        EXPECT_EQ(xsys_fileOpenW(path.c_str(), mode, &file), 0) << std::filesystem::path(mode).string();
        xsys_fileCloseNoFail(file);
    }
    // Each entry breaks the mode grammar in its own way: nothing at all, an unknown letter, a text
    // flag, two access letters, a repeated or trailing flag, capitals, a trailing space, and a "b"
    // with no access letter. The file exists, so a refusal can only come from the mode.
    const wchar_t* refused[] = {L"", L"x", L"rt", L"rw", L"rbb", L"wbx", L"RB", L"rb ", L"b"};
    for (const wchar_t* mode : refused) {
        FILE* file = nullptr;
        EXPECT_RESULT(xsys_fileOpenW(path.c_str(), mode, &file), XSYS_E_INVALIDARG)
            << "mode \"" << std::filesystem::path(mode).string() << "\"";
        EXPECT_EQ(file, nullptr);
    }
}

TEST(ReadFileBinary, ReadsTheWholeFileAndReplacesTheOldContents) {
    test::TempDir dir;
    Bytes content(70000);
    // The i / 256 term shifts the pattern by one for every 256 bytes: byte 0 is 0, while byte 256
    // is 1792 + 1, cut to 1. A block read twice or put in the wrong place therefore compares
    // unequal, which a plain i * 7 would hide.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + i / 256);
    test::writeFileBytes(dir.path() / u8"\u00FCn\u00EFcode.bin", content);
    test::writeFileBytes(dir.file(L"empty.bin"), Bytes{});
    VectorOwner owner;
    ASSERT_EQ(xsys_fileReadFileBinaryW(wideIn(dir, L"\u00FCn\u00EFcode.bin").c_str(), &owner.vector), 0);
    EXPECT_EQ(owner.bytes(), content);
    // A second read frees the first contents (leak checkers see it otherwise).
    ASSERT_EQ(xsys_fileReadFileBinaryW(dir.widePath(L"empty.bin").c_str(), &owner.vector), 0);
    EXPECT_EQ(owner.vector.size, 0);
    uint8_t* begin = nullptr;
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int32_t size = -1;
    EXPECT_EQ(xstd_vector8_getBeginSize(&owner.vector, &begin, &size), 0);
    EXPECT_EQ(size, 0);
}

TEST(ReadFileBinary, FailureLeavesTheVectorAsItWas) {
    test::TempDir dir;
    test::writeFileBytes(dir.file(L"old.bin"), Bytes{9, 8, 7});
    VectorOwner owner;
    ASSERT_EQ(xsys_fileReadFileBinaryW(dir.widePath(L"old.bin").c_str(), &owner.vector), 0);
    // Kept to show that a failed read leaves the very same block in place, not a new one holding
    // equal bytes.
    const uint8_t* oldData = owner.vector.data;
    // The path is held by value here, because the cases are built from temporary strings.
    struct Case {
        const char* what;
        std::wstring path;
        int32_t want;  // 0: any failure
    };
    std::vector<Case> cases = {
        {"missing", dir.widePath(L"missing.bin"), XSYS_E_NOTFOUND},
        {"a directory", dir.path().wstring(), 0},
    };
    if (kWideIsUtf32)
        cases.push_back({"lone surrogate", dir.widePath(L"x") + wchar_t(0xDFFF), XSYS_E_NAMEINVALID});
    for (const Case& c : cases) {
        const int32_t status = xsys_fileReadFileBinaryW(c.path.c_str(), &owner.vector);
        if (c.want == 0) {
            // Systems refuse a directory at different points, some on opening it and some on the
            // first read, so the test asks only for a negative status and not for one code.
            EXPECT_LT(status, 0) << c.what;
        } else {
            EXPECT_RESULT(status, c.want) << c.what;
        }
        EXPECT_EQ(owner.vector.data, oldData) << c.what;
        EXPECT_EQ(owner.bytes(), (Bytes{9, 8, 7})) << c.what;
    }
    EXPECT_RESULT(xsys_fileReadFileBinaryW(nullptr, &owner.vector), XSYS_E_INVALIDARG);
    EXPECT_RESULT(xsys_fileReadFileBinaryW(dir.widePath(L"old.bin").c_str(), nullptr), XSYS_E_INVALIDARG);
}

#if !defined(_WIN32)
// Files past INT32_MAX bytes: large_file_test.cpp.

TEST(ReadFileBinary, ReadsAFileWithoutASizeToTheEnd) {
    // A FIFO reports no length in advance; its end comes when the last writer closes it. The
    // reader must therefore grow its buffer as data arrives.
    test::TempDir dir;
    const std::filesystem::path path = dir.file(L"fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    Bytes content(300000);  // several growth steps past the first block
    // 251 is no divisor of a power of two, so the pattern never lines up with buffer sizes: byte
    // 256 is 5, not 0, and a lost or repeated block shows.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i % 251);
    // The writer needs its own thread: opening a FIFO for writing waits until someone opens it for
    // reading, and the other way round, so a single thread would wait for good.
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        size_t done = 0;
        // A pipe holds less than the whole content, so one write may take only part of it. The
        // loop goes on from where the last write stopped.
        while (done < content.size()) {
            const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
            if (wrote <= 0) break;
            done += static_cast<size_t>(wrote);
        }
        ::close(fd);
    });
    VectorOwner owner;
    const int32_t status = xsys_fileReadFileBinaryW(path.wstring().c_str(), &owner.vector);
    // Joined before the ASSERT, which returns from the test on failure: destroying a thread that
    // is still joinable ends the whole program.
    writer.join();
    ASSERT_EQ(status, 0);
    EXPECT_EQ(owner.bytes(), content);
}
#endif

TEST(Memory, BlocksFollowTheSizeRules) {
    using Alloc = int32_t (*)(int64_t, void**);
    const Alloc allocators[] = {xsys_memory_alloc_internal, xsys_memory_alloc64_internal};
    for (const Alloc alloc : allocators) {
        void* first = nullptr;
        void* second = nullptr;
        // Both blocks are held at the same time. Had the first been freed already, the second
        // could rightly get the same address.
        ASSERT_EQ(alloc(0, &first), 0);
        ASSERT_EQ(alloc(0, &second), 0);
        EXPECT_NE(first, nullptr);
        EXPECT_NE(first, second) << "0-byte blocks must be distinct";
        xsys_memory_free_internal(first);
        xsys_memory_free_internal(second);

        // Points at something non-null, so that the null expected after the refusal must have been
        // written by the allocator. It is set again before the next case for the same reason.
        void* block = &first;
        EXPECT_RESULT(alloc(-1, &block), XSYS_E_INVALIDARG);
        EXPECT_EQ(block, nullptr);
        block = &first;
        // No heap can supply this size. Under AddressSanitizer the option set at the top of the
        // file turns the request into a null result instead of an abort.
        EXPECT_RESULT(alloc(INT64_MAX, &block), XSYS_E_OUTOFMEMORY);
        EXPECT_EQ(block, nullptr);
        EXPECT_RESULT(alloc(8, nullptr), XSYS_E_INVALIDARG);
    }
    xsys_memory_free_internal(nullptr);
}

TEST(Memory, CopyCopiesAndAcceptsNothingToCopy) {
    const uint8_t source[5] = {1, 2, 3, 4, 5};
    uint8_t destination[5] = {};
    // The arguments run size, source, destination, the reverse of memcpy.
    EXPECT_EQ(xsys_memory_copy(5, source, destination), 0);
    EXPECT_EQ(Bytes(destination, destination + 5), Bytes(source, source + 5));
    EXPECT_EQ(xsys_memory_copy(0, nullptr, nullptr), 0);
}

TEST(Vector, ConstructDestructAndSizeLimits) {
    // Starts with a made-up pointer, so construct must overwrite the fields without reading or
    // freeing what they held. Destruct may only follow once construct has succeeded, since address
    // 1 was never allocated.
    xstd_vector8 vector{reinterpret_cast<uint8_t*>(1), 5, 5};
    EXPECT_RESULT(xstd_vector8_construct(&vector, 1), XSTD_E_INVALIDARG);
    EXPECT_RESULT(xstd_vector8_construct(nullptr, 0), XSTD_E_INVALIDARG);
    ASSERT_EQ(xstd_vector8_construct(&vector, 0), 0);
    EXPECT_EQ(vector.data, nullptr);
    EXPECT_EQ(vector.size, 0);
    EXPECT_EQ(vector.capacity, 0);
    xstd_vector8_destruct(&vector);  // an empty vector too
    xstd_vector8_destruct(nullptr);

    uint8_t byte = 0;
    // The sizes sit on both sides of each limit: INT32_MAX still fits the 32-bit result, one more
    // does not, and -1 is below the range.
    const int64_t sizes[] = {0, 1, INT32_MAX, int64_t{INT32_MAX} + 1, -1};
    for (const int64_t size : sizes) {
        // The view claims up to 2147483648 bytes over a single one. That works because only the
        // fields are compared here and begin is never read through.
        const xstd_vector8 view{&byte, size, size};
        uint8_t* begin = nullptr;
        int32_t got = -1;
        const bool fits = size >= 0 && size <= INT32_MAX;
        EXPECT_EQ(xstd_vector8_getBeginSize(&view, &begin, &got), fits ? 0 : XSTD_E_INVALIDARG)
            << "size " << size;
        if (fits) {
            EXPECT_EQ(begin, &byte);
            EXPECT_EQ(got, size);
        }
    }
}

TEST(Errors, ErrnoValuesMapToTheSharedCodes) {
    // The last three entries cover the fallback: 0, a real errno without a code of its own, and a
    // negative value all become XSYS_E_FAIL. Even errno 0 must not turn into success, because the
    // caller already knows that something failed.
    const std::pair<int, int32_t> cases[] = {
        {ENOMEM, XSYS_E_OUTOFMEMORY}, {EINVAL, XSYS_E_INVALIDARG},    {ENOENT, XSYS_E_NOTFOUND},
        {ENOTDIR, XSYS_E_NOTFOUND},   {EACCES, XSYS_E_ACCESSDENIED},  {EPERM, XSYS_E_ACCESSDENIED},
        {EROFS, XSYS_E_ACCESSDENIED}, {EIO, XSYS_E_READFAULT},        {ESPIPE, XSYS_E_SEEK},
        {EFBIG, XSYS_E_FILETOOLARGE}, {EOVERFLOW, XSYS_E_FILETOOLARGE}, {EEXIST, XSYS_E_EXISTS},
        {EILSEQ, XSYS_E_NAMEINVALID}, {ENAMETOOLONG, XSYS_E_NAMEINVALID}, {0, XSYS_E_FAIL},
        {EBUSY, XSYS_E_FAIL},         {-1, XSYS_E_FAIL},
    };
    for (const auto& [errnoValue, want] : cases)
        EXPECT_RESULT(xsys_errorFromErrno(errnoValue), want) << "errno " << errnoValue;
}

TEST(Rect, InitRefusesNegativeSizes) {
    struct Case {
        int32_t width, height, want;
    };
    // Only the sign of each side counts here, so INT32_MAX by INT32_MAX is accepted although no
    // image that large can be assigned.
    const Case cases[] = {{0, 0, 0}, {3, 2, 0}, {INT32_MAX, INT32_MAX, 0},
                          {-1, 2, XSTD_E_INVALIDARG}, {2, -1, XSTD_E_INVALIDARG}};
    for (const Case& c : cases) {
        // Filled with 7s so that a refused init that wrote anything to the width is noticed.
        xstd_rect32 rect{7, 7, 7, 7};
        EXPECT_RESULT(xstd_rect32_init(&rect, -4, 5, c.width, c.height), c.want) << c.width << " x " << c.height;
        if (c.want == 0) {
            EXPECT_EQ(rect.x, -4);
            EXPECT_EQ(rect.y, 5);
            EXPECT_EQ(rect.width, c.width);
            EXPECT_EQ(rect.height, c.height);
        } else {
            EXPECT_EQ(rect.width, 7) << "a refused init wrote the rectangle";
        }
    }
    EXPECT_RESULT(xstd_rect32_init(nullptr, 0, 0, 1, 1), XSTD_E_INVALIDARG);
}

}  // namespace
