// SPDX-License-Identifier: MIT
// The program's info and check: what they say a file is, whether and how it
// loads, why it does not and how to convert it, and check's exit statuses;
// the commands' names.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "test_files.h"
#include "tool_fixture.h"
#include "ximg_bmp.h"

namespace {

using namespace tooltest;
using test::withLf;
namespace fs = std::filesystem;

class ToolCheckTest : public ToolFixture {};

const std::string kUncompress = "convert with ImageMagick: convert in.bmp -compress None BMP3:out.bmp";
const std::string kTrueColour = "convert with ImageMagick: convert in.bmp -alpha off -type TrueColor BMP3:out.bmp";

// A file of `layout` with 2 x 2 pixels of `bitCount` bits and a full palette
// below 24 bits, for `change` to spoil one way.
Bytes craftedFile(uint16_t bitCount, void (*change)(test::BmpLayout&) = nullptr) {
    test::BmpLayout layout;
    layout.bitCount = bitCount;
    layout.width = 2;
    layout.height = 2;
    if (bitCount <= 8) layout.palette = test::greyPalette(1 << bitCount);
    layout.pixels.resize(static_cast<size_t>(2 * test::rowStride(bitCount, 2)));
    if (change) change(layout);
    return test::buildBmp(layout);
}

// A 12-byte OS/2 header: width, height, planes and bit count in 16 bits.
const Bytes kOs2Core = {'B', 'M', 32, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0,
                        0,   0,   1,  0, 1, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0};

// A 16-byte OS/2 2.x header over 4 x 4 24-bit rows of zeros: the library
// reads the rows' first bytes as the rest of a Windows header.
Bytes os2ShortHeader() {
    Bytes file = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, 0, 16, 0, 0, 0};
    for (uint32_t field : {4u, 4u}) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(field >> (8 * i)));
    }
    file.insert(file.end(), {1, 0, 24, 0});
    file.resize(78);
    return file;
}

// What a file's headers say, as check and info print it:
// "WIDTHxROWS, ORDER, BITS bpp".
std::string shapeOf(const Bytes& file) {
    const auto width = static_cast<int32_t>(test::readU32(file, 18));
    const auto height = static_cast<int32_t>(test::readU32(file, 22));
    return std::to_string(width) + "x" + std::to_string(height < 0 ? -int64_t{height} : height) + ", " +
           (height < 0 ? "top-down" : "bottom-up") + ", " + std::to_string(test::readU16(file, 28)) + " bpp";
}

std::string summaryOf(const Bytes& file, const std::string& extra = "") {
    return " (" + shapeOf(file) + extra + ", " + std::to_string(file.size()) + " bytes)";
}

