// SPDX-License-Identifier: MIT
// ximg-bmp check [-v] FILE...: whether each file is a sound BMP, or its first
// problem in words a user can act on; -v lists every problem, the header
// fields and each loader's answer. The probe and the loaders answer what they
// can; the header fields they do not report are read here.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "images.h"
#include "input.h"
#include "ximg_bmp.h"

namespace tool {

namespace {

// Reads each named file into memory, lets the probe and both loaders judge it, then measures the
// same bytes against what the header claims. checkFile takes one file through open, read, probe
// and header fields, then findProblems gathers messages in one Findings. Their order matters,
// since without -v only the first is printed, and an empty list is what makes a file sound.
// runCheck carries on past a bad file and keeps the failure for the exit status.
constexpr size_t kHeadersBytes = 54;

// The header fields the probe does not report.
struct Fields {
    uint32_t fileSize = 0;
    uint32_t offBits = 0;
    uint32_t infoSize = 0;
    uint32_t compression = 0;
    // Zero passes as no claim; anything else must equal the computed size of the rows.
    uint32_t sizeImage = 0;
    // Zero stands for the full palette of the bit depth.
    uint32_t clrUsed = 0;
};

// Offsets count from the start of the file, so infoSize at 14 is the first word after the file
// header. The last field ends at byte 50, and checkFile turns away anything shorter than
// kHeadersBytes before calling this.
Fields readFields(const Bytes& bytes) {
    Fields fields;
    fields.fileSize = readU32le(bytes, 2);
    fields.offBits = readU32le(bytes, 10);
    fields.infoSize = readU32le(bytes, 14);
    fields.compression = readU32le(bytes, 30);
    fields.sizeImage = readU32le(bytes, 34);
    fields.clrUsed = readU32le(bytes, 46);
    return fields;
}

// Everything check learns of one file.
struct Findings {
    ImageSize size;
    Fields fields;
    int32_t greyResult = 0;
    int32_t colourResult = 0;
    std::vector<std::string> problems;
};

std::string bytesText(uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// rowBytes covers the pixels and stride adds the padding, so the bytes between the two are what
// rowWithPadding inspects.
struct Geometry {
    uint64_t rowBytes = 0;
    uint64_t stride = 0;
    uint64_t rows = 0;
};

Geometry geometryOf(const ImageSize& size) {
    Geometry geometry;
    // A negative width would become a huge unsigned number, so it counts as zero.
    const uint64_t width = size.width < 0 ? 0 : static_cast<uint64_t>(size.width);
    // Bits round up to whole bytes, then bytes to a multiple of four: five pixels at 24 bits are
    // 120 bits, 15 bytes, stride 16.
    geometry.rowBytes = (width * size.bits + 7) / 8;
    geometry.stride = (geometry.rowBytes + 3) / 4 * 4;
    // The sign of the height gives only the row order, so the magnitude is the row count. Widening
    // first gives even the lowest 32-bit value a magnitude.
    geometry.rows = static_cast<uint64_t>(std::llabs(int64_t{size.height}));
    return geometry;
}

// The palette: where it begins and the entries the header gives it.
void checkPalette(const Findings& found, uint64_t length, std::vector<std::string>& problems) {
    const Fields& f = found.fields;
    const uint64_t start = 14 + uint64_t{f.infoSize};
    // Depths above 8 get no palette here: full is 0, so entries is 0 too and the rows may follow
    // the headers directly.
    const uint64_t full = found.size.bits <= 8 ? uint64_t{1} << found.size.bits : 0;
    if (f.clrUsed > full && found.size.bits <= 8)
        problems.push_back("biClrUsed gives " + std::to_string(f.clrUsed) + " palette entries; a " +
                           std::to_string(found.size.bits) + "-bit file has at most " + std::to_string(full));
    // A zero or oversized clrUsed falls back to the full palette. With 4 bits, infoSize 40 and
    // clrUsed 0 that is 16 entries, so the rows may not begin before 54 + 64 = 118.
    const uint64_t entries = f.clrUsed != 0 && f.clrUsed < full ? f.clrUsed : full;
    if (f.offBits > length) {
        problems.push_back("bfOffBits " + std::to_string(f.offBits) + " points past the end of the file (" +
                           bytesText(length) + ")");
    } else if (f.offBits < start + 4 * entries) {
        problems.push_back("bfOffBits " + std::to_string(f.offBits) + " overlaps the " +
                           (entries != 0 ? "palette, which ends at " : "headers, which end at ") +
                           std::to_string(start + 4 * entries));
    } else if (f.clrUsed != 0 && found.size.bits <= 8 && f.offBits >= start + 4 * (entries + 1)) {
        // Reached only when a whole spare entry fits before the rows; a gap under four bytes
        // passes. With 8 bits, infoSize 40, clrUsed 16 and bfOffBits 1078 this gives (1078 - 54) /
        // 4 - 16 = 240.
        problems.push_back(std::to_string((f.offBits - start) / 4 - entries) +
                           " palette entries beyond the " + std::to_string(entries) + " of biClrUsed");
    }
}

// The first row whose padding holds a byte that is not zero; -1 for none.
int64_t rowWithPadding(const Bytes& bytes, uint64_t start, const Geometry& g) {
    for (uint64_t row = 0; row < g.rows; ++row) {
        const uint64_t at = start + row * g.stride;
        // Stops at the first row not wholly in the buffer, which keeps the index below in range.
        if (at + g.stride > bytes.size()) break;
        for (uint64_t i = g.rowBytes; i < g.stride; ++i)
            if (bytes[static_cast<size_t>(at + i)] != 0) return static_cast<int64_t>(row);
    }
    return -1;
}

// Where the grey FILE loader leaves the input: after the rows, and after a
// trailer it recognised there.
int64_t endOfLoad(const Bytes& bytes) {
    std::FILE* opened = nullptr;
    if (openFileOverBytes(bytes, &opened) < 0) return -1;
    const FilePtr file(opened);
    GreyImage image;
    // A refusal gives -1, which checkRows takes as no position to compare.
    if (ximg_bmpLoad8(file.get(), image.get()) < 0) return -1;
    return std::ftell(file.get());
}

void checkRows(const Findings& found, const Bytes& bytes, std::vector<std::string>& problems) {
    const Geometry g = geometryOf(found.size);
    // findProblems calls this only for depths up to 24, so the product fits 64 bits for any 32-bit
    // width and height.
    const uint64_t need = g.stride * g.rows;
    const uint64_t start = found.fields.offBits;
    if (found.fields.sizeImage != 0 && found.fields.sizeImage != need)
        problems.push_back("biSizeImage says " + bytesText(found.fields.sizeImage) + " of rows; " +
                           std::to_string(g.rows) + " rows of " + bytesText(g.stride) + " take " +
                           std::to_string(need));
    // checkPalette has already reported such an offset, and going on would make the subtraction
    // below wrap.
    if (start > bytes.size()) return;
    if (start + need > bytes.size()) {
        problems.push_back("rows cut short: " + std::to_string(g.rows) + " rows of " + bytesText(g.stride) +
                           " need " + std::to_string(need) + " from bfOffBits, the file holds " +
                           std::to_string(bytes.size() - start));
        // The padding and trailing-byte checks make sense only when all the rows are present.
        return;
    }
    if (const int64_t row = rowWithPadding(bytes, start, g); row >= 0)
        problems.push_back("row " + std::to_string(row) + " (as stored) has padding bytes that are not zero");
    const int64_t end = endOfLoad(bytes);
    if (end >= 0 && static_cast<uint64_t>(end) < bytes.size())
        problems.push_back(bytesText(bytes.size() - static_cast<uint64_t>(end)) +
                           " after the rows that are no image trailer");
}

// The problems of a file the probe reads, in file order, then the loaders'.
void findProblems(const Input& input, const Bytes& bytes, Findings& found) {
    GreyImage grey;
    ColourImage colour;
    // Both loaders run whatever the header says, as -v prints their answers even when the layout
    // checks are skipped.
    found.greyResult = input.loadGrey(grey);
    found.colourResult = input.loadColour(colour);
    const Fields& f = found.fields;
    std::vector<std::string>& problems = found.problems;
    // The palette and row arithmetic holds for uncompressed rows at these depths, under an info
    // header long enough to contain the fields used. Other files get only the bfSize check and the
    // loaders' answers.
    const bool layoutKnown = f.infoSize >= 40 && f.compression == 0 &&
                             (found.size.bits == 1 || found.size.bits == 4 || found.size.bits == 8 ||
                              found.size.bits == 24);
    if (f.fileSize != bytes.size())
        problems.push_back("bfSize says " + bytesText(f.fileSize) + ", the file holds " + std::to_string(bytes.size()));
    if (layoutKnown) {
        checkPalette(found, bytes.size(), problems);
        checkRows(found, bytes, problems);
    }
    const bool greyRefuses = found.greyResult < 0;
    const bool colourRefuses = found.colourResult < 0;
    // A shared code makes one message; differing codes are reported loader by loader.
    if (greyRefuses && colourRefuses && found.greyResult == found.colourResult) {
        problems.push_back("the loaders refuse it: " + input.describeFailure(found.greyResult));
        return;
    }
    if (greyRefuses) problems.push_back("the grey loader refuses it: " + input.describeFailure(found.greyResult));
    if (colourRefuses)
        problems.push_back("the colour loader refuses it: " + input.describeFailure(found.colourResult));
}

std::string loaderAnswer(int32_t rc, const Input& input) {
    return rc >= 0 ? "loads" : "refuses: " + input.describeFailure(rc);
}

void printVerbose(const Argument& path, const Input& input, const Findings& found) {
    // The temporary strings behind c_str() live until the printf call ends; a pointer stored
    // beforehand would dangle.
    std::printf("%s: %s\n", path.text.c_str(),
                found.problems.empty() ? "sound"
                                       : (std::to_string(found.problems.size()) + " problem(s)").c_str());
    for (const std::string& problem : found.problems) std::printf("  problem: %s\n", problem.c_str());
    const Fields& f = found.fields;
    std::printf("  bfSize %u, bfOffBits %u, biSize %u, biWidth %d, biHeight %d, biBitCount %u, "
                "biCompression %u, biSizeImage %u, biClrUsed %u\n",
                f.fileSize, f.offBits, f.infoSize, static_cast<int>(found.size.width),
                static_cast<int>(found.size.height), static_cast<unsigned>(found.size.bits), f.compression,
                f.sizeImage, f.clrUsed);
    std::printf("  grey loader: %s\n", loaderAnswer(found.greyResult, input).c_str());
    std::printf("  colour loader: %s\n", loaderAnswer(found.colourResult, input).c_str());
}

// Checks one file; false when it is not sound or cannot be read.
bool checkFile(const Argument& path, bool verbose) {
    Input input;
    std::string why;
    Bytes bytes;
    if (input.open(path, &why) < 0 || input.read(&why) < 0) {
        reportProblem(path.text, why);
        return false;
    }
    if (int32_t rc = input.readAll(&bytes); rc < 0) {
        reportFailure(path.text, rc);
        return false;
    }
    Findings found;
    // A refusal here is a verdict on the file and goes to stdout, while the read failures above
    // are diagnostics. The size test also guards readFields, which needs the headers complete.
    if (int32_t rc = input.probe(&found.size); rc < 0 || bytes.size() < kHeadersBytes) {
        std::printf("%s: %s\n", path.text.c_str(),
                    rc < 0 ? input.describeFailure(rc).c_str()
                           : ("the file is " + bytesText(bytes.size()) + ", shorter than its headers").c_str());
        return false;
    }
    found.fields = readFields(bytes);
    findProblems(input, bytes, found);
    if (verbose) {
        printVerbose(path, input, found);
    } else if (found.problems.empty()) {
        std::printf("%s: sound\n", path.text.c_str());
    } else {
        std::printf("%s: %s\n", path.text.c_str(), found.problems.front().c_str());
    }
    return found.problems.empty();
}

}  // namespace

int runCheck(const Arguments& arguments) {
    CommandLine parsed;
    int status = kExitOk;
    if (!parseCommandLine("check", arguments, {"-v"}, &parsed, &status)) return status;
    if (parsed.operands.empty()) return usageError("check needs at least one FILE");
    for (const Argument& path : parsed.operands) {
        // The status only moves to failed, so a sound file after a bad one does not reset it.
        if (!checkFile(path, parsed.has("-v"))) status = kExitFailed;
    }
    return status;
}

}  // namespace tool
