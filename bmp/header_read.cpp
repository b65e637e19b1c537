// SPDX-License-Identifier: MIT
#include "header_read.h"

#include <array>
#include <cstddef>
#include <span>

#include "header_decode.h"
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

constexpr size_t kFileHeaderSize = static_cast<size_t>(kBmpFileHeaderBytes);
constexpr size_t kInfoHeaderSize = static_cast<size_t>(kBmpInfoHeaderBytes);


}  // namespace

int32_t bmpReadFileHeader(BmpFileHeader* header, BmpByteSource source) {
    std::array<uint8_t, kBmpFileHeaderBytes> bytes{};
    FieldReader reader(source, bytes);
    reader.field(kFileHeaderFieldWidths[0]);
    *header = bmpParseFileHeader(bytes);
    // A byte that did not arrive counts as not matching, so a file shorter
    // than the signature is "not a BMP" rather than "truncated".
    if (header->bfType != kBmpSignature) return BMP_E_FORMAT;
    reader.fields(std::span(kFileHeaderFieldWidths).subspan(1));
    *header = bmpParseFileHeader(bytes);
    return reader.bytesRead() == kFileHeaderSize ? 0 : BMP_E_READ;
}

int32_t bmpReadInfoHeader(BmpInfoHeader* header, BmpByteSource source) {
    std::array<uint8_t, kBmpInfoHeaderBytes> bytes{};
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