// What each refused file says, on info's two streams and in grey's
// diagnostic: the headers' shape whenever they read, the compression by
// name, the OS/2 form whatever the code, the kind of a file that is no BMP,
// and the conversion that makes one that loads.
TEST_F(ToolCheckTest, RefusedFilesSayWhatTheyAreAndHowToConvertThem) {
    const Bytes rle8 = craftedFile(8, [](test::BmpLayout& l) { l.compression = 1; });
    const Bytes rle4 = craftedFile(4, [](test::BmpLayout& l) { l.compression = 2; });
    const Bytes fields = craftedFile(24, [](test::BmpLayout& l) {
        l.bitCount = 16;
        l.compression = 3;
        l.pixels.assign(8, 0);
    });
    const Bytes jpeg = craftedFile(24, [](test::BmpLayout& l) { l.bitCount = 0; l.compression = 4; });
    const Bytes png = craftedFile(24, [](test::BmpLayout& l) { l.bitCount = 0; l.compression = 5; });
    const Bytes deep = craftedFile(24, [](test::BmpLayout& l) { l.bitCount = 32; l.pixels.assign(16, 0); });
    const Bytes wide = craftedFile(24, [](test::BmpLayout& l) { l.bitCount = 64; l.pixels.assign(32, 0); });
    const Bytes planes = craftedFile(24, [](test::BmpLayout& l) { l.planes = 2; });
    const std::string only = "; only uncompressed BMPs load (BMP_E_COMPRESSION); ";
    struct Case {
        const char* name;
        Bytes file;
        std::string shape;  // info's line after "FILE: ", empty for none
        std::string why;
    };
    const std::vector<Case> cases = {
        {"rle8.bmp", rle8, "2x2, bottom-up, 8 bpp, RLE8", "run-length compressed (RLE8)" + only + kUncompress},
        {"rle4.bmp", rle4, "2x2, bottom-up, 4 bpp, RLE4", "run-length compressed (RLE4)" + only + kUncompress},
        {"fields.bmp", fields, "2x2, bottom-up, 16 bpp, bit fields", "stored as bit fields" + only + kTrueColour},
        {"jpeg-in.bmp", jpeg, "2x2, bottom-up, 0 bpp, JPEG inside",
         "a JPEG image inside a BMP header" + only + kTrueColour},
        {"png-in.bmp", png, "2x2, bottom-up, 0 bpp, PNG inside", "a PNG image inside a BMP header" + only + kTrueColour},
        {"bits32.bmp", deep, "2x2, bottom-up, 32 bpp",
         "32 bits per pixel; only 1, 4, 8 and 24 load (BMP_E_DEPTH); " + kTrueColour},
        {"bits64.bmp", wide, "2x2, bottom-up, 64 bpp", "64 bits per pixel; only 1, 4, 8 and 24 load (BMP_E_DEPTH)"},
        {"planes.bmp", planes, "2x2, bottom-up, 24 bpp", "biPlanes is 2; a BMP has 1 (BMP_E_FORMAT)"},
        {"os2.bmp", kOs2Core, "1x1, bottom-up, 24 bpp, OS/2 form (12-byte info header)",
         "an OS/2 bitmap with a 12-byte info header; only the Windows form loads (BMP_E_READ); " + kUncompress},
        {"os2-16.bmp", os2ShortHeader(), "4x4, bottom-up, 24 bpp, OS/2 form (16-byte info header)",
         "an OS/2 bitmap with a 16-byte info header; only the Windows form loads (BMP_E_FORMAT); " + kUncompress},
        // Files that are no BMP: named by their first bytes.
        {"picture.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}, "",
         "a PNG image, not a BMP (BMP_E_FORMAT); convert with ImageMagick: convert in.png -alpha off -type "
         "TrueColor BMP3:out.bmp"},
        {"photo.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}, "",
         "a JPEG image, not a BMP (BMP_E_FORMAT); convert with ImageMagick: convert in.jpg -alpha off -type "
         "TrueColor BMP3:out.bmp"},
        {"anim.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "",
         "a GIF image, not a BMP (BMP_E_FORMAT); convert with ImageMagick: convert in.gif -alpha off -type "
         "TrueColor BMP3:out.bmp"},
        {"empty.bmp", Bytes{}, "", "the file is empty (BMP_E_FORMAT)"},
        {"notes.bmp", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "", "text, not a BMP (BMP_E_FORMAT)"},
        {"binary.bmp", Bytes{0, 1, 2, 3, 4, 5}, "",
         "not a BMP file, or its plane count or header length is wrong (BMP_E_FORMAT)"},
    };
    for (const Case& c : cases) {
        const std::string path = put(c.name, c.file);
        const std::string out = c.shape.empty() ? "" : path + ": " + c.shape + ", does not load\n";
        expectCase({{"info", path}, 1, out, diagnostic(path, c.why)}, run({"info", path}));
        // grey and colour say the same where their loaders give the probe's code.
        if (c.file == kOs2Core || c.file == deep || c.file == rle8) {
            for (const char* command : {"grey", "colour"})
                expectCase({{command, path, pathOf("a.bmp")}, 1, "", diagnostic(path, c.why)},
                           run({command, path, pathOf("a.bmp")}));
        }
    }
    EXPECT_FALSE(fs::exists(pathOf("a.bmp")));
}

