// SPDX-License-Identifier: MIT
#include "header_read.h"

#include <array>
#include <cstddef>
#include <span>

#include "file_mode.h"
#include "header_decode.h"
#include "xsys.h"
#include "ximg_bmp.h"

namespace {

// Byte widths of the header fields, in file order.
constexpr std::array<size_t, 5> kFileHeaderFieldWidths{2, 4, 2, 2, 4};
constexpr std::array<size_t, 11> kInfoHeaderFieldWidths{4, 4, 4, 2, 2, 4, 4, 4, 4, 4, 4};

// Reads header fields one read each, in file order, into their place in a
// zeroed copy of the header's bytes, and counts the bytes that arrived: a
// short read leaves zeros, and callers decide on the count before trusting
// any field.
class FieldReader {
public:
    FieldReader(BmpByteSource source, std::span<uint8_t> bytes) : source_(source), bytes_(bytes) {}

    void field(size_t width) {
        bytesRead_ += source_.read(source_.context, bytes_.data() + offset_, width);
        offset_ += width;
    }
    void fields(std::span<const size_t> widths) {
        for (const size_t width : widths) field(width);
    }

    size_t bytesRead() const { return bytesRead_; }

private:
    BmpByteSource source_;
    std::span<uint8_t> bytes_;
    size_t offset_ = 0;
    size_t bytesRead_ = 0;
};

size_t readFromFile(void* file, uint8_t* destination, size_t count) {
    return std::fread(destination, 1, count, static_cast<std::FILE*>(file));
}

BmpByteSource fileSource(std::FILE* file) { return BmpByteSource{file, readFromFile}; }

constexpr size_t kFileHeaderSize = static_cast<size_t>(bmp::kFileHeaderBytes);
constexpr size_t kInfoHeaderSize = static_cast<size_t>(bmp::kInfoHeaderBytes);

// Both headers from the current position: the file header first, the info
// header only when the file header passed.
int32_t readHeaders(std::FILE* file, BmpInfoHeader* info) {
    BmpFileHeader fileHeader{};
    if (int32_t rc = bmpReadFileHeader(&fileHeader, file); rc < 0) return rc;
    return bmpReadInfoHeader(info, file);
}

}  // namespace

int32_t bmpReadFileHeader(BmpFileHeader* header, BmpByteSource source) {
    std::array<uint8_t, bmp::kFileHeaderBytes> bytes{};
    FieldReader reader(source, bytes);
    reader.field(kFileHeaderFieldWidths[0]);
    *header = bmpParseFileHeader(bytes);
    // A byte that did not arrive counts as not matching, so a file shorter
    // than the signature is "not a BMP" rather than "truncated".
    if (header->bfType != bmp::kSignature) return BMP_E_FORMAT;
    reader.fields(std::span(kFileHeaderFieldWidths).subspan(1));
    *header = bmpParseFileHeader(bytes);
    return reader.bytesRead() == kFileHeaderSize ? 0 : BMP_E_READ;
}

int32_t bmpReadInfoHeader(BmpInfoHeader* header, BmpByteSource source) {
    std::array<uint8_t, bmp::kInfoHeaderBytes> bytes{};
    FieldReader reader(source, bytes);
    // Exactly 40 bytes whatever biSize says; longer headers are the caller's
    // to skip.
    reader.fields(kInfoHeaderFieldWidths);
    *header = bmpParseInfoHeader(bytes);
    // A short read decides first.
    if (reader.bytesRead() != kInfoHeaderSize) return BMP_E_READ;
    return bmpCheckInfoCoding(*header);
}

int32_t bmpReadFileHeader(BmpFileHeader* header, std::FILE* file) {
    return bmpReadFileHeader(header, fileSource(file));
}

int32_t bmpReadInfoHeader(BmpInfoHeader* header, std::FILE* file) {
    return bmpReadInfoHeader(header, fileSource(file));
}

extern "C" XIMG_BMP_API int32_t ximg_bmpGetImageSize(FILE* file, int32_t* width,
                                                     int32_t* height, uint32_t* bitsPerPixel) {
    // Outputs that exist read 0 after every refusal, a null FILE's included.
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    if (bitsPerPixel != nullptr) *bitsPerPixel = 0;
    if (!file || !width || !height || !bitsPerPixel) return XSYS_E_INVALIDARG;
    if (const int32_t mode = bmpRefuseTextMode(file); mode < 0) return mode;
    std::fpos_t saved{};
    if (std::fgetpos(file, &saved) != 0) return BMP_E_POSITION;
    const bool hadError = std::ferror(file) != 0;

    BmpInfoHeader info{};
    int32_t result = readHeaders(file, &info);
    if (result >= 0) {
        *width = info.biWidth;
        *height = info.biHeight;
        *bitsPerPixel = info.biBitCount;
    }
    // The caller's position comes back whatever the readers found; a failed
    // restore outranks every other result.
    if (std::fsetpos(file, &saved) != 0) return BMP_E_POSITION;
    // Not every C runtime clears the end-of-file mark in fsetpos. The marks
    // our reads set go; an error mark the caller already had stays.
    if (!hadError) std::clearerr(file);
    return result;
}
