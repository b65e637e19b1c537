// SPDX-License-Identifier: MIT
// Byte streams over memory blocks, FILEs (also attached mid-file) and pipes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "failing_reader.h"
#include "test_files.h"
#include "xstd.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>

#  include <cstdlib>
#endif

#if !defined(_WIN32)
#  include <unistd.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// Each value is ten times its one-based place, so a byte read back tells where it came from: 50
// can only come from offset 4. The tests spell out the values and the length 7 as literals, so a
// change here has to be carried into them.
const Bytes sampleBytes{10, 20, 30, 40, 50, 60, 70};

// Lets StreamPtr release a stream through the library's own delete call; unique_ptr skips the
// deleter when it holds null.
struct StreamDeleter {
    void operator()(xstd_streamImpl* stream) const { xstd_stream_delete(stream); }
};
using StreamPtr = std::unique_ptr<xstd_streamImpl, StreamDeleter>;

// A stream over `content` together with whatever keeps that content alive.
struct StreamFixture {
    // Filled only for Kind::memory. The file kinds leave it empty and own a FILE instead.
    Bytes memory;
    test::FilePtr file;
    // Declared last so that it is destroyed first: members go in reverse order, and the stream has
    // to be deleted while the block or FILE it is attached to still exists.
    StreamPtr stream;
};

enum class Kind { memory, fileAtStart, fileMidway };

struct KindCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char* name;
    Kind kind;
};

// Bytes in front of the stream's data for a FILE attached mid-file; reads and
// positions must never reach them.
const Bytes junkPrefix{0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
// Differs from the prefix and from every sample value, so reading it back proves that the read
// began right behind the sample data.
const Bytes junkSuffix{0xDD};

// Whatever the kind, `content` begins at stream position 0, which lets one test body check all
// three. The fixture lives on the heap and is handed on by pointer, so the block given to the
// stream does not move when the function returns.
std::unique_ptr<StreamFixture> makeStream(Kind kind, const Bytes& content) {
    auto fixture = std::make_unique<StreamFixture>();
    xstd_stream stream = nullptr;
    if (kind == Kind::memory) {
        // The stream is attached to this copy, because the argument may be a temporary that is
        // gone once open() has returned.
        fixture->memory = content;
        EXPECT_EQ(xstd_stream_newAttachMemoryFixedBuffer(&stream, XSTD_STREAM_READ,
                                                         fixture->memory.data(),
                                                         static_cast<int64_t>(content.size())),
                  0);
    } else {
        Bytes stored = content;
        // With sampleBytes the file then holds 12 bytes: five of 0xEE, then 10 to 70.
        if (kind == Kind::fileMidway) stored.insert(stored.begin(), junkPrefix.begin(), junkPrefix.end());
        fixture->file = test::fileWithBytes(stored);
        // This has to come before the attach: the place where the FILE stands at that moment
        // becomes stream position 0, here file offset 5.
        if (kind == Kind::fileMidway) std::fseek(fixture->file.get(), static_cast<long>(junkPrefix.size()), SEEK_SET);
        EXPECT_EQ(xstd_stream_newAttachFileUnowned(&stream, XSTD_STREAM_READ, fixture->file.get()), 0);
    }
    fixture->stream.reset(stream);
    return fixture;
}

// Returns just the bytes that arrived, so a short read shows as a shorter vector. `count` must not
// be negative, as it sizes the buffer; a test that cares about the return code passes `status`.
Bytes readN(xstd_stream stream, int64_t count, int32_t* status = nullptr) {
    // The filler is none of the sample values, so a byte that was counted but not written makes
    // the comparison fail.
    Bytes out(static_cast<size_t>(count), 0xAB);
    // Starting at -1 tells a count that was never written from a true zero. The resize below turns
    // a negative count into 0, since the cast would otherwise make it a huge size.
    int64_t got = -1;
    const int32_t readStatus = xstd_stream_readBytes(stream, count, out.data(), &got);
    if (status) *status = readStatus;
    EXPECT_GE(got, 0);
    out.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return out;
}

// The -1 is no valid position, so if the call writes nothing the caller's own comparison fails
// too.
int64_t tellOf(xstd_stream stream) {
    int64_t position = -1;
    EXPECT_EQ(xstd_stream_tell(stream, &position), 0);
    return position;
}

// The tests compare with exactly 0 or 1, and the initial -1 matches neither.
int32_t atEndOf(xstd_stream stream) {
    int32_t atEnd = -1;
    EXPECT_EQ(xstd_stream_isEOF(stream, &atEnd), 0);
    return atEnd;
}

// Each TEST_P body below runs once for each Kind, and each call of open() builds a stream of its
// own.
class StreamKindTest : public ::testing::TestWithParam<KindCase> {
protected:
    std::unique_ptr<StreamFixture> open(const Bytes& content = sampleBytes) {
        return makeStream(GetParam().kind, content);
    }
};

TEST_P(StreamKindTest, ReadsInPiecesAndTellsThePosition) {
    auto fixture = open();
    xstd_stream stream = fixture->stream.get();
    EXPECT_EQ(tellOf(stream), 0);
    EXPECT_EQ(readN(stream, 3), (Bytes{10, 20, 30}));
    EXPECT_EQ(tellOf(stream), 3);
    // A read of no bytes leaves the position at 3, as the next read shows by starting with 40.
    EXPECT_EQ(readN(stream, 0), Bytes{});
    EXPECT_EQ(readN(stream, 4), (Bytes{40, 50, 60, 70}));
    EXPECT_EQ(tellOf(stream), 7);
}

TEST_P(StreamKindTest, ShortReadSucceedsWithTheCountThenClearErrorAndSeekRecover) {
    auto fixture = open();
    xstd_stream stream = fixture->stream.get();
    ASSERT_EQ(xstd_stream_seek(stream, 5, XSTD_SEEK_SET), 0);
    int32_t status = -1;
    // From position 5 only two of the seven bytes are left. Running out is told by the count, 2
    // and then 0, while the status stays 0.
    EXPECT_EQ(readN(stream, 20, &status), (Bytes{60, 70}));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readN(stream, 1, &status), Bytes{});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(xstd_stream_clearError(stream), 0);
    // The short read stopped at 7, not at 5 + 20, so three back is position 4, where 50 stands.
    ASSERT_EQ(xstd_stream_seek(stream, -3, XSTD_SEEK_CUR), 0);
    EXPECT_EQ(tellOf(stream), 4);
    EXPECT_EQ(readN(stream, 3), (Bytes{50, 60, 70}));
}

