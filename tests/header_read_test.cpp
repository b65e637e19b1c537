// SPDX-License-Identifier: MIT
// The stdio readers of the file header and the info header.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "bmp_format.h"
#include "failing_reader.h"
#include "header_read.h"
#include "result_text.h"
#include "test_files.h"
#include "ximg_bmp.h"


namespace {

using test::Bytes;

// A valid 24-bit 3 x 2 file, headers followed by its rows.
Bytes validFile() {
    // The picture's width counts bytes, not pixels: 3 pixels of 3 bytes make the 9 here, as the 6
    // in HeaderChecks stands for 2 pixels.
    test::BmpLayout layout = test::pictureLayout(24, 3, test::randomPicture(9, 2, 7));
    return test::buildBmp(layout);
}

// Records filled with a pattern, so a field the reader forgot shows up.
BmpFileHeader garbageFileHeader() {
    BmpFileHeader header;
    // The pattern is non-zero in every byte, so a field left alone differs from one set to zero,
    // which is what the truncation test expects for bytes that never arrived.
    std::memset(&header, 0xAB, sizeof header);
    return header;
}
BmpInfoHeader garbageInfoHeader() {
    BmpInfoHeader header;
    std::memset(&header, 0xAB, sizeof header);
    return header;
}

// The records a reader should produce from `bytes`: fields decoded from the
// 54 header bytes, those past the end of `bytes` taken as zero.
struct ExpectedRecords {
    BmpFileHeader file{};
    BmpInfoHeader info{};
};
ExpectedRecords decodeZeroPadded(Bytes bytes) {
    // Brings any input to exactly 54 bytes, so the fixed offsets below stay inside the vector. A
    // cut inside a field keeps its low bytes: with 20 bytes, biWidth at 18 has two bytes from the
    // file and two zeros.
    bytes.resize(54, 0);
    ExpectedRecords r;
    // Both lists fill the records by position, so their order must follow the declaration order of
    // the fields. The info header's offsets count from the start of the file, hence 14 for its
    // first field.
    r.file = {test::readU16(bytes, 0), test::readU32(bytes, 2), test::readU16(bytes, 6),
              test::readU16(bytes, 8), test::readU32(bytes, 10)};
    r.info = {test::readU32(bytes, 14),
              static_cast<int32_t>(test::readU32(bytes, 18)),
              static_cast<int32_t>(test::readU32(bytes, 22)),
              test::readU16(bytes, 26),
              test::readU16(bytes, 28),
              test::readU32(bytes, 30),
              test::readU32(bytes, 34),
              test::readU32(bytes, 38),
              test::readU32(bytes, 42),
              test::readU32(bytes, 46),
              test::readU32(bytes, 50)};
    return r;
}

// Compares field by field, since a comparison of raw memory would also take in any padding between
// fields. EXPECT rather than ASSERT lets one run show all the fields that differ.
void expectSameFileHeader(const BmpFileHeader& have, const BmpFileHeader& want,
                          const std::string& context) {
    EXPECT_EQ(have.bfType, want.bfType) << context;
    EXPECT_EQ(have.bfSize, want.bfSize) << context;
    EXPECT_EQ(have.bfReserved1, want.bfReserved1) << context;
    EXPECT_EQ(have.bfReserved2, want.bfReserved2) << context;
    EXPECT_EQ(have.bfOffBits, want.bfOffBits) << context;
}

void expectSameInfoHeader(const BmpInfoHeader& have, const BmpInfoHeader& want,
                          const std::string& context) {
    EXPECT_EQ(have.biSize, want.biSize) << context;
    EXPECT_EQ(have.biWidth, want.biWidth) << context;
    EXPECT_EQ(have.biHeight, want.biHeight) << context;
    EXPECT_EQ(have.biPlanes, want.biPlanes) << context;
    EXPECT_EQ(have.biBitCount, want.biBitCount) << context;
    EXPECT_EQ(have.biCompression, want.biCompression) << context;
    EXPECT_EQ(have.biSizeImage, want.biSizeImage) << context;
    EXPECT_EQ(have.biXPelsPerMeter, want.biXPelsPerMeter) << context;
    EXPECT_EQ(have.biYPelsPerMeter, want.biYPelsPerMeter) << context;
    EXPECT_EQ(have.biClrUsed, want.biClrUsed) << context;
    EXPECT_EQ(have.biClrImportant, want.biClrImportant) << context;
}

// Runs both readers as their callers do: the info header only after the file
// header passed.
struct ReadOutcome {
    int32_t fileResult = 0;
    // Stays 0 when the info header was not read, which looks like success; check infoRead or
    // fileResult before relying on it.
    int32_t infoResult = 0;
    bool infoRead = false;
    long positionAfter = 0;
    BmpFileHeader file = garbageFileHeader();
    BmpInfoHeader info = garbageInfoHeader();
};
ReadOutcome readBoth(std::FILE* file) {
    ReadOutcome out;
    out.fileResult = bmpReadFileHeader(&out.file, file);
    // Errors are negative codes. The info reader has no offset of its own and goes on from where
    // the file reader left the position, so the two calls cannot be swapped.
    if (out.fileResult >= 0) {
        out.infoRead = true;
        out.infoResult = bmpReadInfoHeader(&out.info, file);
    }
    // Taken whether or not a reader failed, so the tests can see how far a refused file was
    // consumed.
    out.positionAfter = std::ftell(file);
    return out;
}

// Every length of a truncated header: which reader fails, with which code,
// where the position stands, and that undelivered bytes read as zero.
TEST(HeaderReaders, TruncatedAtEveryLength) {
    const Bytes whole = validFile();
    // The upper bound is included: at 54 both headers are complete and both readers must succeed,
    // although no pixel row follows.
    for (size_t length = 0; length <= 54; ++length) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        auto file = test::fileWithBytes(cut);
        const ReadOutcome out = readBoth(file.get());
        const std::string context = "file cut to " + std::to_string(length) + " bytes";
        const ExpectedRecords want = decodeZeroPadded(cut);

        // With fewer than 2 bytes the signature cannot match, which is a format error and not a
        // read error. So 1 byte gives BMP_E_FORMAT, 13 bytes give BMP_E_READ, and 14 bytes pass.
        const int32_t wantFile = length < 2 ? BMP_E_FORMAT : length < 14 ? BMP_E_READ : 0;
        ASSERT_EQ(out.fileResult, wantFile) << context;
        ASSERT_EQ(out.infoRead, length >= 14) << context;
        // The reader gives up at the signature here, yet size and offset must already be zero
        // instead of the 0xAB pattern. For a single byte the expected bfType is 0x0042: the low
        // byte arrived, the high one counts as zero.
        if (length < 2) {
            EXPECT_EQ(out.file.bfType, want.file.bfType) << context;
            EXPECT_EQ(out.file.bfSize, 0u) << context;
            EXPECT_EQ(out.file.bfOffBits, 0u) << context;
        } else {
            expectSameFileHeader(out.file, want.file, context);
        }
        if (out.infoRead) {
            EXPECT_EQ(out.infoResult, length < 54 ? BMP_E_READ : 0) << context;
            expectSameInfoHeader(out.info, want.info, context);
        }
        // What was there is consumed up to the cut, even inside a field: a file of 16 bytes ends
        // at 16, two bytes into biSize.
        EXPECT_EQ(out.positionAfter, static_cast<long>(length)) << context;
    }
}

