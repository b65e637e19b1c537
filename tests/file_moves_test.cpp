// SPDX-License-Identifier: MIT
// How the two FILE loaders move over a file and where they leave it: a small
// file is read once, in the reads stdio needs, with no seek a disk file would
// make; a gap before the rows small enough to be read over ends where a seek
// would; a pipe, which has no position, gives BMP_E_POSITION once the headers
// are read, as a seek there fails. After a load the FILE stands where the
// file's layout says, from disk files, FILEs without a descriptor and block
// devices alike, with the caller's error mark kept and an end mark only where
// a read of the load's own found the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__linux__)
#  include <unistd.h>

#  include <cstdlib>
#endif

#include "bmp_builder.h"
#include "failing_reader.h"
#include "test_files.h"
#include "ximg.h"
#include "ximg_bmp.h"
#include "ximg_bmp_results.h"

namespace {

using test::Bytes;
using test::Picture;

// One FILE loader: its result and what its image holds, plane by plane; the
// bound form loads into an image that has width x height storage already.
struct Loader {
    const char* name;
    int32_t (*load)(std::FILE* file, std::vector<Bytes>* pixels);
    int32_t (*loadBound)(std::FILE* file, int32_t width, int32_t height, std::vector<Bytes>* pixels);
};

int32_t loadGreyInto(test::Image8& image, std::FILE* file, std::vector<Bytes>* pixels) {
    const int32_t result = ximg_bmpLoad8(file, &image.image);
    *pixels = {image.pixels()};
    return result;
}

int32_t loadGrey(std::FILE* file, std::vector<Bytes>* pixels) {
    test::Image8 image;
    return loadGreyInto(image, file, pixels);
}

int32_t loadGreyBound(std::FILE* file, int32_t width, int32_t height, std::vector<Bytes>* pixels) {
    test::Image8 image(width, height);
    return loadGreyInto(image, file, pixels);
}

int32_t loadPlanesInto(test::Image3Plane8& image, std::FILE* file, std::vector<Bytes>* pixels) {
    const int32_t result = ximg_bmpLoad3Plane8(file, &image.image);
    pixels->clear();
    for (int plane = 0; plane < 3; ++plane) pixels->push_back(image.pixels(plane));
    return result;
}

int32_t loadPlanes(std::FILE* file, std::vector<Bytes>* pixels) {
    test::Image3Plane8 image;
    return loadPlanesInto(image, file, pixels);
}

int32_t loadPlanesBound(std::FILE* file, int32_t width, int32_t height, std::vector<Bytes>* pixels) {
    test::Image3Plane8 image(width, height);
    return loadPlanesInto(image, file, pixels);
}

constexpr Loader kLoaders[] = {{"grey", loadGrey, loadGreyBound},
                               {"three-plane", loadPlanes, loadPlanesBound}};

constexpr size_t kHeadersBytes = 14 + 40;  // file and info header

// What a loader's image holds for a picture of 24-bit pixels or of indices
// into a grey ramp palette (entry i is i, i, i).
std::vector<Bytes> expectedPixels(const Loader& loader, uint16_t bits, const Picture& picture) {
    const bool grey = std::string(loader.name) == "grey";
    std::vector<Bytes> planes(grey ? 1 : 3);
    for (const Bytes& row : picture) {
        const size_t pixels = bits == 24 ? row.size() / 3 : row.size();
        for (size_t x = 0; x < pixels; ++x) {
            if (bits != 24) {
                for (Bytes& plane : planes) plane.push_back(row[x]);
                continue;
            }
            const uint8_t blue = row[3 * x], green = row[3 * x + 1], red = row[3 * x + 2];
            if (grey) {
                planes[0].push_back(static_cast<uint8_t>((blue + green + red) / 3));
            } else {
                planes[0].push_back(red);
                planes[1].push_back(green);
                planes[2].push_back(blue);
            }
        }
    }
    return planes;
}

test::BmpLayout layoutOf(uint16_t bits, int32_t width, const Picture& picture) {
    test::BmpLayout layout = test::pictureLayout(bits, width, picture);
    if (bits == 8) layout.palette = test::greyPalette(256);
    return layout;
}

// What follows the rows of a small file: the loaders peek at it.
struct Tail {
    const char* name;
    Bytes bytes;
    size_t advance;  // where the FILE stands after the rows
};

std::vector<Tail> tails(uint16_t bits) {
    return {{"trailer", test::imageTrailer(bits, 0, 0), 20},
            {"nothing", {}, 0},
            {"3 stray bytes", {1, 2, 3}, 0},
            {"stray bytes that start as a tag does", {0xF2, 0, 0, 0, 9}, 0}};
}

// A file that fits one stdio buffer, through a counting FILE: the reads its
// bytes need, and of seeks only the one question whether the FILE has a
// position (it has no descriptor to answer from its kind), and for the grey
// loader after stray bytes the move back over the 4 it read for a tag; the
// three-plane loader puts back the one byte that starts no tag. Neither
// finding the rows nor the trailer probe throws away what stdio has read.
TEST(FileMoves, ASmallFileCostsTheReadsItsBytesNeedAndOneQuestion) {
    if (!test::failingReaderSupported()) GTEST_SKIP() << "no cookie FILEs here";
    const Picture picture = test::randomPicture(48, 16, 71);
    struct {
        const char* name;
        Bytes tail;
        size_t greySeeks;
        size_t planeSeeks;
        size_t advance;  // where the FILE stands after the rows
    } const cases[] = {
        {"trailer", test::imageTrailer(24, 0, 0), 1, 1, 20},
        {"nothing", {}, 1, 1, 0},
        {"3 stray bytes", {1, 2, 3}, 2, 1, 0},
        {"6 stray bytes", {1, 2, 3, 4, 5, 6}, 2, 1, 0},
    };
    for (const Loader& loader : kLoaders) {
        const bool grey = std::string(loader.name) == "grey";
        for (const auto& c : cases) {
            const std::string name = std::string(loader.name) + ", " + c.name;
            test::BmpLayout layout = test::pictureLayout(24, 16, picture);
            layout.tail = c.tail;
            const Bytes bytes = test::buildBmp(layout);
            ASSERT_LT(bytes.size(), 4096u);
            test::DeviceCalls calls;
            test::FilePtr file = test::readerFailingFrom(bytes, bytes.size() + 1, &calls);
            std::vector<Bytes> pixels;
            EXPECT_GE(loader.load(file.get(), &pixels), 0) << name;
            EXPECT_EQ(pixels, expectedPixels(loader, 24, picture)) << name;
            EXPECT_EQ(calls.seeks, grey ? c.greySeeks : c.planeSeeks) << name << ": seeks";
            EXPECT_LE(calls.reads, 2u) << name << ": reads";
            EXPECT_EQ(std::ftell(file.get()), static_cast<long>(bytes.size() - c.tail.size() + c.advance))
                << name;
        }
    }
}

// 64 x 64 files from a FILE opened for the load, as a caller opens one: every
// byte of the file is read from it once, in no more reads than a plain pass
// over it makes, so nothing is read again after a seek.
TEST(FileMoves, A64By64FileIsReadOnceFromAFileJustOpened) {
    if (!test::ThreadReadMeter().start()) GTEST_SKIP() << "no per-thread read accounting here";
    for (const Loader& loader : kLoaders) {
        for (const uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
            const Picture picture = test::randomPicture(bits == 24 ? 3 * 64 : 64, 64, 73);
            for (const Tail& tail : tails(bits)) {
                test::BmpLayout layout = layoutOf(bits, 64, picture);
                layout.tail = tail.bytes;
                const Bytes bytes = test::buildBmp(layout);
                test::TempDir dir;
                test::writeFileBytes(dir.file(L"in.bmp"), bytes);
                const test::ThreadReads plain = test::plainPassReads(dir.file(L"in.bmp"), bytes.size());
                std::FILE* file = std::fopen(dir.file(L"in.bmp").string().c_str(), "rb");
                ASSERT_NE(file, nullptr);
                std::vector<Bytes> pixels;
                test::ThreadReadMeter meter;
                meter.start();
                const int32_t result = loader.load(file, &pixels);
                const test::ThreadReads reads = meter.stop();
                const long position = std::ftell(file);
                std::fclose(file);
                const std::string name =
                    std::string(loader.name) + ", " + std::to_string(bits) + "-bit, " + tail.name;
                EXPECT_GE(result, 0) << name;
                EXPECT_EQ(pixels, expectedPixels(loader, bits, picture)) << name;
                EXPECT_EQ(reads.bytes, static_cast<int64_t>(bytes.size()))
                    << name << ": bytes read, the file has " << bytes.size();
                EXPECT_LE(reads.calls, plain.calls) << name << ": reads, a plain pass makes " << plain.calls;
                EXPECT_EQ(position, static_cast<long>(bytes.size() - tail.bytes.size() + tail.advance))
                    << name;
            }
        }
    }
}

// The bytes after a BMP in a disk file stay the caller's: after a load the FILE
// stands where the rows end (past a trailer), its end mark clear, and its next
// read gives what follows, whatever the load read ahead: for a BMP that a read
// ahead holds whole and one larger than any read ahead, wherever it begins in
// the file and whatever follows it, a second BMP too. A load refused after the
// headers leaves the FILE just past them.
TEST(FileMoves, WhatFollowsTheBmpIsLeftForTheCaller) {
    struct Size {
        int32_t width;
        int32_t height;
    };
    const Bytes other = test::randomPicture(200 * 1024, 1, 89)[0];
    for (const Size size : {Size{64, 4}, Size{256, 200}}) {
        const Picture picture = test::randomPicture(3 * size.width, size.height, 97);
        const Bytes bmp = test::buildBmp(test::pictureLayout(24, size.width, picture));
        test::BmpLayout refusedLayout = test::pictureLayout(24, size.width, picture);
        refusedLayout.compression = 1;
        const Bytes refused = test::buildBmp(refusedLayout);
        const Bytes trailer = test::imageTrailer(24, 0, 0);
        struct {
            const char* name;
            const Bytes& first;
            Bytes after;
            size_t advance;  // where the FILE stands after the first BMP's rows
            int32_t result;  // 0 for any success
        } const cases[] = {
            {"nothing", bmp, {}, 0, 0},
            {"a trailer", bmp, trailer, 20, 0},
            // Passed over as a move of 20 bytes from its start goes, past the end.
            {"a trailer cut to 10 bytes", bmp, Bytes(trailer.begin(), trailer.begin() + 10), 20, 0},
            {"3 stray bytes", bmp, {1, 2, 3}, 0, 0},
            {"the tag's first byte, then other bytes", bmp, {trailer[0], 1, 2, 3, 4}, 0, 0},
            {"200 KiB of other bytes", bmp, other, 0, 0},
            {"a second BMP", bmp, bmp, 0, 0},
            {"refused after the headers", refused, other, 0, BMP_E_COMPRESSION},
        };
        for (const Loader& loader : kLoaders) {
            for (const size_t prefix : {size_t{0}, size_t{100}}) {
                for (const auto& c : cases) {
                    const std::string name = std::string(loader.name) + ", " +
                                             std::to_string(size.width) + " x " +
                                             std::to_string(size.height) + ", prefix " +
                                             std::to_string(prefix) + ", " + c.name;
                    Bytes bytes(prefix, 0x5A);
                    bytes.insert(bytes.end(), c.first.begin(), c.first.end());
                    bytes.insert(bytes.end(), c.after.begin(), c.after.end());
                    test::FilePtr file = test::fileWithBytes(bytes);
                    ASSERT_EQ(std::fseek(file.get(), static_cast<long>(prefix), SEEK_SET), 0);
                    std::vector<Bytes> pixels;
                    const int32_t result = loader.load(file.get(), &pixels);
                    EXPECT_EQ(result < 0 ? result : 0, c.result) << name;
                    const size_t end = c.result < 0 ? kHeadersBytes : c.first.size() + c.advance;
                    EXPECT_EQ(std::ftell(file.get()), static_cast<long>(prefix + end)) << name;
                    EXPECT_EQ(std::feof(file.get()), 0) << name << ": end mark";
                    if (c.result < 0) continue;
                    EXPECT_EQ(pixels, expectedPixels(loader, 24, picture)) << name;
                    if (c.after == bmp) {
                        EXPECT_GE(loader.load(file.get(), &pixels), 0) << name << ": second";
                        EXPECT_EQ(pixels, expectedPixels(loader, 24, picture)) << name << ": second";
                        EXPECT_EQ(std::ftell(file.get()), static_cast<long>(bytes.size())) << name;
                        continue;
                    }
                    Bytes rest(c.after.size() + 1);
                    rest.resize(std::fread(rest.data(), 1, rest.size(), file.get()));
                    const size_t passed = std::min(c.advance, c.after.size());
                    EXPECT_EQ(rest, Bytes(c.after.begin() + static_cast<long>(passed), c.after.end()))
                        << name << ": the bytes that follow";
                }
            }
        }
    }
}

// The rows a gap after the headers away: a gap small enough to be read over
// ends where a seek would, also when the file ends inside it, and a pipe
// refuses the move, whatever its size.
TEST(FileMoves, AGapBeforeTheRowsEndsWhereASeekWould) {
    const Picture picture = test::randomPicture(3 * 5, 3, 79);
    for (const size_t gap : {size_t{1}, size_t{100}, size_t{4095}, size_t{4096}, size_t{4097},
                             size_t{20000}}) {
        test::BmpLayout layout = test::pictureLayout(24, 5, picture);
        layout.gap.assign(gap, 0xEE);
        const Bytes whole = test::buildBmp(layout);
        const Bytes cut(whole.begin(), whole.begin() + 54 + static_cast<long>(gap / 2));
        struct {
            const char* name;
            const Bytes& bytes;
            int32_t result;  // 0 for any success
            long position;
        } const cases[] = {
            {"whole", whole, 0, static_cast<long>(whole.size())},
            {"ends inside the gap", cut, BMP_E_READ, static_cast<long>(54 + gap)},
        };
        for (const Loader& loader : kLoaders) {
            const std::string name = std::string(loader.name) + ", gap " + std::to_string(gap);
            for (const auto& c : cases) {
                test::FilePtr file = test::fileWithBytes(c.bytes);
                std::vector<Bytes> pixels;
                const int32_t result = loader.load(file.get(), &pixels);
                EXPECT_EQ(result < 0 ? result : 0, c.result) << name << ", " << c.name;
                EXPECT_EQ(std::ftell(file.get()), c.position) << name << ", " << c.name;
                if (c.result == 0) {
                    EXPECT_EQ(pixels, expectedPixels(loader, 24, picture)) << name;
                }
            }
            test::FilePtr pipe = test::pipeWithBytes(Bytes(whole.begin(), whole.begin() + 54));
            ASSERT_NE(pipe, nullptr);
            std::vector<Bytes> pixels;
            EXPECT_EQ(loader.load(pipe.get(), &pixels), BMP_E_POSITION) << name << ", pipe";
        }
    }
}

// A pipe has no position: the rows cannot be found, even with no byte between
// them and the headers; faults of the headers keep their own codes.
TEST(FileMoves, APipeGivesAPositionErrorAfterItsHeaders) {
    const Bytes valid = test::buildBmp(layoutOf(8, 2, test::randomPicture(2, 2, 83)));
    struct {
        const char* name;
        Bytes bytes;
        int32_t result;
    } const cases[] = {
        {"valid", valid, BMP_E_POSITION},
        {"headers cut short", Bytes(valid.begin(), valid.begin() + 30), BMP_E_READ},
        {"palette cut short", Bytes(valid.begin(), valid.begin() + 54 + 400), BMP_E_READ},
        {"not a BMP", Bytes{'X', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, BMP_E_FORMAT},
    };
    for (const Loader& loader : kLoaders) {
        for (const auto& c : cases) {
            test::FilePtr pipe = test::pipeWithBytes(c.bytes);
            ASSERT_NE(pipe, nullptr);
            std::vector<Bytes> pixels;
            EXPECT_EQ(loader.load(pipe.get(), &pixels), c.result) << loader.name << ", " << c.name;
        }
    }
}

// The kinds of FILE callers hand in, read-only so that a write sets the error
// mark: a disk file, one over memory (fmemopen, as the program reads standard
// input), a cookie FILE (no descriptor, seekable past its end) and a pipe.
enum class FileKind { disk, memory, cookie, pipe };

struct KindName {
    FileKind kind;
    const char* name;
};

constexpr KindName kFileKinds[] = {{FileKind::disk, "disk file"},
                                   {FileKind::memory, "fmemopen FILE"},
                                   {FileKind::cookie, "cookie FILE"},
                                   {FileKind::pipe, "pipe"}};

// A FILE of one kind over `bytes`, standing at `start`; get() is null where
// the kind is not available here (or a pipe would not hold the bytes).
class OpenedFile {
public:
    OpenedFile(FileKind kind, const Bytes& bytes, size_t start = 0) : bytes_(bytes) {
        switch (kind) {
            case FileKind::disk:
                test::writeFileBytes(dir_.file(L"in.bmp"), bytes_);
                file_.reset(std::fopen(dir_.file(L"in.bmp").string().c_str(), "rb"));
                break;
            case FileKind::memory:
#if !defined(_WIN32)
                file_.reset(fmemopen(bytes_.data(), bytes_.size(), "rb"));
#endif
                break;
            case FileKind::cookie:
                file_ = test::readerFailingFrom(bytes_, bytes_.size() + 1);
                break;
            case FileKind::pipe:
                if (start == 0 && bytes_.size() <= 4096) file_ = test::pipeWithBytes(bytes_);
                break;
        }
        if (file_ && start != 0 && std::fseek(file_.get(), static_cast<long>(start), SEEK_SET) != 0)
            file_.reset();
    }
    std::FILE* get() const { return file_.get(); }

private:
    Bytes bytes_;  // under an fmemopen FILE
    test::TempDir dir_;
    test::FilePtr file_;
};

// An error mark the caller's FILE had before the load is still there after
// it, whatever follows the rows, whatever the FILE stands on and whether the
// rows were read ahead or not: the loaders clear only the marks their own
// reads set, an end mark found after the rows too. A pipe fails once the
// headers are read, its mark kept too.
TEST(FileMoves, AnErrorMarkTheCallerHadIsKept) {
    const Bytes trailer = test::imageTrailer(24, 0, 0);
    struct {
        const char* name;
        Bytes bytes;
        size_t advance;  // where the FILE stands after the rows
    } const tailCases[] = {
        {"nothing", {}, 0},
        {"3 stray bytes", {1, 2, 3}, 0},
        {"the tag's first byte and 2 more", {trailer[0], 1, 2}, 0},
        {"a trailer cut to 10 bytes", Bytes(trailer.begin(), trailer.begin() + 10), 20},
        {"a trailer", trailer, 20},
    };
    for (const int32_t width : {5, 256}) {  // read ahead whole, larger than any read-ahead
        const Picture picture = test::randomPicture(3 * width, 200, 101);
        for (const auto& tail : tailCases) {
            test::BmpLayout layout = test::pictureLayout(24, width, picture);
            layout.tail = tail.bytes;
            const Bytes bytes = test::buildBmp(layout);
            for (const KindName& kind : kFileKinds) {
                for (const Loader& loader : kLoaders) {
                    const std::string name = std::string(loader.name) + ", " + kind.name + ", width " +
                                             std::to_string(width) + ", " + tail.name;
                    OpenedFile file(kind.kind, bytes);
                    if (file.get() == nullptr) continue;
                    const uint8_t byte = 0;
                    ASSERT_EQ(std::fwrite(&byte, 1, 1, file.get()), 0u) << name;
                    ASSERT_NE(std::ferror(file.get()), 0) << name;
                    std::vector<Bytes> pixels;
                    const int32_t result = loader.load(file.get(), &pixels);
                    EXPECT_NE(std::ferror(file.get()), 0) << name << ": the caller's error mark was cleared";
                    if (kind.kind == FileKind::pipe) {
                        EXPECT_EQ(result, BMP_E_POSITION) << name << ": have " << ximg_bmpResultName(result);
                        continue;
                    }
                    // An fmemopen FILE cannot stand past its end: the move over a
                    // cut trailer fails there.
                    if (kind.kind == FileKind::memory && tail.advance > tail.bytes.size()) {
                        EXPECT_EQ(result, BMP_E_POSITION) << name << ": have " << ximg_bmpResultName(result);
                        continue;
                    }
                    EXPECT_GE(result, 0) << name << ": have " << ximg_bmpResultName(result);
                    EXPECT_EQ(pixels, expectedPixels(loader, 24, picture)) << name;
                    EXPECT_EQ(std::ftell(file.get()),
                              static_cast<long>(bytes.size() - tail.bytes.size() + tail.advance))
                        << name;
                    EXPECT_EQ(std::feof(file.get()), 0) << name << ": the probe's end mark was kept";
                }
            }
        }
    }
}

// What one loader gives for a file: its result (0 for any success), where
// the FILE stands after it (-1: not looked at) and its end mark.
struct Outcome {
    int32_t result;
    long position;
    int endMark;
};

testing::AssertionResult outcomeIs(const Outcome& want, int32_t result, std::FILE* file) {
    const Outcome have{result < 0 ? result : 0, std::ftell(file), std::feof(file) != 0 ? 1 : 0};
    if (have.result == want.result && (want.position < 0 || have.position == want.position) &&
        have.endMark == want.endMark)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "have " << ximg_bmpResultName(have.result) << ", position " << have.position
           << ", end mark " << have.endMark << "; want " << ximg_bmpResultName(want.result)
           << ", position " << want.position << ", end mark " << want.endMark;
}

// A disk file cut short fails with BMP_E_READ and leaves the FILE where the
// load's last read or move left it, its end mark set when one of the load's
// own reads found the end and clear when only a look ahead did: the
// read-ahead (used up inside the palette, from a BMP 100 bytes into the
// file), or the check that the rows a header promises are there before a
// block that large is given. Where a window narrower than the rows leaves a
// gap after each row, the three-plane loader moves over the gap the file
// ends in by reading what is there and moving on by the rest.
TEST(FileMoves, AFileCutShortKeepsTheEndMarkOnlyOfTheLoadsOwnReads) {
    test::BmpLayout paletted = layoutOf(8, 4, test::randomPicture(4, 4, 107));
    const Bytes palette = test::buildBmp(paletted);
    // 1000-byte rows, of which a 4-pixel window reads 12; the file ends 70
    // bytes into the gap after row 152.
    const Bytes gapped = test::buildBmp(test::pictureLayout(24, 333, test::randomPicture(999, 200, 109)));
    // 6,000,000 bytes of rows promised, 10 rows there.
    const Bytes promised = test::buildBmp(test::pictureLayout(24, 2000, test::randomPicture(6000, 1000, 113)));
    struct {
        const char* name;
        Bytes bytes;
        int32_t storageWidth;  // 0: a new image
        int32_t storageHeight;
        Outcome grey;
        Outcome planes;
    } const cases[] = {
        {"8-bit, cut inside its palette", Bytes(palette.begin(), palette.begin() + 54 + 500), 0, 0,
         {BMP_E_READ, 554, 1}, {BMP_E_READ, 554, 1}},
        {"24-bit 333 x 200 into 4 x 200 storage, cut inside a row gap",
         Bytes(gapped.begin(), gapped.begin() + 152136), 4, 200,
         {BMP_E_READ, 152136, 1}, {BMP_E_READ, 153054, 1}},
        // Where the grey loader's look ahead leaves the FILE is not pinned.
        {"24-bit 2000 x 1000, cut after 10 rows", Bytes(promised.begin(), promised.begin() + 54 + 60000), 0, 0,
         {BMP_E_READ, -1, 0}, {BMP_E_READ, 60054, 1}},
    };
    for (const size_t prefix : {size_t{0}, size_t{100}}) {
        for (const auto& c : cases) {
            Bytes bytes(prefix, 0x5A);
            bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
            for (const Loader& loader : kLoaders) {
                const bool grey = std::string(loader.name) == "grey";
                Outcome want = grey ? c.grey : c.planes;
                if (want.position >= 0) want.position += static_cast<long>(prefix);
                OpenedFile file(FileKind::disk, bytes, prefix);
                ASSERT_NE(file.get(), nullptr);
                std::vector<Bytes> pixels;
                const int32_t result = c.storageWidth == 0
                                           ? loader.load(file.get(), &pixels)
                                           : loader.loadBound(file.get(), c.storageWidth, c.storageHeight, &pixels);
                EXPECT_TRUE(outcomeIs(want, result, file.get()))
                    << loader.name << ", prefix " << prefix << ", " << c.name;
            }
        }
    }
}

// Rows that end near the end of what the three-plane loader reads ahead, or
// one row far longer than it, load from every FILE that has a position, and
// the FILE is left after the rows (past a trailer that follows), its end
// mark clear. Neither loader is the other's reference here: both are held
// to the positions the file's layout gives.
TEST(FileMoves, RowsAroundAndPastTheReadAheadEndWhereTheyEnd) {
    // 1 x 30706: 122824 bytes of rows end at 122878, 2 bytes before the 120 KiB read ahead.
    const Picture tall = test::randomPicture(3, 30706, 127);
    // 400000 x 1: one 1,200,000-byte row, past the size below which a block is given unchecked.
    const Picture wide = test::randomPicture(3 * 400000, 1, 131);
    struct {
        const char* name;
        const Picture& picture;
        int32_t width;
        Bytes tail;
        long position;
    } const cases[] = {
        {"1 x 30706, then a trailer", tall, 1, test::imageTrailer(24, 0, 0), 122898},
        {"1 x 30706, then 3 stray bytes", tall, 1, {1, 2, 3}, 122878},
        {"one 1,200,000-byte row, nothing after", wide, 400000, {}, 1200054},
        {"one 1,200,000-byte row, then a trailer", wide, 400000, test::imageTrailer(24, 0, 0), 1200074},
    };
    for (const auto& c : cases) {
        test::BmpLayout layout = test::pictureLayout(24, c.width, c.picture);
        layout.tail = c.tail;
        const Bytes bytes = test::buildBmp(layout);
        for (const KindName& kind : kFileKinds) {
            if (kind.kind == FileKind::pipe) continue;
            for (const Loader& loader : kLoaders) {
                const std::string name = std::string(loader.name) + ", " + kind.name + ", " + c.name;
                OpenedFile file(kind.kind, bytes);
                if (file.get() == nullptr) continue;
                std::vector<Bytes> pixels;
                const int32_t result = loader.load(file.get(), &pixels);
                EXPECT_TRUE(outcomeIs(Outcome{0, c.position, 0}, result, file.get())) << name;
                EXPECT_TRUE(pixels == expectedPixels(loader, 24, c.picture)) << name << ": pixels";
            }
        }
    }
}

// A bfOffBits that points back into the palette: the rows are read from
// there, through a move back from where the palette left the FILE, from
// every kind of FILE that can move. The last two palette entries of a grey
// ramp are the rows of a 2 x 2 file: bytes 254, 254 for the bottom row,
// 255, 255 for the top.
TEST(FileMoves, RowsThatStartInsideThePaletteAreReadFromThere) {
    test::BmpLayout layout = layoutOf(8, 2, test::Picture{{1, 1}, {1, 1}});
    layout.offBits = 54 + 1024 - 8;
    const Bytes bytes = test::buildBmp(layout);
    ASSERT_EQ(bytes.size(), size_t{54 + 1024 + 8});
    for (const KindName& kind : kFileKinds) {
        if (kind.kind == FileKind::pipe) continue;
        for (const Loader& loader : kLoaders) {
            const std::string name = std::string(loader.name) + ", " + kind.name;
            OpenedFile file(kind.kind, bytes);
            if (file.get() == nullptr) continue;
            std::vector<Bytes> pixels;
            const int32_t result = loader.load(file.get(), &pixels);
            EXPECT_TRUE(outcomeIs(Outcome{0, 54 + 1024, 0}, result, file.get())) << name;
            EXPECT_EQ(pixels, expectedPixels(loader, 8, test::Picture{{255, 255}, {254, 254}})) << name;
        }
    }
}

// A file of only its headers into storage 0 wide and 10 high. The
// three-plane loader reads no byte of a row and moves over each: where the
// FILE may stand past its end that succeeds, and an fmemopen FILE, which
// cannot, refuses the move. The grey loader reads its block of whole stored
// rows and finds none.
TEST(FileMoves, HeadersOnlyIntoStorageOfNoWidth) {
    test::BmpLayout layout;
    layout.width = 5;
    layout.height = 3;
    const Bytes bytes = test::buildBmp(layout);
    ASSERT_EQ(bytes.size(), kHeadersBytes);
    struct {
        FileKind kind;
        Outcome grey;
        Outcome planes;
    } const cases[] = {
        {FileKind::disk, {BMP_E_READ, 54, 1}, {0, 54 + 48, 0}},
        {FileKind::memory, {BMP_E_READ, 54, 1}, {BMP_E_POSITION, 54, 0}},
        {FileKind::cookie, {BMP_E_READ, 54, 1}, {0, 54 + 48, 0}},
    };
    for (const auto& c : cases) {
        for (const Loader& loader : kLoaders) {
            const bool grey = std::string(loader.name) == "grey";
            OpenedFile file(c.kind, bytes);
            if (file.get() == nullptr) continue;
            std::vector<Bytes> pixels;
            const int32_t result = loader.loadBound(file.get(), 0, 10, &pixels);
            EXPECT_TRUE(outcomeIs(grey ? c.grey : c.planes, result, file.get()))
                << loader.name << ", " << kFileKinds[static_cast<int>(c.kind)].name;
        }
    }
}

#if defined(__linux__)
// A read-only loop block device over `file`, detached when it goes out of
// scope; device() is empty, and why() says why, when none could be set up.
class LoopDevice {
public:
    explicit LoopDevice(const std::filesystem::path& file) {
        if (geteuid() != 0) {
            why_ = "loop devices need root";
            return;
        }
        const std::string command = "losetup --find --show --read-only '" + file.string() + "' 2>&1";
        std::FILE* output = popen(command.c_str(), "r");
        if (output == nullptr) {
            why_ = "losetup could not be run";
            return;
        }
        std::array<char, 512> line{};
        const bool said = std::fgets(line.data(), static_cast<int>(line.size()), output) != nullptr;
        const int status = pclose(output);
        std::string text = said ? line.data() : "";
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (status != 0 || text.rfind("/dev/", 0) != 0) {
            why_ = "losetup: " + (text.empty() ? std::string("no device") : text);
            return;
        }
        device_ = text;
    }
    ~LoopDevice() {
        if (!device_.empty()) (void)std::system(("losetup --detach " + device_ + " 2>/dev/null").c_str());
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    const std::string& device() const { return device_; }
    const std::string& why() const { return why_; }

private:
    std::string device_;
    std::string why_;
};

// A block device has a position as a disk file has, but no length the
// loaders learn: both load from a loop device over a BMP padded to whole
// sectors, and leave it after the trailer.
TEST(FileMoves, ALoopBlockDeviceLoads) {
    const Picture picture = test::randomPicture(3 * 8, 8, 137);
    test::BmpLayout layout = test::pictureLayout(24, 8, picture);
    layout.tail = test::imageTrailer(24, 0, 0);
    const Bytes bmp = test::buildBmp(layout);
    Bytes bytes = bmp;
    bytes.resize(4096, 0);
    test::TempDir dir;
    test::writeFileBytes(dir.file(L"disk.img"), bytes);
    const LoopDevice loop(dir.file(L"disk.img"));
    if (loop.device().empty()) GTEST_SKIP() << loop.why();
    for (const Loader& loader : kLoaders) {
        test::FilePtr file(std::fopen(loop.device().c_str(), "rb"));
        ASSERT_NE(file, nullptr) << loop.device();
        std::vector<Bytes> pixels;
        const int32_t result = loader.load(file.get(), &pixels);
        EXPECT_TRUE(outcomeIs(Outcome{0, static_cast<long>(bmp.size()), 0}, result, file.get()))
            << loader.name << ", " << loop.device();
        EXPECT_TRUE(pixels == expectedPixels(loader, 24, picture)) << loader.name << ": pixels";
    }
}
#endif

}  // namespace
