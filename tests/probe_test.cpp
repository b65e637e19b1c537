// SPDX-License-Identifier: MIT
// ximg_bmpGetImageSize: width, height and bit count from the two headers, the
// FILE's position left where it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "bmp_builder.h"
#include "failing_reader.h"
#include "result_text.h"
#include "test_files.h"
#include "ximg_bmp.h"
#include "xsys.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace {

using test::Bytes;
// Differs from every expected output, including the zeros after a failure, so an output that the
// call leaves unwritten shows up as a mismatch.
constexpr int32_t kGarbage = 0x5A5A5A5A;

struct Probe {
    int32_t result = 0;
    int32_t width = kGarbage;
    int32_t height = kGarbage;
    uint32_t bits = 0xA5A5A5A5u;
};

// Every call starts from fresh garbage, so no value can be left over from an earlier probe.
Probe probe(std::FILE* file) {
    Probe p;
    p.result = ximg_bmpGetImageSize(file, &p.width, &p.height, &p.bits);
    return p;
}

test::BmpLayout sizedLayout(uint16_t bitCount, int32_t width, int32_t height) {
    test::BmpLayout layout;
    layout.bitCount = bitCount;
    layout.width = width;
    layout.height = height;
    return layout;
}

Bytes sized(uint16_t bitCount, int32_t width, int32_t height) {
    return test::buildBmp(sizedLayout(bitCount, width, height));
}

// Starts from a 24-bit picture of 5 by 3 and lets the case bend a field, so the outcome of a row
// can be traced to that one change.
Bytes withLayout(const std::function<void(test::BmpLayout&)>& change) {
    test::BmpLayout layout = sizedLayout(24, 5, 3);
    change(layout);
    return test::buildBmp(layout);
}

// Takes its bytes by value, so one valid file serves many rows. `length` has to stay within the
// size, as resize would otherwise append zeros.
Bytes cut(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

struct ProbeCase {
    const char* name;
    Bytes file;
    int32_t result;
    int32_t width;  // outputs: all 0 after a failure
    int32_t height;
    uint32_t bits;
};

// googletest finds this by argument-dependent lookup and prints the name instead of dumping the
// whole struct.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

std::vector<ProbeCase> probeCases() {
    // The headers take 14 + 40 = 54 bytes, so a cut at 54 still succeeds and a cut at 53 is a read
    // error. The two signature bytes count differently: a file too short to hold them is not a BMP
    // at all, so one byte gives BMP_E_FORMAT and two give BMP_E_READ.
    const Bytes valid = test::buildBmp(test::pictureLayout(24, 5, test::randomPicture(15, 3, 1)));
    // Numbers are stored low byte first, so a type of 0x424D puts 'M' before 'B' in the file, the
    // reverse of a BMP's "BM".
    return {
        {"topDown640x480", sized(24, 640, -480), 0, 640, -480, 24},
        {"bottomUp640x480", sized(24, 640, 480), 0, 640, 480, 24},
        {"withPixels", valid, 0, 5, 3, 24},
        {"headersOnly", cut(valid, 54), 0, 5, 3, 24},
        {"bits1", sized(1, 9, 2), 0, 9, 2, 1},
        {"bits8", sized(8, 3, 1), 0, 3, 1, 8},
        // Depths no loader takes are still reported.
        {"bits16", sized(16, 7, 4), 0, 7, 4, 16},
        {"bits32", sized(32, 7, -4), 0, 7, -4, 32},
        {"bitsWidenedWithoutSign", sized(0xFFFF, 1, 1), 0, 1, 1, 0xFFFF},
        {"negativeWidth", sized(24, -5, 3), 0, -5, 3, 24},
        {"extremeSizes", sized(8, INT32_MIN, INT32_MIN), 0, INT32_MIN, INT32_MIN, 8},
        {"zeroSize", sized(8, 0, 0), 0, 0, 0, 8},
        // Longer and shorter info headers: the first 40 bytes are what counts.
        {"infoSize108", withLayout([](test::BmpLayout& s) { s.infoSize = 108; }), 0, 5, 3, 24},
        {"infoSize12", withLayout([](test::BmpLayout& s) { s.infoSize = 12; }), 0, 5, 3, 24},
        // Not a BMP.
        {"empty", {}, BMP_E_FORMAT, 0, 0, 0},
        {"oneByte", {'B'}, BMP_E_FORMAT, 0, 0, 0},
        {"swappedSignature", withLayout([](test::BmpLayout& s) { s.type = 0x424D; }), BMP_E_FORMAT, 0, 0, 0},
        {"textFile", Bytes(100, 'x'), BMP_E_FORMAT, 0, 0, 0},
        // Truncated: cut after the signature, inside and at the end of each header.
        {"cutAt2", cut(valid, 2), BMP_E_READ, 0, 0, 0},
        {"cutAt6", cut(valid, 6), BMP_E_READ, 0, 0, 0},
        {"tenBytes", cut(valid, 10), BMP_E_READ, 0, 0, 0},
        {"cutAt13", cut(valid, 13), BMP_E_READ, 0, 0, 0},
        {"cutAt14", cut(valid, 14), BMP_E_READ, 0, 0, 0},
        {"cutAt17", cut(valid, 17), BMP_E_READ, 0, 0, 0},
        {"cutAt30", cut(valid, 30), BMP_E_READ, 0, 0, 0},
        {"cutAt53", cut(valid, 53), BMP_E_READ, 0, 0, 0},
        // A short read outranks the compression field that did arrive.
        {"cutAt53Compression1",
         cut(withLayout([](test::BmpLayout& s) { s.compression = 1; }), 53), BMP_E_READ, 0, 0, 0},
        {"planes2", withLayout([](test::BmpLayout& s) { s.planes = 2; }), BMP_E_FORMAT, 0, 0, 0},
        {"compression1", withLayout([](test::BmpLayout& s) { s.compression = 1; }), BMP_E_COMPRESSION,
         0, 0, 0},
    };
}

class ProbeTable : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTable, ReportsHeaderAndRestoresPosition) {
    const ProbeCase& c = GetParam();
    auto file = test::fileWithBytes(c.file);