TEST_P(StreamKindTest, SeekMovesAbsoluteAndRelative) {
    auto fixture = open();
    xstd_stream stream = fixture->stream.get();
    ASSERT_EQ(xstd_stream_seek(stream, 6, XSTD_SEEK_SET), 0);
    EXPECT_EQ(readN(stream, 1), Bytes{70});
    // Reading offset 6 moved the position to 7, so five back is offset 2, where 30 stands.
    ASSERT_EQ(xstd_stream_seek(stream, -5, XSTD_SEEK_CUR), 0);
    EXPECT_EQ(readN(stream, 1), Bytes{30});
    ASSERT_EQ(xstd_stream_seek(stream, 7, XSTD_SEEK_SET), 0);  // the end itself
    EXPECT_EQ(tellOf(stream), 7);
    ASSERT_EQ(xstd_stream_seek(stream, 0, XSTD_SEEK_SET), 0);
    EXPECT_EQ(readN(stream, 1), Bytes{10});
}

TEST_P(StreamKindTest, SeekBeforeTheStartIsRefusedAndKeepsThePosition) {
    auto fixture = open();
    xstd_stream stream = fixture->stream.get();
    ASSERT_EQ(xstd_stream_seek(stream, 2, XSTD_SEEK_SET), 0);
    struct Move {
        int64_t offset;
        int32_t origin;
        int32_t want;
    };
    // Every row starts from position 2. Moves of -1 from the start and of -3 from there both lead
    // to -1. Adding INT64_MIN still fits 64 bits and is merely negative, while adding INT64_MAX
    // does not fit.
    const Move moves[] = {
        {-1, XSTD_SEEK_SET, XSTD_E_SEEK},
        {-3, XSTD_SEEK_CUR, XSTD_E_SEEK},
        {INT64_MIN, XSTD_SEEK_CUR, XSTD_E_SEEK},
        {INT64_MAX, XSTD_SEEK_CUR, XSTD_E_SEEK},  // would overflow, must not wrap
        {0, 1, XSTD_E_INVALIDARG},                // SEEK_CUR of stdio is not an origin here
        {0, 3, XSTD_E_INVALIDARG},
    };
    for (const Move& move : moves) {
        EXPECT_EQ(xstd_stream_seek(stream, move.offset, move.origin), move.want)
            << "offset " << move.offset << " origin " << move.origin;
        // Besides checking the refusal, this confirms the starting point that the next row relies
        // on.
        EXPECT_EQ(tellOf(stream), 2) << "offset " << move.offset << " origin " << move.origin;
    }
}