// An OS/2 file that loads all the same (the 64-byte header begins as the
// Windows one does) is named as OS/2 too.
TEST_F(ToolCheckTest, AnOs2FileThatLoadsIsNamedAsOs2) {
    const Bytes file = craftedFile(24, [](test::BmpLayout& l) { l.infoSize = 64; });
    const std::string path = put("os2-64.bmp", file);
    const std::string form = ", OS/2 form (64-byte info header)";
    expectCase({{"info", path}, 0, path + ": 2x2, bottom-up, 24 bpp" + form + kLoadsBoth, ""}, run({"info", path}));
    expectCase({{"check", path},
                3,
                path + ": loads, with warnings" + summaryOf(file, form) +
                    ": an OS/2 bitmap with a 64-byte info header, read as if it were the 40-byte Windows header; " +
                    kUncompress + "\n",
                ""},
               run({"check", path}));
}

struct CheckCase {
    const char* name;
    Bytes file;
    std::string verdict;  // "sound", "loads, with warnings", "does not load"
    std::string detail;   // after the summary's ": ", none for sound
    std::string extra = "";  // in the summary after the depth
};

int statusOf(const std::string& verdict) {
    if (verdict == "sound") return 0;
    return verdict == "loads, with warnings" ? 3 : 1;
}

std::string lineOf(const CheckCase& c) {
    if (c.verdict == "does not load" && c.extra == "-") return c.verdict + ": " + c.detail;
    return c.verdict + summaryOf(c.file, c.extra) + (c.detail.empty() ? "" : ": " + c.detail);
}

// check: one line per file, sound with a summary, loads with warnings and
// the first, or does not load and why; the same through a pipe.
TEST_F(ToolCheckTest, CheckTellsSoundFromWarningsFromRefused) {
    Bytes cutRows = craftedFile(24);
    cutRows.resize(cutRows.size() - 3);
    test::writeU32(cutRows, 2, static_cast<uint32_t>(cutRows.size()));
    Bytes padded = craftedFile(24, [](test::BmpLayout& l) { l.width = 1; l.pixels.assign(8, 0); });
    padded[54 + 4 + 3] = 7;  // the padding byte of the second stored row
    // Width 9 at 1 bit: 2 pixel bytes, the second holding the ninth pixel, and
    // 2 bytes of padding.
    const Bytes nine = craftedFile(1, [](test::BmpLayout& l) {
        l.width = 9;
        l.pixels = {0xFF, 0x80, 0, 0, 0xFF, 0x80, 0, 0};
    });
    // Height 0: the rows end where the headers do.
    const Bytes noRows = craftedFile(24, [](test::BmpLayout& l) { l.height = 0; l.pixels.clear(); });
    const Bytes roomFor17 = craftedFile(8, [](test::BmpLayout& l) {
        l.clrUsed = 16;
        l.palette = test::greyPalette(17);
    });
    const std::string compressed =
        "run-length compressed (RLE8); only uncompressed BMPs load (BMP_E_COMPRESSION); " + kUncompress;
    const std::vector<CheckCase> cases = {
        {"sound-8.bmp", craftedFile(8), "sound", ""},
        {"sound-1.bmp", craftedFile(1), "sound", ""},
        {"sound-1-wide.bmp", nine, "sound", ""},
        {"colours-all.bmp", craftedFile(8, [](test::BmpLayout& l) { l.clrUsed = 256; }), "sound", ""},
        {"no-rows.bmp", noRows, "sound", ""},
        {"trailer.bmp", craftedFile(24, [](test::BmpLayout& l) { l.tail = test::imageTrailer(24, 1, 2); }), "sound",
         ""},
        {"file-size.bmp", craftedFile(24, [](test::BmpLayout& l) { l.fileSize = 2000; }), "loads, with warnings",
         "bfSize says 2000 bytes, the file holds 70"},
        {"offset-in-palette.bmp", craftedFile(8, [](test::BmpLayout& l) { l.offBits = 154; }),
         "loads, with warnings", "bfOffBits 154 overlaps the palette, which ends at 1078"},
        {"colours-used.bmp", craftedFile(8, [](test::BmpLayout& l) { l.clrUsed = 16; }), "loads, with warnings",
         "240 palette entries beyond the 16 of biClrUsed"},
        {"colours-room-17.bmp", roomFor17, "loads, with warnings", "1 palette entry beyond the 16 of biClrUsed"},
        {"colours-too-many.bmp", craftedFile(4, [](test::BmpLayout& l) { l.clrUsed = 17; }), "loads, with warnings",
         "biClrUsed gives 17 palette entries; a 4-bit file has at most 16"},
        {"image-size.bmp", craftedFile(24, [](test::BmpLayout& l) { l.sizeImage = 7; }), "loads, with warnings",
         "biSizeImage says 7 bytes of rows; 2 rows of 8 bytes take 16"},
        {"padding.bmp", padded, "loads, with warnings", "row 1 (as stored) has padding bytes that are not zero"},
        {"stray-bytes.bmp", craftedFile(24, [](test::BmpLayout& l) { l.tail = {1, 2, 3, 4, 5}; }),
         "loads, with warnings",
         "5 bytes after the last row, and not the 20-byte trailer that ximg_bmp's writers add there"},
        {"offset-past-end.bmp", craftedFile(24, [](test::BmpLayout& l) { l.offBits = 5000; }), "does not load",
         "bfOffBits 5000 points past the end of the file (70 bytes)"},
        {"rows-cut.bmp", cutRows, "does not load",
         "rows cut short: 2 rows of 8 bytes need 16 from bfOffBits, the file holds 13"},
        {"bits-32.bmp", craftedFile(24, [](test::BmpLayout& l) { l.bitCount = 32; l.pixels.assign(16, 0); }),
         "does not load", "32 bits per pixel; only 1, 4, 8 and 24 load (BMP_E_DEPTH); " + kTrueColour},
        {"compressed.bmp", craftedFile(8, [](test::BmpLayout& l) { l.compression = 1; }), "does not load",
         compressed, ", RLE8"},
        {"not-a-bmp.bmp", Bytes(80, 'x'), "does not load", "text, not a BMP (BMP_E_FORMAT)", "-"},
    };
    for (const CheckCase& c : cases) {
        const std::string path = put(c.name, c.file);
        const int status = statusOf(c.verdict);
        expectCase({{"check", path}, status, path + ": " + lineOf(c) + "\n", ""}, run({"check", path}));
        // Through a pipe, the same answer.
        expectCase({{"check", "-"}, status, "-: " + lineOf(c) + "\n", ""}, runWithInput({"check", "-"}, c.file));
    }
}