// The values differ from field to field and within most fields, so exchanged fields or a wrong
// byte order cannot cancel out. Signature, planes and compression keep the builder's defaults,
// because the readers would refuse other values.
TEST(HeaderReaders, DecodeEveryFieldLittleEndian) {
    test::BmpLayout layout;
    layout.fileSize = 0x8899AABBu;
    layout.reserved1 = 0x1122;
    layout.reserved2 = 0xF00D;
    layout.offBits = 0x00C0FFEEu;
    layout.width = -123456789;
    // One above the lowest int32, so the top bit must survive as the sign; the check below expects
    // min() + 1.
    layout.height = static_cast<int32_t>(0x80000001u);
    layout.bitCount = 0x8018;
    layout.sizeImage = 0x01020304u;
    layout.xPelsPerMeter = 0xFFFFFFFFu;
    layout.yPelsPerMeter = 0x7FFFFFFFu;
    layout.clrUsed = 0xDEADBEEFu;
    layout.clrImportant = 0x0BADF00Du;
    const Bytes bytes = test::buildBmp(layout);
    auto file = test::fileWithBytes(bytes);

    const ReadOutcome out = readBoth(file.get());
    ASSERT_RESULT(out.fileResult, 0);
    ASSERT_RESULT(out.infoResult, 0);
    const ExpectedRecords want = decodeZeroPadded(bytes);
    expectSameFileHeader(out.file, want.file, "distinct fields");
    expectSameInfoHeader(out.info, want.info, "distinct fields");
    // These literals do not pass through decodeZeroPadded, so a mistake in that helper cannot hide
    // one in the reader's signed fields.
    EXPECT_EQ(out.info.biWidth, -123456789);
    EXPECT_EQ(out.info.biHeight, std::numeric_limits<int32_t>::min() + 1);
    EXPECT_EQ(out.info.biBitCount, 0x8018);
}