// Both kinds stand past their end as stdio does: nothing to read there, the
// end reported, and the way back open.
TEST_P(StreamKindTest, SeekPastTheEndIsAcceptedAndReadsNothing) {
    auto fixture = open();
    xstd_stream stream = fixture->stream.get();
    ASSERT_EQ(xstd_stream_seek(stream, 8, XSTD_SEEK_SET), 0);
    EXPECT_EQ(tellOf(stream), 8);
    EXPECT_EQ(atEndOf(stream), 1);
    // Relative moves count from the position past the end and are not pulled back to 7 first: 8 +
    // 5 = 13.
    ASSERT_EQ(xstd_stream_seek(stream, 5, XSTD_SEEK_CUR), 0);
    EXPECT_EQ(tellOf(stream), 13);
    int32_t status = -1;
    EXPECT_EQ(readN(stream, 4, &status), Bytes{});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tellOf(stream), 13);
    ASSERT_EQ(xstd_stream_clearError(stream), 0);
    // 13 - 7 = 6, the offset of the last byte.
    ASSERT_EQ(xstd_stream_seek(stream, -7, XSTD_SEEK_CUR), 0);
    EXPECT_EQ(readN(stream, 1), Bytes{70});
}

TEST_P(StreamKindTest, IsEofIsRightBeforeAnyReadHitsTheEnd) {
    auto fixture = open();
    xstd_stream stream = fixture->stream.get();
    EXPECT_EQ(atEndOf(stream), 0);
    ASSERT_EQ(readN(stream, 6).size(), 6u);
    EXPECT_EQ(atEndOf(stream), 0);
    EXPECT_EQ(atEndOf(stream), 0);  // asking twice consumes nothing
    EXPECT_EQ(readN(stream, 1), Bytes{70});
    // For a FILE, reading exactly the last byte does not set stdio's end flag, as that takes a
    // read that finds nothing. The stream has to answer 1 already here, so feof alone would not
    // do.
    EXPECT_EQ(atEndOf(stream), 1);
    // Finding out about the end must not move the position.
    EXPECT_EQ(tellOf(stream), 7);
    ASSERT_EQ(xstd_stream_seek(stream, 3, XSTD_SEEK_SET), 0);
    EXPECT_EQ(atEndOf(stream), 0);
    EXPECT_EQ(readN(stream, 1), Bytes{40});
}

TEST_P(StreamKindTest, EmptyStreamIsAtItsEnd) {
    // With no content the memory kind may hand over a null pointer with size 0, and the midway
    // FILE stands right behind its five junk bytes, at the file's end.
    auto fixture = open(Bytes{});
    xstd_stream stream = fixture->stream.get();
    EXPECT_EQ(atEndOf(stream), 1);
    int32_t status = -1;
    EXPECT_EQ(readN(stream, 4, &status), Bytes{});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tellOf(stream), 0);
}