// The worst file decides: 0 all sound, 3 all load but some with warnings,
// 1 when any does not load; every file is still reported.
TEST_F(ToolCheckTest, CheckExitStatusTellsWarningsFromRefusals) {
    const std::string sound = put("sound.bmp", craftedFile(8));
    const std::string warned = put("warned.bmp", craftedFile(24, [](test::BmpLayout& l) { l.fileSize = 2000; }));
    const std::string refused = put("refused.bmp", craftedFile(24, [](test::BmpLayout& l) { l.bitCount = 32; }));
    struct Case {
        std::vector<std::string> files;
        int status;
    };
    for (const Case& c : std::vector<Case>{{{sound}, 0},
                                           {{sound, warned}, 3},
                                           {{warned, sound}, 3},
                                           {{refused, warned}, 1},
                                           {{sound, warned, refused}, 1},
                                           {{pathOf("missing.bmp"), sound}, 1}}) {
        std::vector<std::string> arguments = {"check"};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        const ToolRun result = run(arguments);
        EXPECT_EQ(result.exitStatus, c.status) << shownCommand(arguments) << "\n" << result.out << result.err;
        size_t lines = 0;
        for (char ch : withLf(result.out)) lines += ch == '\n';
        EXPECT_EQ(lines, c.files.size()) << result.out;
    }
    const ToolRun mixed = run({"check", sound, warned});
    EXPECT_EQ(withLf(mixed.out), sound + ": sound" + summaryOf(test::readFileBytes(sound)) + "\n" + warned +
                                     ": loads, with warnings" + summaryOf(test::readFileBytes(warned)) +
                                     ": bfSize says 2000 bytes, the file holds 70\n");
}