// The five values after the name are written into the file, the last three are expected of the
// readers. infoResult is compared only when fileResult is 0.
struct CheckCase {
    const char* name;
    uint16_t type;
    uint32_t infoSize;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    int32_t fileResult;
    int32_t infoResult;
    long positionAfter;
};

// GoogleTest finds this overload by argument type and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class HeaderChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(HeaderChecks, FirstBadFieldGivesItsCodeAndTheReadStopsAfterItsHeader) {
    const CheckCase& c = GetParam();
    // The layout starts out as a valid 24-bit file and the case then overwrites header fields
    // alone, so "bits16" changes the stored bit count while the rows stay as they were.
    test::BmpLayout layout = test::pictureLayout(24, 2, test::randomPicture(6, 2, 3));
    layout.type = c.type;
    layout.infoSize = c.infoSize;
    layout.planes = c.planes;
    layout.bitCount = c.bitCount;
    layout.compression = c.compression;
    auto file = test::fileWithBytes(test::buildBmp(layout));

    const ReadOutcome out = readBoth(file.get());
    EXPECT_EQ(out.fileResult, c.fileResult);
    if (c.fileResult == 0) {
        EXPECT_EQ(out.infoResult, c.infoResult);
    }
    EXPECT_EQ(out.infoRead, c.fileResult == 0);
    // A bad plane count or compression still leaves the position at 54: the info header is
    // consumed whole before its fields are judged. A bad signature stops at 2.
    EXPECT_EQ(out.positionAfter, c.positionAfter);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fields, HeaderChecks,
    testing::Values(
        CheckCase{"valid", 0x4D42, 40, 1, 24, 0, 0, 0, 54},
        // The signature: checked at once, nothing read after it.
        CheckCase{"swappedSignature", 0x424D, 40, 1, 24, 0, BMP_E_FORMAT, 0, 2},
        CheckCase{"zeroSignature", 0, 40, 1, 24, 0, BMP_E_FORMAT, 0, 2},
        CheckCase{"planes0", 0x4D42, 40, 0, 24, 0, 0, BMP_E_FORMAT, 54},
        CheckCase{"planes2", 0x4D42, 40, 2, 24, 0, 0, BMP_E_FORMAT, 54},
        CheckCase{"compression1", 0x4D42, 40, 1, 24, 1, 0, BMP_E_COMPRESSION, 54},
        CheckCase{"compressionHighBit", 0x4D42, 40, 1, 24, 0x80000000u, 0, BMP_E_COMPRESSION, 54},
        // biSize is not looked at: exactly 40 bytes are read, nothing skipped.
        CheckCase{"infoSize108", 0x4D42, 108, 1, 24, 0, 0, 0, 54},
        CheckCase{"infoSize12", 0x4D42, 12, 1, 24, 0, 0, 0, 54},
        CheckCase{"infoSize0", 0x4D42, 0, 1, 24, 0, 0, 0, 54},
        // The bit count is the loaders' business.
        CheckCase{"bits16", 0x4D42, 40, 1, 16, 0, 0, 0, 54},
        CheckCase{"bits0", 0x4D42, 40, 1, 0, 0, 0, 0, 54}),
    [](const testing::TestParamInfo<CheckCase>& param) { return std::string(param.param.name); });

