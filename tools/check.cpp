// SPDX-License-Identifier: MIT
// ximg-bmp check [-v] FILE...: whether each file is sound, loads with
// warnings or does not load, with the first thing to fix in words a user can
// act on; -v lists every problem, the header fields and what grey and colour
// do with the file. Time and memory follow the file's bytes, never the rows
// its header claims: rows are walked only as far as the file holds them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "describe.h"
#include "images.h"
#include "input.h"
#include "ximg_bmp.h"

namespace tool {

namespace {

// Rows of padding are read in blocks of about this many bytes.
constexpr size_t kScanBlock = size_t{1} << 20;
constexpr uint64_t kTrailerBytes = 20;

struct Problem {
    std::string text;
    bool stopsLoad = false;  // explains why the commands refuse the file
};

// Everything check learns of one file.
struct Findings {
    Header header;
    ImageSize size;
    CommandAnswer grey;
    CommandAnswer colour;
    std::vector<Problem> problems;
    void warn(std::string text) { problems.push_back({std::move(text), false}); }
    void stop(std::string text) { problems.push_back({std::move(text), true}); }
};

std::string plural(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}
std::string bytesText(uint64_t count) { return plural(count, "byte", "bytes"); }

// rowBytes covers the pixels and stride adds the padding, so the bytes between the two are what
// rowWithPadding inspects.
struct Geometry {
    uint64_t rowBytes = 0;
    uint64_t stride = 0;
    uint64_t rows = 0;
};

// The format's row rule: pixel bytes, then a stride of whole 4-byte words,
// at least one (a row of 0 bytes still takes 4).
Geometry geometryOf(const ImageSize& size) {
    Geometry geometry;
    const uint64_t width = size.width < 0 ? 0 : static_cast<uint64_t>(size.width);
    geometry.rowBytes = (width * size.bits + 7) / 8;
    geometry.stride = geometry.rowBytes == 0 ? 4 : (geometry.rowBytes + 3) / 4 * 4;
    geometry.rows = static_cast<uint64_t>(std::llabs(int64_t{size.height}));
    return geometry;
}

// The palette: where it begins and the entries the header gives it.
void checkPalette(Findings& found) {
    const Header& h = found.header;
    const uint64_t start = 14 + uint64_t{h.infoSize};
    const uint64_t full = found.size.bits <= 8 ? uint64_t{1} << found.size.bits : 0;
    if (h.clrUsed > full && found.size.bits <= 8)
        found.warn("biClrUsed gives " + std::to_string(h.clrUsed) + " palette entries; a " +
                   std::to_string(found.size.bits) + "-bit file has at most " + std::to_string(full));
    const uint64_t entries = h.clrUsed != 0 && h.clrUsed < full ? h.clrUsed : full;
    if (h.offBits > h.length) {
        found.stop("bfOffBits " + std::to_string(h.offBits) + " points past the end of the file (" +
                   bytesText(h.length) + ")");
    } else if (h.offBits < start + 4 * entries) {
        found.warn("bfOffBits " + std::to_string(h.offBits) + " overlaps the " +
                   (entries != 0 ? "palette, which ends at " : "headers, which end at ") +
                   std::to_string(start + 4 * entries));
    } else if (h.clrUsed != 0 && found.size.bits <= 8 && h.offBits >= start + 4 * (entries + 1)) {
        found.warn(plural((h.offBits - start) / 4 - entries, "palette entry", "palette entries") + " beyond the " +
                   std::to_string(entries) + " of biClrUsed");
    }
}

bool paddingIsZero(const Bytes& block, size_t at, const Geometry& g) {
    for (uint64_t i = g.rowBytes; i < g.stride; ++i)
        if (block[at + static_cast<size_t>(i)] != 0) return false;
    return true;
}

// The first stored row whose padding holds a byte that is not zero; -1 for
// none. The rows are all in the file, so the walk is bounded by its length.
int64_t rowWithPadding(const Input& input, uint64_t start, const Geometry& g) {
    if (g.rowBytes == g.stride || g.rows == 0) return -1;
    const uint64_t rowsPerBlock = g.stride >= kScanBlock ? 1 : kScanBlock / g.stride;
    Bytes block;
    for (uint64_t row = 0; row < g.rows; row += rowsPerBlock) {
        const uint64_t count = std::min(rowsPerBlock, g.rows - row);
        if (g.stride >= kScanBlock) {
            // A long row: its padding alone.
            if (input.readAt(start + row * g.stride + g.rowBytes, static_cast<size_t>(g.stride - g.rowBytes),
                             &block) < 0 ||
                block.size() != g.stride - g.rowBytes)
                return -1;
            for (uint8_t byte : block)
                if (byte != 0) return static_cast<int64_t>(row);
            continue;
        }
        if (input.readAt(start + row * g.stride, static_cast<size_t>(count * g.stride), &block) < 0 ||
            block.size() != count * g.stride)
            return -1;
        for (uint64_t i = 0; i < count; ++i)
            if (!paddingIsZero(block, static_cast<size_t>(i * g.stride), g)) return static_cast<int64_t>(row + i);
    }
    return -1;
}

// Where a load leaves the input: after the rows, and after the 20-byte
// trailer that the library's writers add when its tag follows them.
uint64_t endOfLoad(const Input& input, uint64_t rowsEnd) {
    Bytes tag;
    if (input.readAt(rowsEnd, 4, &tag) < 0 || tag.size() != 4 || readU32le(tag, 0) != BMP_TRAILER_TAG)
        return rowsEnd;
    return rowsEnd + kTrailerBytes;
}

void checkRows(const Input& input, Findings& found) {
    const Geometry g = geometryOf(found.size);
    const uint64_t need = g.stride * g.rows;
    const uint64_t start = found.header.offBits;
    const uint64_t length = found.header.length;
    if (found.header.sizeImage != 0 && found.header.sizeImage != need)
        found.warn("biSizeImage says " + bytesText(found.header.sizeImage) + " of rows; " +
                   plural(g.rows, "row", "rows") + " of " + bytesText(g.stride) + " take " + std::to_string(need));
    if (start > length) return;
    if (start + need > length) {
        found.stop("rows cut short: " + plural(g.rows, "row", "rows") + " of " + bytesText(g.stride) + " need " +
                   std::to_string(need) + " from bfOffBits, the file holds " + std::to_string(length - start));
        return;
    }
    if (const int64_t row = rowWithPadding(input, start, g); row >= 0)
        found.warn("row " + std::to_string(row) + " (as stored) has padding bytes that are not zero");
    if (const uint64_t end = endOfLoad(input, start + need); end < length)
        found.warn(bytesText(length - end) + " after the last row, and not the 20-byte trailer that "
                   "ximg_bmp's writers add there");
}

// The problems of a file the probe reads, in file order, and what the
// commands do with it.
void findProblems(const Input& input, Findings& found) {
    const Header& h = found.header;
    found.grey = answerOf(input, found.size, ImageFamily::Grey);
    found.colour = answerOf(input, found.size, ImageFamily::Colour);
    if (isOs2(h)) found.warn(os2Warning(h));
    if (h.fileSize != h.length) found.warn("bfSize says " + bytesText(h.fileSize) + ", the file holds " + std::to_string(h.length));
    // The probe refused every compression already; the rows' layout is
    // known for the depths that load, after a Windows header.
    const uint32_t bits = found.size.bits;
    if (h.infoSize >= 40 && (bits == 1 || bits == 4 || bits == 8 || bits == 24)) {
        checkPalette(found);
        checkRows(input, found);
    }
}

// Both commands' refusals, one of them when they say the same.
std::string refusals(const Findings& found) {
    const bool greyFails = found.grey.rc < 0;
    const bool colourFails = found.colour.rc < 0;
    if (greyFails && colourFails && found.grey.why != found.colour.why)
        return "as grey: " + found.grey.why + "; as colour: " + found.colour.why;
    return greyFails ? found.grey.why : found.colour.why;
}

enum class Verdict { Sound, Warnings, DoesNotLoad };

Verdict verdictOf(const Findings& found) {
    if (found.grey.rc < 0 || found.colour.rc < 0) return Verdict::DoesNotLoad;
    return found.problems.empty() ? Verdict::Sound : Verdict::Warnings;
}

std::string summaryOf(const Findings& found) {
    return headerSummary(found.header) + ", " + bytesText(found.header.length);
}

// The one line: "sound (SUMMARY)", "loads, with warnings (SUMMARY): FIRST",
// "does not load[ as grey|colour] (SUMMARY): WHY".
std::string lineOf(const Findings& found) {
    const std::string summary = " (" + summaryOf(found) + ")";
    switch (verdictOf(found)) {
        case Verdict::Sound: return "sound" + summary;
        case Verdict::Warnings: return "loads, with warnings" + summary + ": " + found.problems.front().text;
        case Verdict::DoesNotLoad: break;
    }
    std::string line = "does not load";
    if (found.grey.rc >= 0) line += " as colour";
    if (found.colour.rc >= 0) line += " as grey";
    for (const Problem& problem : found.problems)
        if (problem.stopsLoad) return line + summary + ": " + problem.text;
    return line + summary + ": " + refusals(found);
}

std::string commandAnswer(const CommandAnswer& answer) {
    if (answer.rc >= 0) return "loads";
    return answer.tooLarge ? answer.why : "does not load: " + answer.why;
}

void printFields(const Header& h) {
    std::printf("  bfSize %u, bfOffBits %u, biSize %u, biWidth %d, biHeight %d, biBitCount %u, "
                "biCompression %u, biSizeImage %u, biClrUsed %u\n",
                h.fileSize, h.offBits, h.infoSize, static_cast<int>(h.width), static_cast<int>(h.height),
                static_cast<unsigned>(h.bits), h.compression, h.sizeImage, h.clrUsed);
}

void printVerbose(const Findings& found) {
    for (const Problem& problem : found.problems)
        std::printf("  %s: %s\n", problem.stopsLoad ? "error" : "warning", problem.text.c_str());
    printFields(found.header);
    std::printf("  grey: %s\n", commandAnswer(found.grey).c_str());
    std::printf("  colour: %s\n", commandAnswer(found.colour).c_str());
}

// Checks one file; its verdict, or DoesNotLoad after a diagnostic.
Verdict checkFile(const Argument& path, bool verbose) {
    Input input;
    std::string why;
    if (input.open(path, &why) < 0 || input.read(&why) < 0) {
        reportProblem(path.text, why);
        return Verdict::DoesNotLoad;
    }
    Findings found;
    found.header = input.header();
    if (int32_t rc = input.probe(&found.size); rc < 0) {
        const std::string summary = found.header.complete ? " (" + summaryOf(found) + ")" : "";
        std::printf("%s: does not load%s: %s\n", path.text.c_str(), summary.c_str(),
                    refusalText(found.header, rc).c_str());
        if (verbose && found.header.complete) printFields(found.header);
        return Verdict::DoesNotLoad;
    }
    findProblems(input, found);
    std::printf("%s: %s\n", path.text.c_str(), lineOf(found).c_str());
    if (verbose) printVerbose(found);
    return verdictOf(found);
}

}  // namespace

int runCheck(const Arguments& arguments) {
    CommandLine parsed;
    int status = kExitOk;
    if (!parseCommandLine("check", arguments, {"-v"}, &parsed, &status)) return status;
    if (parsed.operands.empty()) return usageError("check needs at least one FILE");
    Verdict worst = Verdict::Sound;
    for (const Argument& path : parsed.operands) {
        const Verdict verdict = checkFile(path, parsed.has("-v"));
        if (static_cast<int>(verdict) > static_cast<int>(worst)) worst = verdict;
    }
    switch (worst) {
        case Verdict::Sound: return kExitOk;
        case Verdict::Warnings: return kExitWarnings;
        case Verdict::DoesNotLoad: break;
    }
    return kExitFailed;
}

}  // namespace tool