// check -v: every problem, marked as a warning or as what stops the load,
// the header fields and what grey and colour do, each on its own.
TEST_F(ToolCheckTest, CheckVerboseListsEveryProblemTheFieldsAndEachCommand) {
    const Bytes twoFile = craftedFile(24, [](test::BmpLayout& l) {
        l.fileSize = 99;
        l.tail = {9};
    });
    const std::string two = put("two.bmp", twoFile);
    expectCase({{"check", "-v", two},
                3,
                two + ": loads, with warnings" + summaryOf(twoFile) +
                    ": bfSize says 99 bytes, the file holds 71\n"
                    "  warning: bfSize says 99 bytes, the file holds 71\n"
                    "  warning: 1 byte after the last row, and not the 20-byte trailer that ximg_bmp's writers "
                    "add there\n"
                    "  bfSize 99, bfOffBits 54, biSize 40, biWidth 2, biHeight 2, biBitCount 24, "
                    "biCompression 0, biSizeImage 0, biClrUsed 0\n"
                    "  grey: loads\n"
                    "  colour: loads\n",
                ""},
               run({"check", "-v", two}));
    // bfOffBits 2^31: the grey loader finds the file too short, the colour
    // loader cannot move there; both answers stand.
    const Bytes farFile = craftedFile(24, [](test::BmpLayout& l) { l.offBits = 0x80000000u; });
    const std::string far = put("far.bmp", farFile);
    const std::string farOut = ": does not load" + summaryOf(farFile) +
                               ": bfOffBits 2147483648 points past the end of the file (70 bytes)\n"
                               "  error: bfOffBits 2147483648 points past the end of the file (70 bytes)\n"
                               "  bfSize 70, bfOffBits 2147483648, biSize 40, biWidth 2, biHeight 2, biBitCount 24, "
                               "biCompression 0, biSizeImage 0, biClrUsed 0\n"
                               "  grey: does not load: a read failed or the file ends early (BMP_E_READ)\n"
                               "  colour: does not load: the file position could not be read, set or moved "
                               "(BMP_E_POSITION)\n";
    expectCase({{"check", "-v", far}, 1, far + farOut, ""}, run({"check", "-v", far}));
    expectCase({{"check", "-v", "-"}, 1, "-" + farOut, ""}, runWithInput({"check", "-v", "-"}, farFile));
    // A file the probe refuses: its fields all the same.
    const Bytes rle = craftedFile(8, [](test::BmpLayout& l) { l.compression = 1; });
    const std::string compressed = put("rle.bmp", rle);
    expectCase({{"check", "-v", compressed},
                1,
                compressed + ": does not load" + summaryOf(rle, ", RLE8") +
                    ": run-length compressed (RLE8); only uncompressed BMPs load (BMP_E_COMPRESSION); " +
                    kUncompress +
                    "\n  bfSize 1086, bfOffBits 1078, biSize 40, biWidth 2, biHeight 2, biBitCount 8, "
                    "biCompression 1, biSizeImage 0, biClrUsed 0\n",
                ""},
               run({"check", "-v", compressed}));
}

// A header that claims 2^31 - 1 rows of width 0 in a 154-byte file: each row
// takes 4 bytes by the format's rule, so the rows are cut short, and the
// commands are refused by the size query before anything is loaded.
TEST_F(ToolCheckTest, ClaimedRowsBeyondTheFileAreCutShortAndTooLarge) {
    const Bytes file = craftedFile(24, [](test::BmpLayout& l) {
        l.width = 0;
        l.height = INT32_MAX;
        l.pixels.assign(100, 0);
    });
    const std::string path = put("tall.bmp", file);
    const std::string tooLarge = "too large for grey: the 8-bit BMP it writes would take 8589935686 bytes, more "
                                 "than the 2147483647 a BMP can hold (BMP_E_SIZE)";
    expectCase({{"check", path},
                1,
                path + ": does not load" + summaryOf(file) +
                    ": rows cut short: 2147483647 rows of 4 bytes need 8589934588 from bfOffBits, the file "
                    "holds 100\n",
                ""},
               run({"check", path}));
    expectCase({{"info", path}, 1, path + ": 0x2147483647, bottom-up, 24 bpp, does not load\n", diagnostic(path, tooLarge)},
               run({"info", path}));
    expectCase({{"grey", path, pathOf("out.bmp")}, 1, "", diagnostic(path, tooLarge)},
               run({"grey", path, pathOf("out.bmp")}));
    EXPECT_FALSE(fs::exists(pathOf("out.bmp")));
}

