// SPDX-License-Identifier: MIT
#include "bmp_builder.h"

#include <stdexcept>

namespace test {

namespace {

// Assembles BMP files byte by byte, low byte first. Pictures are packed into padded rows, a layout
// joins those rows with header values, and buildBmp writes the parts out in file order. The file
// size and pixel offset are derived only where the layout leaves them unset, so a test can store
// values that contradict the contents. Seeded generators give repeatable pixels, and
// bounds-checked accessors read or patch fields in the finished bytes.
void put16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void packRow(uint16_t bitCount, int32_t width, const Bytes& row, Bytes& out) {
    const size_t start = out.size();
    // The new bytes must start as zero: they become the row's padding, and the 1 and 4 bit cases
    // OR pixels into them. The row must hold no more samples than the width allows, as the loops
    // below run to row.size().
    out.resize(start + static_cast<size_t>(rowStride(bitCount, width)), 0);
    uint8_t* dst = out.data() + start;
    switch (bitCount) {
        case 24:
        case 8:
            for (size_t i = 0; i < row.size(); ++i) dst[i] = row[i];
            break;
        case 4:
            // The first pixel of each pair takes the high nibble: indices 1, 2, 3 become 0x12
            // 0x30.
            for (size_t i = 0; i < row.size(); ++i)
                dst[i / 2] = static_cast<uint8_t>(dst[i / 2] | ((row[i] & 0x0F) << (i % 2 ? 0 : 4)));
            break;
        case 1:
            // The leftmost pixel goes into the top bit: indices 1, 0, 1 become 0xA0.
            for (size_t i = 0; i < row.size(); ++i)
                dst[i / 8] = static_cast<uint8_t>(dst[i / 8] | ((row[i] & 1) << (7 - i % 8)));
            break;
        default:
            throw std::invalid_argument("packRows: bit count must be 1, 4, 8 or 24");
    }
}

}  // namespace

int32_t rowBytes(uint16_t bitCount, int32_t width) {
    switch (bitCount) {
        // Rounds up to whole bytes, so 9 pixels take (9 + 7) / 8 = 2.
        case 1: return (width + 7) / 8;
        case 4: return (width + 1) / 2;
        case 8: return width;
        case 24: return 3 * width;
        default: return width * bitCount / 8;
    }
}

int32_t rowStride(uint16_t bitCount, int32_t width) {
    // Rounds up to a multiple of 4 without adding a full word to a row that already fits: 9 bytes
    // give 8 / 4 * 4 + 4 = 12, and 12 bytes give 11 / 4 * 4 + 4 = 12.
    return (rowBytes(bitCount, width) - 1) / 4 * 4 + 4;
}

Bytes packRows(uint16_t bitCount, int32_t width, const Picture& picture, bool bottomUp) {
    Bytes out;
    if (bottomUp) {
        for (auto row = picture.rbegin(); row != picture.rend(); ++row) packRow(bitCount, width, *row, out);
    } else {
        for (const Bytes& row : picture) packRow(bitCount, width, row, out);
    }
    return out;
}

BmpLayout pictureLayout(uint16_t bitCount, int32_t width, const Picture& picture, bool bottomUp) {
    BmpLayout layout;
    layout.bitCount = bitCount;
    layout.width = width;
    const auto rows = static_cast<int32_t>(picture.size());
    // The sign of the height carries the row order, so it must agree with the order packRows is
    // given below.
    layout.height = bottomUp ? rows : -rows;
    layout.pixels = packRows(bitCount, width, picture, bottomUp);
    return layout;
}

Bytes buildBmp(const BmpLayout& layout) {
    Bytes extension;
    if (layout.headerExtension) {
        // An explicit extension is used at its own length, even where that disagrees with
        // infoSize.
        extension = *layout.headerExtension;
    } else if (layout.infoSize > 40) {
        extension.assign(layout.infoSize - 40, 0);
    }
    // 54 is the 14-byte file header plus the 40 info header bytes written below. With 256 palette
    // entries and no extension or gap, the rows start at 54 + 1024 = 1078.
    const size_t rowsStart = 54 + extension.size() + layout.palette.size() * 4 + layout.gap.size();
    const size_t total = rowsStart + layout.pixels.size() + layout.tail.size();

    Bytes out;
    out.reserve(total);
    put16(out, layout.type);
    put32(out, layout.fileSize.value_or(static_cast<uint32_t>(total)));
    put16(out, layout.reserved1);
    put16(out, layout.reserved2);
    put32(out, layout.offBits.value_or(static_cast<uint32_t>(rowsStart)));
    put32(out, layout.infoSize);
    put32(out, static_cast<uint32_t>(layout.width));
    // A negative height is stored in two's complement: -2 becomes FE FF FF FF.
    put32(out, static_cast<uint32_t>(layout.height));
    put16(out, layout.planes);
    put16(out, layout.bitCount);
    put32(out, layout.compression);
    put32(out, layout.sizeImage);
    put32(out, layout.xPelsPerMeter);
    put32(out, layout.yPelsPerMeter);
    put32(out, layout.clrUsed);
    put32(out, layout.clrImportant);
    out.insert(out.end(), extension.begin(), extension.end());
    for (const PaletteEntry& entry : layout.palette) out.insert(out.end(), entry.begin(), entry.end());
    out.insert(out.end(), layout.gap.begin(), layout.gap.end());
    out.insert(out.end(), layout.pixels.begin(), layout.pixels.end());
    out.insert(out.end(), layout.tail.begin(), layout.tail.end());
    return out;
}

std::vector<PaletteEntry> greyPalette(int entries) {
    std::vector<PaletteEntry> palette;
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<uint8_t>(i);
        palette.push_back({v, v, v, 0});
    }
    return palette;
}