TEST_P(StreamKindTest, RelativeMoveOfNearlyFourGibNeverWraps) {
    auto fixture = open();
    xstd_stream stream = fixture->stream.get();
    ASSERT_EQ(xstd_stream_seek(stream, 1, XSTD_SEEK_SET), 0);
    // This is 4294967280, which cut to a signed 32-bit number becomes -16. A move squeezed through
    // 32 bits would therefore aim at 1 - 16 = -15 instead of 4294967281.
    const int64_t nearly4GiB = INT64_C(0xFFFFFFF0);
    const int32_t status = xstd_stream_seek(stream, nearly4GiB, XSTD_SEEK_CUR);
    // A stream may stand past its end; the position is the full 64-bit sum.
    ASSERT_EQ(status, 0);
    EXPECT_EQ(tellOf(stream), 1 + nearly4GiB);
    int32_t readStatus = -1;
    EXPECT_EQ(readN(stream, 1, &readStatus), Bytes{});
    EXPECT_EQ(readStatus, 0);
    ASSERT_EQ(xstd_stream_clearError(stream), 0);
    // Undoes the move exactly, back to position 1, where 20 stands.
    ASSERT_EQ(xstd_stream_seek(stream, -nearly4GiB, XSTD_SEEK_CUR), 0);
    EXPECT_EQ(readN(stream, 1), Bytes{20});
}

TEST_P(StreamKindTest, BadReadArgumentsAreRefused) {
    auto fixture = open();
    xstd_stream stream = fixture->stream.get();
    uint8_t byte = 0;
    int64_t got = 99;
    EXPECT_EQ(xstd_stream_readBytes(stream, -1, &byte, &got), XSTD_E_INVALIDARG);
    EXPECT_EQ(xstd_stream_readBytes(stream, 1, nullptr, &got), XSTD_E_INVALIDARG);
    EXPECT_EQ(xstd_stream_readBytes(stream, 1, &byte, nullptr), XSTD_E_INVALIDARG);
    EXPECT_EQ(xstd_stream_readBytes(nullptr, 1, &byte, &got), XSTD_E_INVALIDARG);
    // None of the refused reads may have taken a byte from the stream.
    EXPECT_EQ(tellOf(stream), 0);
    int64_t position = 0;
    int32_t atEnd = 0;
    EXPECT_EQ(xstd_stream_tell(stream, nullptr), XSTD_E_INVALIDARG);
    EXPECT_EQ(xstd_stream_tell(nullptr, &position), XSTD_E_INVALIDARG);
    EXPECT_EQ(xstd_stream_isEOF(stream, nullptr), XSTD_E_INVALIDARG);
    EXPECT_EQ(xstd_stream_isEOF(nullptr, &atEnd), XSTD_E_INVALIDARG);
    EXPECT_EQ(xstd_stream_seek(nullptr, 0, XSTD_SEEK_SET), XSTD_E_INVALIDARG);
    EXPECT_EQ(xstd_stream_clearError(nullptr), XSTD_E_INVALIDARG);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StreamKindTest,
                         ::testing::Values(KindCase{"memory", Kind::memory},
                                           KindCase{"fileAtStart", Kind::fileAtStart},
                                           KindCase{"fileMidway", Kind::fileMidway}),
                         [](const ::testing::TestParamInfo<KindCase>& kindInfo) {
                             return std::string(kindInfo.param.name);
                         });

TEST(MemoryStream, AttachRefusesBadArguments) {
    const uint8_t data[4] = {1, 2, 3, 4};
    struct Attach {
        const char* what;
        int32_t mode;
        const void* data;
        int64_t size;
        int32_t want;
    };
    // A null block is accepted only together with size 0, which makes an empty stream.
    const Attach cases[] = {
        {"valid", XSTD_STREAM_READ, data, 4, 0},
        {"empty without data", XSTD_STREAM_READ, nullptr, 0, 0},
        {"negative size", XSTD_STREAM_READ, data, -1, XSTD_E_INVALIDARG},
        {"null data with bytes", XSTD_STREAM_READ, nullptr, 4, XSTD_E_INVALIDARG},
        {"other mode", 8, data, 4, XSTD_E_INVALIDARG},
    };
    for (const Attach& attach : cases) {
        xstd_stream stream = nullptr;
        EXPECT_EQ(xstd_stream_newAttachMemoryFixedBuffer(&stream, attach.mode, attach.data, attach.size),
                  attach.want)
            << attach.what;
        // The handle starts as null and is set on success only, so a refused attach leaves nothing
        // to release.
        EXPECT_EQ(stream != nullptr, attach.want == 0) << attach.what;
        // Deleting null does nothing, so the refused rows need no branch of their own.
        xstd_stream_delete(stream);
    }
    EXPECT_EQ(xstd_stream_newAttachMemoryFixedBuffer(nullptr, XSTD_STREAM_READ, data, 4),
              XSTD_E_INVALIDARG);
}

