// SPDX-License-Identifier: MIT
// Internal: the BMP byte layout shared by the readers and writers — header
// records, little-endian field access, row geometry and size arithmetic.
// Names shared between files carry the library's prefix (bmpFunction,
// BmpType, kBmpConstant); names local to one file sit in an anonymous
// namespace without it.
#ifndef BMP_FORMAT_H
#define BMP_FORMAT_H

#include <cstdint>

inline constexpr uint16_t kBmpSignature = 0x4D42;  // "BM"
inline constexpr int32_t kBmpFileHeaderBytes = 14;
inline constexpr int32_t kBmpInfoHeaderBytes = 40;
inline constexpr int32_t kBmpPaletteEntries = 256;
inline constexpr int32_t kBmpPaletteEntryBytes = 4;
inline constexpr int32_t kBmpTrailerBytes = 20;
inline constexpr int32_t kBmpHeadersBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;  // 54
inline constexpr int32_t kBmpGreyPixelOffset =
    kBmpHeadersBytes + kBmpPaletteEntries * kBmpPaletteEntryBytes;  // 1078
inline constexpr int32_t kBmpWithPaletteOverhead = kBmpGreyPixelOffset + kBmpTrailerBytes;  // 1098
inline constexpr int32_t kBmpWithoutPaletteOverhead = kBmpHeadersBytes + kBmpTrailerBytes;  // 74
// Row blocks up to this size are sized as the header says; a larger one only
// once the input is known to hold its last byte, which costs a FILE two seeks
// and a read that a small file should not pay.
inline constexpr int64_t kBmpUncheckedBlockBytes = int64_t{1} << 20;

// Little-endian field access, independent of host byte order and alignment.
constexpr uint16_t bmpReadU16le(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}
constexpr uint32_t bmpReadU32le(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}
constexpr void bmpWriteU16le(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}
constexpr void bmpWriteU32le(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}

// The two header records, fields in file order.
struct BmpFileHeader {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};

struct BmpInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    uint32_t biXPelsPerMeter;
    uint32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

// Bytes that `width` pixels of `bitCount` bits occupy. 1 and 4 bits are formed
// in double precision: a non-integral positive product is rounded up, a
// negative one truncated toward zero. BMP_E_DEPTH for bit counts other than
// 1, 4, 8 and 24 (nothing stored); BMP_E_SIZE when 3 x width leaves int32.
int32_t bmpRowBytes(uint32_t bitCount, int32_t width, int32_t* rowBytes);

// The 4-byte stride of a row of `rowBytes` bytes: ((b - 1) / 4) * 4 + 4, so
// 0 bytes also give 4. BMP_E_SIZE when the result leaves int32.
int32_t bmpRowStride(int32_t rowBytes, int32_t* stride);

// a x b in signed 32 bits, or BMP_E_SIZE when the product leaves int32.
int32_t bmpMultiply32(int32_t a, int32_t b, int32_t* product);

// stride x height + overhead in signed 32 bits, or BMP_E_SIZE: the size rule
// of every written file and of the size query.
int32_t bmpStoredSize(int32_t stride, int32_t height, int32_t overhead, int32_t* size);

// Row count of a biHeight: its magnitude. BMP_E_SIZE for INT32_MIN.
int32_t bmpRowCount(int32_t biHeight, int32_t* rows);

// A row's pixel bytes and its stride, the one geometry rule of readers,
// writers and the size query.
struct BmpRowLayout {
    int32_t rowBytes;  // bmpRowBytes(bitCount, width)
    int32_t stride;    // bmpRowStride(rowBytes)
};

// bmpRowBytes, then bmpRowStride: BMP_E_DEPTH or BMP_E_SIZE as they give it.
int32_t bmpRowLayout(uint32_t bitCount, int32_t width, BmpRowLayout* layout);

// What a writer puts in the headers and between the rows of an image it stores.
struct BmpStoreGeometry {
    int32_t width;      // pixels per row (image record)
    int32_t height;     // rows in the header (image record)
    int32_t rowBytes;   // pixel bytes per row
    int32_t padding;    // zero bytes after each row: 0 to 3, or 4 for width 0
    int32_t fileSize;   // bfSize: stride x height + overhead
};

// The geometry of a width x height image stored at `bitCount` bits with
// `overhead` bytes besides the rows. BMP_E_SIZE for a negative width or height
// or for sizes that leave int32 (a height of 0 stores any width, as the
// overhead alone); BMP_E_DEPTH for a bit count without a row rule.
int32_t bmpStoreGeometry(int32_t width, int32_t height, uint32_t bitCount, int32_t overhead,
                         BmpStoreGeometry* geometry);

#endif