Bytes imageTrailer(uint32_t bitsWord, uint32_t userWord0, uint32_t userWord1) {
    Bytes out;
    put32(out, 0x11ad73f2);
    put32(out, 0);
    put32(out, bitsWord);
    put32(out, userWord0);
    put32(out, userWord1);
    return out;
}

Bytes randomBytes(size_t count, uint32_t seed) {
    Bytes out(count);
    // The added 1 gives seed 0 a nonzero state; xorshift would never leave zero.
    uint32_t state = seed * 2654435761u + 1u;
    for (uint8_t& byte : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return out;
}

Picture randomPicture(int32_t rowLength, int32_t rows, uint32_t seed, int maxValue) {
    Picture picture;
    for (int32_t r = 0; r < rows; ++r) {
        // The multiplier spaces the row seeds apart, so rows do not all repeat the same bytes.
        Bytes row = randomBytes(static_cast<size_t>(rowLength), seed + static_cast<uint32_t>(r) * 7919u);
        // A maxValue of 256 leaves the bytes as they are, 16 or 2 gives indices for 4 or 1 bits,
        // and zero is not allowed.
        for (uint8_t& v : row) v = static_cast<uint8_t>(v % maxValue);
        picture.push_back(std::move(row));
    }
    return picture;
}

// at() throws std::out_of_range when any of the four bytes lies past the end, so a wrong offset
// fails the test instead of reading stray memory.
uint32_t readU32(const Bytes& bytes, size_t offset) {
    return static_cast<uint32_t>(bytes.at(offset)) | (static_cast<uint32_t>(bytes.at(offset + 1)) << 8) |
           (static_cast<uint32_t>(bytes.at(offset + 2)) << 16) |
           (static_cast<uint32_t>(bytes.at(offset + 3)) << 24);
}

uint16_t readU16(const Bytes& bytes, size_t offset) {
    return static_cast<uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

void writeU32(Bytes& bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

void writeU16(Bytes& bytes, size_t offset, uint16_t value) {
    bytes.at(offset) = static_cast<uint8_t>(value);
    bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

}  // namespace test