TEST(FileStream, AttachRefusesBadArguments) {
    auto file = test::fileWithBytes(sampleBytes);
    xstd_stream stream = nullptr;
    EXPECT_EQ(xstd_stream_newAttachFileUnowned(&stream, 8, file.get()), XSTD_E_INVALIDARG);
    EXPECT_EQ(xstd_stream_newAttachFileUnowned(&stream, XSTD_STREAM_READ, nullptr), XSTD_E_INVALIDARG);
    EXPECT_EQ(xstd_stream_newAttachFileUnowned(nullptr, XSTD_STREAM_READ, file.get()), XSTD_E_INVALIDARG);
    // The first two calls share this handle, so one look at the end shows that neither of them set
    // it.
    EXPECT_EQ(stream, nullptr);
}

TEST(FileStream, MidwayStreamSeeksRelativeToWhereItWasAttached) {
    // Five junk bytes, seven sample bytes and one suffix byte make 13. Attached at file offset 5,
    // the stream sees the last eight, at positions 0 to 7.
    Bytes stored = junkPrefix;
    stored.insert(stored.end(), sampleBytes.begin(), sampleBytes.end());
    stored.insert(stored.end(), junkSuffix.begin(), junkSuffix.end());
    auto file = test::fileWithBytes(stored);
    std::fseek(file.get(), static_cast<long>(junkPrefix.size()), SEEK_SET);
    xstd_stream raw = nullptr;
    ASSERT_EQ(xstd_stream_newAttachFileUnowned(&raw, XSTD_STREAM_READ, file.get()), 0);
    StreamPtr stream(raw);
    ASSERT_EQ(xstd_stream_seek(raw, 7, XSTD_SEEK_SET), 0);
    // The seek has moved the FILE itself: stream position 7 is file offset 12.
    EXPECT_EQ(std::ftell(file.get()), static_cast<long>(junkPrefix.size() + 7));
    EXPECT_EQ(readN(raw, 1), junkSuffix);
    // Positions before the attach point are out of reach.
    EXPECT_EQ(xstd_stream_seek(raw, -9, XSTD_SEEK_CUR), XSTD_E_SEEK);
    // The refused move led from 8 to -1, which is file offset 4 and a place the FILE could go to.
    // The refusal thus has to come from the stream's own starting point, not from a failing fseek.
    EXPECT_EQ(tellOf(raw), 8);
}

TEST(FileStream, DeleteLeavesTheFileOpenAndWhereItStood) {
    auto file = test::fileWithBytes(sampleBytes);
    xstd_stream stream = nullptr;
    ASSERT_EQ(xstd_stream_newAttachFileUnowned(&stream, XSTD_STREAM_READ, file.get()), 0);
    ASSERT_EQ(readN(stream, 2).size(), 2u);
    // The attach is unowned, so closing stays with the FilePtr; deleting the stream must neither
    // close the FILE nor move it.
    xstd_stream_delete(stream);
    xstd_stream_delete(nullptr);
    // After two bytes the third, 30, comes next, which shows that the stream kept no bytes read
    // ahead for itself.
    EXPECT_EQ(std::fgetc(file.get()), 30);
}

TEST(FileStream, IsEofLeavesTheFileEndFlagAsItWas) {
    auto file = test::fileWithBytes(Bytes{1});
    // Puts the FILE behind its only byte. A successful fseek also clears the end flag, so the flag
    // is down before the stream is asked.
    std::fseek(file.get(), 1, SEEK_SET);
    xstd_stream raw = nullptr;
    ASSERT_EQ(xstd_stream_newAttachFileUnowned(&raw, XSTD_STREAM_READ, file.get()), 0);
    StreamPtr stream(raw);
    EXPECT_EQ(atEndOf(raw), 1);
    // Looking for the end by trying to read a byte raises this flag, so the stream has to take it
    // down again.
    EXPECT_EQ(std::feof(file.get()), 0);
    EXPECT_EQ(std::ferror(file.get()), 0);
}