class ToolCheckLargeTest : public ToolFixture {
protected:
    // The headers of a file of `bitCount` bits and width x height, its rows
    // zeros as a hole in a sparse file; its path.
    std::string sparseFile(const std::string& name, uint16_t bitCount, int32_t width, int32_t height) {
        test::BmpLayout layout;
        layout.bitCount = bitCount;
        layout.width = width;
        layout.height = height;
        if (bitCount <= 8) layout.palette = test::greyPalette(1 << bitCount);
        const Bytes headers = test::buildBmp(layout);
        const uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * bitCount + 31) / 32 * 4;
        length_ = headers.size() + stride * static_cast<uint64_t>(height);
        Bytes withSize = headers;
        test::writeU32(withSize, 2, static_cast<uint32_t>(length_));
        const std::string path = put(name, withSize);
        fs::resize_file(path, length_);
        return path;
    }
    uint64_t length_ = 0;
};

// Files whose grey image loads but whose colour copy no BMP can hold: info,
// check and colour agree, and colour is refused by the size query before a
// plane is loaded.
TEST_F(ToolCheckLargeTest, FilesTooLargeForColourAreSaidSoByEveryCommand) {
    if (sizeof(void*) < 8) GTEST_SKIP() << "a 32-bit program has no address space for these inputs";
    struct Case {
        const char* name;
        uint16_t bits;
        int32_t width;
        int32_t height;
        const char* colourBytes;
    };
    for (const Case& c : {Case{"wide-1.bmp", 1, 715827883, 1, "2147484750"},
                          Case{"tall-24.bmp", 24, 16384, 44000, "2162689098"}}) {
        const std::string path = sparseFile(c.name, c.bits, c.width, c.height);
        const std::string shape = std::to_string(c.width) + "x" + std::to_string(c.height) + ", bottom-up, " +
                                  std::to_string(c.bits) + " bpp";
        const std::string tooLarge = std::string("too large for colour: the 24-bit BMP it writes would take ") +
                                     c.colourBytes + " bytes, more than the 2147483647 a BMP can hold (BMP_E_SIZE)";
        expectCase({{"info", path}, 0, path + ": " + shape + ", loads as grey, too large for colour\n", ""},
                   run({"info", path}));
        expectCase({{"check", "-v", path},
                    1,
                    path + ": does not load as colour (" + shape + ", " + std::to_string(length_) +
                        " bytes): " + tooLarge + "\n" +
                        "  bfSize " + std::to_string(length_) + ", bfOffBits " +
                        std::to_string(c.bits == 1 ? 62 : 54) + ", biSize 40, biWidth " + std::to_string(c.width) +
                        ", biHeight " + std::to_string(c.height) + ", biBitCount " + std::to_string(c.bits) +
                        ", biCompression 0, biSizeImage 0, biClrUsed 0\n"
                        "  grey: loads\n"
                        "  colour: " + tooLarge + "\n",
                    ""},
                   run({"check", "-v", path}));
        expectCase({{"colour", path, pathOf("out.bmp")}, 1, "", diagnostic(path, tooLarge)},
                   run({"colour", path, pathOf("out.bmp")}));
        EXPECT_FALSE(fs::exists(pathOf("out.bmp")));
        fs::remove(path);
    }
}

// gray and color are grey and colour.
TEST_F(ToolCheckTest, AmericanSpellingsAreTheSameCommands) {
    const ColourPicture picture = colourPicture(5, 3, true);
    const std::string in = put("in.bmp", picture.file);
    for (const auto& [british, american] : {std::pair<std::string, std::string>{"grey", "gray"}, {"colour", "color"}}) {
        const ToolRun want = run({british, in, pathOf(british + ".bmp")});
        const ToolRun got = run({american, in, pathOf(american + ".bmp")});
        ASSERT_EQ(want.exitStatus, 0) << want.err;
        EXPECT_EQ(got.exitStatus, 0) << american << ": " << got.err;
        EXPECT_EQ(test::readFileBytes(pathOf(american + ".bmp")), test::readFileBytes(pathOf(british + ".bmp")))
            << american;
        expectCase({{american, "only-one"}, 2, "", usage(british + " needs IN and OUT")}, run({american, "only-one"}));
    }
}

}  // namespace
