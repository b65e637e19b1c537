// SPDX-License-Identifier: MIT
// What a file is, read from its first bytes, and why it does not load, in
// words a user can act on: the size, row order, depth and compression a BMP's
// headers give, the kind of file a non-BMP's first bytes show, and the
// ImageMagick command that turns it into a file that loads.
#ifndef XIMG_BMP_TOOL_DESCRIBE_H
#define XIMG_BMP_TOOL_DESCRIBE_H

#include <cstdint>
#include <string>

#include "images.h"

namespace tool {

// Bytes from the start of a file that readHeader looks at: the file header
// and the longest OS/2 info header.
inline constexpr size_t kHeaderBytes = 14 + 64;

// What the probe reports.
struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bits = 0;
};

enum class ImageFamily { Grey, Colour };

// 0 when the grey or colour command's writer can store the image that a file
// of `size` loads into; otherwise BMP_E_SIZE, with `why` saying how large the
// written file would be. Asked of the size query, before anything is loaded.
int32_t writerLimit(const ImageSize& size, ImageFamily family, std::string* why);

enum class FileKind { Empty, Png, Jpeg, Gif, Text, Unknown, Bmp };

// The header fields, as the file holds them.
struct Header {
    FileKind kind = FileKind::Unknown;
    bool complete = false;  // "BM" and the whole info header its length names
    uint64_t length = 0;    // bytes in the file
    uint32_t fileSize = 0;
    uint32_t offBits = 0;
    uint32_t infoSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bits = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    uint32_t clrUsed = 0;
};

// `head` holds the first bytes of a file of `length` bytes (kHeaderBytes, or
// all of a shorter file).
Header readHeader(const Bytes& head, uint64_t length);
// A 12-, 16- or 64-byte info header: the OS/2 forms, which the library reads
// as if the 40-byte Windows header stood there.
bool isOs2(const Header& header);
// "640x480, top-down, 24 bpp", then the compression by name ("RLE8") and the
// OS/2 form where there is one; for a complete header only.
std::string headerSummary(const Header& header);
// Why a file with `header` gives the failure `rc`: "REASON (CODE)", and where
// ImageMagick makes a file that loads, "; convert with ImageMagick: COMMAND".
std::string refusalText(const Header& header, int32_t rc);
// The warning for an OS/2 file the library loaded all the same.
std::string os2Warning(const Header& header);

}  // namespace tool

#endif
