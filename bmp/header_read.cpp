#include "header_read.h"

#include <cstddef>

#include "file_mode.h"
#include "xsys.h"
#include "ximg_bmp.h"

namespace {

// Reads header fields one fread each, in file order, and counts the bytes that
// arrived. Each field is decoded from a zeroed buffer, so a short read leaves
// defined values; callers decide on the count before trusting any field.
class FieldReader {
public:
    explicit FieldReader(std::FILE* file) : file_(file) {}

    uint16_t u16() {
        uint8_t bytes[2] = {};
        bytesRead_ += std::fread(bytes, 1, sizeof bytes, file_);
        return bmp::readU16le(bytes);
    }
    uint32_t u32() {
        uint8_t bytes[4] = {};
        bytesRead_ += std::fread(bytes, 1, sizeof bytes, file_);
        return bmp::readU32le(bytes);
    }
    int32_t s32() { return static_cast<int32_t>(u32()); }

    size_t bytesRead() const { return bytesRead_; }

private:
    std::FILE* file_;
    size_t bytesRead_ = 0;
};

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

int32_t bmpReadFileHeader(BmpFileHeader* header, std::FILE* file) {
    *header = BmpFileHeader{};
    FieldReader reader(file);
    header->bfType = reader.u16();
    // A byte that did not arrive counts as not matching, so a file shorter
    // than the signature is "not a BMP" rather than "truncated".
    if (reader.bytesRead() != sizeof header->bfType || header->bfType != bmp::kSignature)
        return BMP_E_FORMAT;
    header->bfSize = reader.u32();
    header->bfReserved1 = reader.u16();
    header->bfReserved2 = reader.u16();
    header->bfOffBits = reader.u32();
    return reader.bytesRead() == kFileHeaderSize ? 0 : BMP_E_READ;
}

int32_t bmpReadInfoHeader(BmpInfoHeader* header, std::FILE* file) {
    *header = BmpInfoHeader{};
    FieldReader reader(file);
    // Exactly 40 bytes whatever biSize says; longer headers are the caller's
    // to skip.
    header->biSize = reader.u32();
    header->biWidth = reader.s32();
    header->biHeight = reader.s32();
    header->biPlanes = reader.u16();
    header->biBitCount = reader.u16();
    header->biCompression = reader.u32();
    header->biSizeImage = reader.u32();
    header->biXPelsPerMeter = reader.u32();
    header->biYPelsPerMeter = reader.u32();
    header->biClrUsed = reader.u32();
    header->biClrImportant = reader.u32();
    // A short read decides first; compression wins over the plane count.
    if (reader.bytesRead() != kInfoHeaderSize) return BMP_E_READ;
    if (header->biCompression != 0) return BMP_E_COMPRESSION;
    if (header->biPlanes != 1) return BMP_E_FORMAT;
    return 0;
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