// A move from a disk file's start to 2^62, farther than its file system lets
// a file reach, stands the stream there: the end is reported, nothing is
// read, and the move back to 0 reads the first byte again.
TEST(FileStream, AMoveFarPastTheEndAndBackReadsFromTheStart) {
    auto file = test::fileWithBytes(Bytes{'B', 'M', 1, 2});
    xstd_stream raw = nullptr;
    ASSERT_EQ(xstd_stream_newAttachFileUnowned(&raw, XSTD_STREAM_READ, file.get()), 0);
    StreamPtr stream(raw);
    const int64_t far = int64_t{1} << 62;
    ASSERT_EQ(xstd_stream_seek(raw, far, XSTD_SEEK_SET), 0);
    // The full 2^62 is reported even if the FILE underneath cannot be placed there.
    EXPECT_EQ(tellOf(raw), far);
    EXPECT_EQ(atEndOf(raw), 1);
    EXPECT_EQ(readN(raw, 1), Bytes{});
    ASSERT_EQ(xstd_stream_clearError(raw), 0);
    ASSERT_EQ(xstd_stream_seek(raw, 0, XSTD_SEEK_SET), 0);
    EXPECT_EQ(tellOf(raw), 0);
    EXPECT_EQ(readN(raw, 1), Bytes{'B'});
}

// Clearing the stream's error clears the marks its reads set; an error mark
// the FILE had when the stream was attached is the caller's and stays.
TEST(FileStream, ClearErrorKeepsAnErrorMarkTheFileHadWhenAttached) {
    // Declared before the FILE, so that the FILE is closed before the directory object is
    // destroyed.
    test::TempDir dir;
    test::writeFileBytes(dir.file(L"in.bin"), sampleBytes);
    test::FilePtr file(std::fopen(dir.file(L"in.bin").string().c_str(), "rb"));
    ASSERT_TRUE(file);
    const uint8_t byte = 0;
    // Writing to a FILE opened with "rb" fails and sets its error flag, which gives the test a
    // mark that is older than the stream.
    ASSERT_EQ(std::fwrite(&byte, 1, 1, file.get()), 0u) << "a read-only FILE took a write";
    ASSERT_NE(std::ferror(file.get()), 0);
    xstd_stream raw = nullptr;
    ASSERT_EQ(xstd_stream_newAttachFileUnowned(&raw, XSTD_STREAM_READ, file.get()), 0);
    StreamPtr stream(raw);
    // Asking for 20 bytes runs into the end, so the stream's own read leaves an end mark to be
    // cleared.
    EXPECT_EQ(readN(raw, 20), sampleBytes);
    // std::clearerr drops the end and error flags together, so a bare call of it would lose the
    // caller's mark.
    EXPECT_EQ(xstd_stream_clearError(raw), 0);
    EXPECT_NE(std::ferror(file.get()), 0) << "the caller's error mark was cleared";
    ASSERT_EQ(xstd_stream_seek(raw, 0, XSTD_SEEK_SET), 0);
    EXPECT_EQ(readN(raw, 1), Bytes{10});
}