TEST(HeaderReaders, StartAtTheCurrentPositionAndNeverSeek) {
    Bytes bytes = {'j', 'u', 'n', 'k', '!'};
    const Bytes bmp = validFile();
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    auto file = test::fileWithBytes(bytes);
    // Moves past the 5 junk bytes; a reader that sought to an absolute offset would land on them
    // or miss the expected positions 19 and 59.
    ASSERT_EQ(std::fseek(file.get(), 5, SEEK_SET), 0);

    BmpFileHeader fileHeader = garbageFileHeader();
    ASSERT_RESULT(bmpReadFileHeader(&fileHeader, file.get()), 0);
    EXPECT_EQ(std::ftell(file.get()), 5 + 14);
    // The stored offset is returned as written, 54, with nothing added for the 5 bytes in front.
    EXPECT_EQ(fileHeader.bfOffBits, 54u);
    BmpInfoHeader infoHeader = garbageInfoHeader();
    ASSERT_RESULT(bmpReadInfoHeader(&infoHeader, file.get()), 0);
    EXPECT_EQ(std::ftell(file.get()), 5 + 54);
    EXPECT_EQ(infoHeader.biWidth, 3);
    EXPECT_EQ(infoHeader.biHeight, 2);
}


// Offset counts from the start of the field's own header, so biWidth is at 4 here but at 18 in
// decodeZeroPadded.
struct Field {
    size_t offset;
    size_t width;
};
const std::vector<Field> kFileFields = {{0, 2}, {2, 4}, {6, 2}, {8, 2}, {10, 4}};
const std::vector<Field> kInfoFields = {{0, 4},  {4, 4},  {8, 4},  {12, 2}, {14, 2}, {16, 4},
                                        {20, 4}, {24, 4}, {28, 4}, {32, 4}, {36, 4}};

// Failing the first byte of a field ends that field's read; every later
// field is still read in full, so the header's bytes less the rest of the
// failed field are asked for, plus the failed request.
size_t requestsAfterFailingField(const Field& field, size_t headerBytes) {
    // Holds for a device asked for one byte per request. A 4-byte field in the 40-byte header
    // gives 37: 36 bytes of the other fields and the failed request. A 2-byte field gives 39.
    return headerBytes + 1 - field.width;
}

TEST(HeaderReaders, InfoHeaderReadsOnAfterAFailedField) {
    if (!test::failingReaderSupported()) GTEST_SKIP() << "no cookie FILEs here";
    for (const Field& field : kInfoFields) {
        // Declared before the file that is given its address, so it is destroyed after that file.
        test::ReadRequests device;
        auto file = test::readerFailingRequest(validFile(), &device);
        ASSERT_TRUE(file);
        BmpFileHeader fileHeader = garbageFileHeader();
        ASSERT_RESULT(bmpReadFileHeader(&fileHeader, file.get()), 0);
        // Restarts the count once the file header is through, so that request numbers match
        // offsets in the info header. Arming the failure earlier would hit the file header
        // instead.
        device.requests = 0;
        // Requests count from 1: the field at offset 12 begins with request 13.
        device.failRequest = field.offset + 1;

        BmpInfoHeader infoHeader = garbageInfoHeader();
        const std::string context = "read of the field at " + std::to_string(field.offset) + " fails";
        EXPECT_RESULT(bmpReadInfoHeader(&infoHeader, file.get()), BMP_E_READ) << context;
        EXPECT_EQ(device.requests, requestsAfterFailingField(field, 40)) << context;
    }
}

TEST(HeaderReaders, FileHeaderReadsOnAfterAFailedFieldButStopsAtTheSignature) {
    if (!test::failingReaderSupported()) GTEST_SKIP() << "no cookie FILEs here";
    for (const Field& field : kFileFields) {
        test::ReadRequests device;
        // Set before anything is read, since here the file header itself is under test and its
        // first byte is request 1.
        device.failRequest = field.offset + 1;
        auto file = test::readerFailingRequest(validFile(), &device);
        ASSERT_TRUE(file);

        BmpFileHeader fileHeader = garbageFileHeader();
        const int32_t result = bmpReadFileHeader(&fileHeader, file.get());
        const std::string context = "read of the field at " + std::to_string(field.offset) + " fails";
        if (field.offset == 0) {
            // A signature that did not arrive does not match; nothing more is read.
            EXPECT_RESULT(result, BMP_E_FORMAT) << context;
            // One request in all: the signature's second byte is not asked for either.
            EXPECT_EQ(device.requests, 1u) << context;
        } else {
            EXPECT_RESULT(result, BMP_E_READ) << context;
            EXPECT_EQ(device.requests, requestsAfterFailingField(field, 14)) << context;
        }
    }
}

}  // namespace
