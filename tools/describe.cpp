// SPDX-License-Identifier: MIT
#include "describe.h"

#include <climits>
#include <cstdlib>

#include "commands.h"
#include "ximg_bmp.h"
#include "ximg_bmp_results.h"

namespace tool {

namespace {

// The conversions, as the README gives them (ImageMagick 6; `magick` in 7).
constexpr const char* kUncompress = "convert in.bmp -compress None BMP3:out.bmp";
constexpr const char* kTrueColour = "convert in.bmp -alpha off -type TrueColor BMP3:out.bmp";

constexpr uint32_t kWindowsInfoBytes = 40;
constexpr uint32_t kOs2CoreBytes = 12;

bool startsWith(const Bytes& head, std::initializer_list<uint8_t> signature) {
    if (head.size() < signature.size()) return false;
    size_t at = 0;
    for (uint8_t byte : signature)
        if (head[at++] != byte) return false;
    return true;
}

// Printable ASCII, white space and bytes of UTF-8 sequences only.
bool looksLikeText(const Bytes& head) {
    for (uint8_t byte : head)
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') return false;
    return !head.empty();
}

FileKind kindOf(const Bytes& head) {
    if (head.empty()) return FileKind::Empty;
    if (startsWith(head, {'B', 'M'})) return FileKind::Bmp;
    if (startsWith(head, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return FileKind::Png;
    if (startsWith(head, {0xFF, 0xD8, 0xFF})) return FileKind::Jpeg;
    if (startsWith(head, {'G', 'I', 'F', '8'})) return FileKind::Gif;
    if (looksLikeText(head)) return FileKind::Text;
    return FileKind::Unknown;
}

// The OS/2 1.x header: width, height, planes and bit count in 16 bits each.
void readCoreHeader(const Bytes& head, Header& header) {
    header.width = readU16le(head, 18);
    header.height = readU16le(head, 20);
    header.planes = readU16le(head, 22);
    header.bits = readU16le(head, 24);
}

// The Windows header, and the OS/2 2.x header, which begins as it does.
void readInfoHeader(const Bytes& head, Header& header) {
    header.width = static_cast<int32_t>(readU32le(head, 18));
    header.height = static_cast<int32_t>(readU32le(head, 22));
    header.planes = readU16le(head, 26);
    header.bits = readU16le(head, 28);
    if (header.infoSize < 20 && isOs2(header)) return;  // the short OS/2 2.x form ends here
    header.compression = readU32le(head, 30);
    header.sizeImage = readU32le(head, 34);
    header.clrUsed = readU32le(head, 46);
}

std::string compressionName(const Header& header) {
    switch (header.compression) {
        case 1: return "RLE8";
        case 2: return "RLE4";
        case 3: return isOs2(header) ? "Huffman 1D" : "bit fields";
        case 4: return isOs2(header) ? "RLE24" : "JPEG inside";
        case 5: return "PNG inside";
        case 6: return "alpha bit fields";
        default: return "compression " + std::to_string(header.compression);
    }
}

std::string withConversion(const std::string& reason, int32_t rc, const char* command) {
    std::string text = reason + " (" + ximg_bmpResultName(rc) + ")";
    if (command != nullptr) text += std::string("; convert with ImageMagick: ") + command;
    return text;
}

std::string notBmpText(FileKind kind, int32_t rc) {
    switch (kind) {
        case FileKind::Empty: return withConversion("the file is empty", rc, nullptr);
        case FileKind::Png:
            return withConversion("a PNG image, not a BMP", rc, "convert in.png -alpha off -type TrueColor BMP3:out.bmp");
        case FileKind::Jpeg:
            return withConversion("a JPEG image, not a BMP", rc, "convert in.jpg -alpha off -type TrueColor BMP3:out.bmp");
        case FileKind::Gif:
            return withConversion("a GIF image, not a BMP", rc, "convert in.gif -alpha off -type TrueColor BMP3:out.bmp");
        case FileKind::Text: return withConversion("text, not a BMP", rc, nullptr);
        default: return describeResult(rc);
    }
}

std::string compressionText(const Header& header, int32_t rc) {
    const std::string name = compressionName(header);
    const std::string only = "; only uncompressed BMPs load";
    switch (header.compression) {
        case 1:
        case 2: return withConversion("run-length compressed (" + name + ")" + only, rc, kUncompress);
        case 3:
        case 6: return withConversion("stored as " + name + only, rc, kTrueColour);
        case 4:
        case 5: return withConversion("a " + name.substr(0, name.find(' ')) + " image inside a BMP header" + only, rc, kTrueColour);
        default: return withConversion(name + only, rc, nullptr);
    }
}

std::string os2Form(const Header& header) {
    return "an OS/2 bitmap with a " + std::to_string(header.infoSize) + "-byte info header";
}

// The stride rule of the format: 0 bytes also take 4.
uint64_t strideOf(uint64_t rowBytes) { return rowBytes == 0 ? 4 : (rowBytes + 3) / 4 * 4; }

// What the written file would take, in 64 bits: the palette, headers and
// trailer besides the rows, as both stdio writers write them.
uint64_t writtenBytes(const ImageSize& size, ImageFamily family) {
    const uint64_t width = static_cast<uint64_t>(size.width);
    const uint64_t rows = static_cast<uint64_t>(std::llabs(int64_t{size.height}));
    const uint64_t rowBytes = family == ImageFamily::Grey ? width : 3 * width;
    return strideOf(rowBytes) * rows + 1098;
}

}  // namespace

int32_t writerLimit(const ImageSize& size, ImageFamily family, std::string* why) {
    // The loaders answer for widths and heights that no image can have.
    if (size.width < 0 || size.height == INT32_MIN) return 0;
    const int32_t rows = size.height < 0 ? -size.height : size.height;
    int32_t bytes = 0;
    int32_t rc = 0;
    if (family == ImageFamily::Grey) {
        rc = ximg_bmpGetStorageSize(size.width, rows, 8, &bytes);
    } else {
        // The stdio colour writer adds the grey palette to the rows the
        // memory writer counts: an 8-bit image three times as wide has its
        // rows and its overhead.
        rc = ximg_bmpGetStorageSize(size.width, rows, 24, &bytes);
        if (rc >= 0) rc = size.width > INT32_MAX / 3 ? BMP_E_SIZE : ximg_bmpGetStorageSize(3 * size.width, rows, 8, &bytes);
    }
    if (rc >= 0) return 0;
    const bool grey = family == ImageFamily::Grey;
    *why = std::string("too large for ") + (grey ? "grey" : "colour") + ": the " + (grey ? "8" : "24") +
           "-bit BMP it writes would take " + std::to_string(writtenBytes(size, family)) +
           " bytes, more than the " + std::to_string(INT32_MAX) + " a BMP can hold (" + ximg_bmpResultName(rc) +
           ")";
    return rc;
}

bool isOs2(const Header& header) {
    return header.infoSize == kOs2CoreBytes || header.infoSize == 16 || header.infoSize == 64;
}

Header readHeader(const Bytes& head, uint64_t length) {
    Header header;
    header.length = length;
    header.kind = kindOf(head);
    if (header.kind != FileKind::Bmp || head.size() < 18) return header;
    header.fileSize = readU32le(head, 2);
    header.offBits = readU32le(head, 10);
    header.infoSize = readU32le(head, 14);
    // The library reads 40 bytes of info header whatever its length says.
    const uint64_t needed = 14 + (isOs2(header) ? header.infoSize : kWindowsInfoBytes);
    if (head.size() < needed) return header;
    header.complete = true;
    if (header.infoSize == kOs2CoreBytes) {
        readCoreHeader(head, header);
    } else {
        readInfoHeader(head, header);
    }
    return header;
}

std::string headerSummary(const Header& header) {
    const int64_t rows = std::llabs(int64_t{header.height});
    std::string text = std::to_string(header.width) + "x" + std::to_string(rows) + ", " +
                       (header.height < 0 ? "top-down" : "bottom-up") + ", " + std::to_string(header.bits) +
                       " bpp";
    if (header.compression != 0) text += ", " + compressionName(header);
    if (isOs2(header)) text += ", OS/2 form (" + std::to_string(header.infoSize) + "-byte info header)";
    return text;
}

std::string refusalText(const Header& header, int32_t rc) {
    // The library's own refusals of a file that is no BMP; a platform code
    // (a file that is missing, unreadable) speaks for itself.
    const bool formatOrRead = rc == BMP_E_FORMAT || rc == BMP_E_READ;
    if (header.kind != FileKind::Bmp) return formatOrRead ? notBmpText(header.kind, rc) : describeResult(rc);
    // Named whatever the code: the library reads the bytes after an OS/2
    // header as the rest of a Windows one.
    if (header.length >= 18 && isOs2(header))
        return withConversion(os2Form(header) + "; only the Windows form loads", rc, kUncompress);
    if (!header.complete) return describeResult(rc);
    if (rc == BMP_E_COMPRESSION) return compressionText(header, rc);
    if (rc == BMP_E_DEPTH) {
        const bool convertible = header.bits == 16 || header.bits == 32;
        return withConversion(std::to_string(header.bits) + " bits per pixel; only 1, 4, 8 and 24 load", rc,
                              convertible ? kTrueColour : nullptr);
    }
    if (rc == BMP_E_FORMAT && header.planes != 1)
        return withConversion("biPlanes is " + std::to_string(header.planes) + "; a BMP has 1", rc, nullptr);
    return describeResult(rc);
}

std::string os2Warning(const Header& header) {
    return os2Form(header) + ", read as if it were the 40-byte Windows header; convert with ImageMagick: " +
           kUncompress;
}

}  // namespace tool