#if defined(_WIN32)
// A FILE whose reads fail after breakReads(): its descriptor is closed behind
// its back (a read from a write-only FILE sets no error under Wine). The
// descriptor comes back on restore(), so the FILE can seek and close as
// usual. The run-time's invalid-parameter handler, which would end the
// process on the closed descriptor, is silenced meanwhile.
class UnreadableFile {
public:
    explicit UnreadableFile(const std::filesystem::path& path)
        : file_(std::fopen(path.string().c_str(), "w+b")),
          previousHandler_(_set_invalid_parameter_handler(ignoreInvalidParameter)) {}
    // The descriptor has to be back before file_ is destroyed and closes the FILE. The old handler
    // returns only after that. A test that leaves early through a failed ASSERT is put right here
    // as well.
    ~UnreadableFile() {
        restore();
        _set_invalid_parameter_handler(previousHandler_);
    }
    // A copy would put the same handler and descriptor back a second time.
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;
    std::FILE* get() const { return file_.get(); }
    // The duplicate is made first because it keeps the file open once the original is closed. The
    // FILE still holds the closed descriptor's number, so its next read fails.
    void breakReads() {
        saved_ = _dup(_fileno(file_.get()));
        _close(_fileno(file_.get()));
    }
    // _dup2 puts the file back under the number the FILE still holds. Setting saved_ to -1 makes a
    // second call do nothing, as when the destructor follows a test that restored by itself.
    void restore() {
        if (saved_ < 0) return;
        _dup2(saved_, _fileno(file_.get()));
        _close(saved_);
        saved_ = -1;
    }

private:
    static void __cdecl ignoreInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*,
                                               unsigned, uintptr_t) {}
    test::FilePtr file_;
    _invalid_parameter_handler previousHandler_;
    int saved_ = -1;
};
#else
// A FILE whose reads fail: it is open for writing only.
class UnreadableFile {
public:
    explicit UnreadableFile(const std::filesystem::path& path)
        : file_(std::fopen(path.string().c_str(), "wb")) {}
    std::FILE* get() const { return file_.get(); }
    // Nothing to do, since a FILE opened with "wb" refuses reads from the start; the pair exists
    // so that one test body fits both platforms.
    void breakReads() {}
    void restore() {}

private:
    test::FilePtr file_;
};
#endif

TEST(FileStream, ReadFailureOfTheFileIsReported) {
    test::TempDir dir;
    UnreadableFile unreadable(dir.file(L"out.bin"));
    std::FILE* file = unreadable.get();
    ASSERT_NE(file, nullptr);
    xstd_stream raw = nullptr;
    ASSERT_EQ(xstd_stream_newAttachFileUnowned(&raw, XSTD_STREAM_READ, file), 0);
    StreamPtr stream(raw);
    // Comes after the attach, which still finds the FILE whole.
    unreadable.breakReads();
    uint8_t byte = 0;
    int64_t got = -1;
    EXPECT_EQ(xstd_stream_readBytes(raw, 1, &byte, &got), XSTD_E_READ);
    // The count is written on failure too: it goes from -1 to 0.
    EXPECT_EQ(got, 0);
    EXPECT_EQ(xstd_stream_clearError(raw), 0);
    // This error came from the stream's own read and was not there at the attach, so clearing
    // takes it off the FILE.
    EXPECT_EQ(std::ferror(file), 0);
    // The seek below needs a working descriptor again; it shows that the stream can still be used
    // after a failed read.
    unreadable.restore();
    EXPECT_EQ(xstd_stream_seek(raw, 0, XSTD_SEEK_SET), 0);
}

TEST(PipeStream, ReadsSequentiallyButHasNoPosition) {
    auto pipe = test::pipeWithBytes(sampleBytes);
    ASSERT_NE(pipe, nullptr);
    xstd_stream raw = nullptr;
    ASSERT_EQ(xstd_stream_newAttachFileUnowned(&raw, XSTD_STREAM_READ, pipe.get()), 0);
    StreamPtr stream(raw);
    EXPECT_EQ(readN(raw, 2), (Bytes{10, 20}));
    int64_t position = -1;
    EXPECT_EQ(xstd_stream_tell(raw, &position), XSTD_E_POSITION);
    // Even a move to the very start is refused, and neither refusal disturbs the reads that
    // follow.
    EXPECT_EQ(xstd_stream_seek(raw, 0, XSTD_SEEK_SET), XSTD_E_SEEK);
    EXPECT_EQ(xstd_stream_seek(raw, 1, XSTD_SEEK_CUR), XSTD_E_SEEK);
    // A byte taken from a pipe to look for the end cannot be fetched again by seeking, so it has
    // to be given back: the next read still begins with 30.
    EXPECT_EQ(atEndOf(raw), 0);
    EXPECT_EQ(readN(raw, 5), (Bytes{30, 40, 50, 60, 70}));
    // A pipe reports its end only once its writing side is closed; until then this call would wait
    // for more data.
    EXPECT_EQ(atEndOf(raw), 1);
}

}  // namespace
