// SPDX-License-Identifier: MIT
#include "header_decode.h"

#include "ximg_bmp.h"


// Turns the raw bytes of the two BMP headers into fields, and those fields into the record the
// loaders work from. The parsers only assemble little-endian values and judge nothing; the checks
// come afterwards and report through return codes. bmpDecodeHeaders replaces the whole record, so
// it has to run before bmpDecodeRowGeometry, which reads bitCount and width from it and adds the
// row sizes.
BmpFileHeader bmpParseFileHeader(std::span<const uint8_t, kBmpFileHeaderBytes> bytes) {
    BmpFileHeader header{};
    header.bfType = bmpReadU16le(&bytes[0]);
    header.bfSize = bmpReadU32le(&bytes[2]);
    header.bfReserved1 = bmpReadU16le(&bytes[6]);
    header.bfReserved2 = bmpReadU16le(&bytes[8]);
    header.bfOffBits = bmpReadU32le(&bytes[10]);
    return header;
}

BmpInfoHeader bmpParseInfoHeader(std::span<const uint8_t, kBmpInfoHeaderBytes> bytes) {
    BmpInfoHeader header{};
    header.biSize = bmpReadU32le(&bytes[0]);
    // The cast keeps the bit pattern, so stored bytes FF FF FF FF become -1 and the later sign
    // tests work.
    header.biWidth = static_cast<int32_t>(bmpReadU32le(&bytes[4]));
    header.biHeight = static_cast<int32_t>(bmpReadU32le(&bytes[8]));
    header.biPlanes = bmpReadU16le(&bytes[12]);
    header.biBitCount = bmpReadU16le(&bytes[14]);
    header.biCompression = bmpReadU32le(&bytes[16]);
    header.biSizeImage = bmpReadU32le(&bytes[20]);
    header.biXPelsPerMeter = bmpReadU32le(&bytes[24]);
    header.biYPelsPerMeter = bmpReadU32le(&bytes[28]);
    header.biClrUsed = bmpReadU32le(&bytes[32]);
    header.biClrImportant = bmpReadU32le(&bytes[36]);
    return header;
}

int32_t bmpCheckInfoCoding(const BmpInfoHeader& info) {
    if (info.biCompression != 0) return BMP_E_COMPRESSION;
    if (info.biPlanes != 1) return BMP_E_FORMAT;
    return 0;
}

int32_t bmpDecodeHeaders(const BmpFileHeader& file, const BmpInfoHeader& info,
                         BmpHeaderRecord* record) {
    if (info.biSize < static_cast<uint32_t>(kBmpInfoHeaderBytes)) return BMP_E_FORMAT;
    if (info.biWidth < 0) return BMP_E_SIZE;
    int32_t rows = 0;
    if (int32_t rc = bmpRowCount(info.biHeight, &rows); rc < 0) return rc;
    // Built aside and copied at the end, so a refused header leaves the caller's record untouched.
    BmpHeaderRecord decoded{};
    decoded.pixelOffset = file.bfOffBits;
    decoded.infoSize = info.biSize;
    decoded.width = info.biWidth;
    decoded.rows = rows;
    decoded.topDown = info.biHeight < 0;
    decoded.bitCount = info.biBitCount;
    decoded.coloursUsed = info.biClrUsed;
    *record = decoded;
    return 0;
}

int32_t bmpDecodeRowGeometry(BmpHeaderRecord* record) {
    BmpRowLayout layout{};
    const int32_t status = bmpRowLayout(record->bitCount, record->width, &layout);
    // Returning 0 here leaves rowBytes and stride as they were, 0 after bmpDecodeHeaders, so
    // callers must look at depthStatus before using them.
    if (status == BMP_E_DEPTH) {
        record->depthStatus = status;
        return 0;
    }
    if (status < 0) return status;
    record->rowBytes = layout.rowBytes;
    record->stride = layout.stride;
    return 0;
}