    const Probe p = probe(file.get());
    EXPECT_RESULT(p.result, c.result);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.bits, c.bits);
    // Holds for the failing rows too, whether the reader stopped at the signature or ran out of
    // bytes.
    EXPECT_EQ(std::ftell(file.get()), 0L) << "position not restored";
    // The FILE is left as found: a short read's end-of-file mark is gone and
    // the first byte is still the next to read.
    EXPECT_FALSE(std::feof(file.get()));
    // Has to come after the feof check, because on an empty file this very read sets the end mark.
    const int first = std::fgetc(file.get());
    // An empty vector has no element 0, so the empty file is compared with EOF instead.
    EXPECT_EQ(first, c.file.empty() ? EOF : c.file[0]);
}

INSTANTIATE_TEST_SUITE_P(Files, ProbeTable, testing::ValuesIn(probeCases()),
                         [](const testing::TestParamInfo<ProbeCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(Probe, TwiceGivesTheSameAnswer) {
    // One file is whole, the other ends six bytes into the info header. The second probe can agree
    // with the first only if the position was put back after success and after failure alike.
    for (const Bytes& bytes : {sized(24, 640, -480), cut(sized(24, 640, -480), 20)}) {
        auto file = test::fileWithBytes(bytes);
        const Probe first = probe(file.get());
        const Probe second = probe(file.get());
        EXPECT_EQ(second.result, first.result);
        EXPECT_EQ(second.width, first.width);
        EXPECT_EQ(second.height, first.height);
        EXPECT_EQ(second.bits, first.bits);
    }
}

TEST(Probe, ReadsTheBmpThatBeginsAtTheCurrentPosition) {
    Bytes bytes(37, 0xEE);
    const Bytes bmp = sized(8, 97, -61);
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    auto file = test::fileWithBytes(bytes);

    // This failing probe also has to leave the FILE at offset 0, though the fseek that follows
    // does not depend on it.
    EXPECT_RESULT(probe(file.get()).result, BMP_E_FORMAT) << "the junk before it is not a BMP";
    ASSERT_EQ(std::fseek(file.get(), 37, SEEK_SET), 0);
    const Probe p = probe(file.get());
    EXPECT_RESULT(p.result, 0);
    EXPECT_EQ(p.width, 97);
    EXPECT_EQ(p.height, -61);
    EXPECT_EQ(p.bits, 8u);
    // Putting the position back means returning to where the FILE stood, 37, not to its beginning.
    EXPECT_EQ(std::ftell(file.get()), 37L);
}

TEST(Probe, KeepsAnErrorMarkTheCallerHad) {
    test::TempDir dir;
    test::writeFileBytes(dir.file(L"a.bmp"), sized(24, 3, 3));
    test::FilePtr file(std::fopen(dir.file(L"a.bmp").string().c_str(), "rb"));
    ASSERT_TRUE(file);
    const uint8_t byte = 0;
    // The refused write sets the error flag before the probe runs.
    ASSERT_EQ(std::fwrite(&byte, 1, 1, file.get()), 0u) << "a read-only FILE took a write";
    ASSERT_TRUE(std::ferror(file.get()));

    // The old mark must not be taken for a failed read: the probe still has to succeed and deliver
    // the header's values.
    const Probe p = probe(file.get());
    EXPECT_RESULT(p.result, 0);
    EXPECT_EQ(p.width, 3);
    EXPECT_TRUE(std::ferror(file.get())) << "the probe cleared the caller's error mark";
}

// A FILE without a position: the probe must refuse before reading a byte.
TEST(Probe, UnpositionableFileGivesPositionErrorAndIsNotRead) {
    int fds[2] = {-1, -1};
#if defined(_WIN32)
    // Binary mode keeps the Windows run-time from translating line ends, which would change the
    // bytes compared at the end.
    ASSERT_EQ(_pipe(fds, 4096, _O_BINARY), 0);
    test::FilePtr reader(_fdopen(fds[0], "rb"));
#else
    ASSERT_EQ(pipe(fds), 0);
    test::FilePtr reader(fdopen(fds[0], "rb"));
#endif
    ASSERT_TRUE(reader);
    const Bytes bmp = sized(24, 640, 480);
    {
        test::FilePtr writer(
#if defined(_WIN32)
            _fdopen(fds[1], "wb")
#else
            fdopen(fds[1], "wb")
#endif
        );
        ASSERT_TRUE(writer);
        // One thread holds both ends and nothing is read until the writer is done, so the bytes
        // have to fit into the pipe's own buffer. The writer then closes at the end of its block,
        // which flushes the data and lets the reader see an end.
        ASSERT_EQ(std::fwrite(bmp.data(), 1, bmp.size(), writer.get()), bmp.size());
    }
    std::fpos_t position{};
    if (std::fgetpos(reader.get(), &position) == 0)
        GTEST_SKIP() << "this C runtime reports a position for a pipe, so a failing fgetpos "
                        "cannot be provoked with one";

    const Probe p = probe(reader.get());
    EXPECT_RESULT(p.result, BMP_E_POSITION);
    // The outputs are zeroed even though no header was looked at; the garbage must not survive.
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(p.height, 0);
    EXPECT_EQ(p.bits, 0u);
    // Reads the pipe to its end; every byte has to be there, as a pipe cannot be rewound to make
    // up for an early read.
    EXPECT_EQ(test::fileContents(reader.get()), bmp) << "the probe consumed bytes of the pipe";
}

// A FILE that tells its position but cannot set one: the probe's fgetpos
// works, its fsetpos does not.
TEST(Probe, FailedRestoreGivesPositionError) {
    if (!test::failingReaderSupported()) GTEST_SKIP() << "no cookie FILEs here";
    struct Case {
        const char* name;
        Bytes file;
        int32_t width;  // the outputs as the readers left them
        int32_t height;
        uint32_t bits;
    };
    const Case cases[] = {
        // After a successful read the outputs already hold the header's values.
        {"validFile", sized(24, 640, -480), 640, -480, 24},
        // The restore's failure replaces the reader's code.
        {"truncatedFile", cut(sized(24, 640, -480), 30), 0, 0, 0},
        {"notABmp", Bytes(60, 'x'), 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case needs a new FILE, since a probe that could not put the position back leaves
        // the old one somewhere in the middle.
        test::FilePtr file = test::readerThatCannotSeek(c.file);
        ASSERT_TRUE(file);

        const Probe p = probe(file.get());
        // The code is the same in all three cases, so only the outputs tell how the reading went:
        // 640, -480 and 24 for the valid file, zeros for the one cut at 30 bytes and for the text.
        EXPECT_RESULT(p.result, BMP_E_POSITION) << c.name;
        EXPECT_EQ(p.width, c.width) << c.name;
        EXPECT_EQ(p.height, c.height) << c.name;
        EXPECT_EQ(p.bits, c.bits) << c.name;
    }
}

}  // namespace
