// SPDX-License-Identifier: MIT
#include "bench_files.h"

#include <stdexcept>

namespace bench {

// Builds the benchmark's pictures and BMP files from a seeded generator, so the same size gives
// the same bytes on each run. Random rows go into images, which the codec's own writers turn into
// 24-bit and 8-bit files, while the 1-bit file is assembled byte by byte. A negative result from
// sizing, allocating or storing ends in std::runtime_error.
void put32(Bytes& out, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

namespace {

void fillStorage(ximg_image8& plane, uint32_t seed) {
    ximg_window window{};
    if (ximg_window_init(&window, &plane) < 0) throw std::runtime_error("window");
    for (int32_t y = 0; y < window.height; ++y) {
        Bytes row = randomBytes(static_cast<size_t>(window.width), seed + static_cast<uint32_t>(y));
        // Widening y before the multiplication keeps the row offset out of 32-bit arithmetic. Only
        // width bytes are written, so any stride padding keeps its content.
        std::copy(row.begin(), row.end(), window.data + static_cast<ptrdiff_t>(y) * window.stride);
    }
}

}  // namespace

Bytes randomBytes(size_t count, uint32_t seed) {
    Bytes out(count);
    // Xorshift never leaves a zero state, so the + 1 matters for seed 0, which starts at 1.
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (uint8_t& byte : out) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<uint8_t>(state >> 32);
    }
    return out;
}

void makeRandomPlanes(int32_t size, ximg_image3Plane8* image) {
    xstd_rect32 rect{};
    ximg_image3Plane8_construct(image);
    if (xstd_rect32_init(&rect, 0, 0, size, size) < 0 || ximg_image3Plane8_assignNewRect(image, &rect) < 0)
        throw std::runtime_error("planes");
    // Each row adds its y to the seed, so planes start 100003 apart: at 4096 rows plane 0 uses
    // seeds 0 to 4095 and plane 1 starts at 100003, with no row repeated.
    for (uint32_t plane = 0; plane < 3; ++plane) fillStorage(image->planes[plane], plane * 100003u);
}

void makeRandomGrey(int32_t size, ximg_image8* image) {
    xstd_rect32 rect{};
    ximg_image8_construct(image);
    if (xstd_rect32_init(&rect, 0, 0, size, size) < 0 || ximg_image8_assignNewRect(image, &rect) < 0)
        throw std::runtime_error("grey");
    fillStorage(*image, 7u);
}

Bytes colourFile(int32_t size) {
    ximg_image3Plane8 planes{};
    makeRandomPlanes(size, &planes);
    int32_t bytes = 0;
    if (ximg_bmpGetStorageSize(size, size, 24, &bytes) < 0) throw std::runtime_error("size");
    Bytes file(static_cast<size_t>(bytes));
    const int32_t rc = ximg_bmpStoreToMemory24(file.data(), &planes);
    // Destructed before rc is checked, so that a failed store does not leak the planes when it
    // throws.
    ximg_image3Plane8_destruct(&planes);
    if (rc < 0) throw std::runtime_error("store24");
    return file;
}

Bytes greyFile8(int32_t size) {
    ximg_image8 grey{};
    makeRandomGrey(size, &grey);
    int32_t bytes = 0;
    if (ximg_bmpGetStorageSize(size, size, 8, &bytes) < 0) throw std::runtime_error("size");
    Bytes file(static_cast<size_t>(bytes));
    const int32_t rc = ximg_bmpStoreToMemory8(file.data(), &grey);
    ximg_image8_destruct(&grey);
    if (rc < 0) throw std::runtime_error("store8");
    return file;
}

// Entries from byte 54 on: blue, green, red, reserved.
Bytes paletteFile8(int32_t size) {
    Bytes file = greyFile8(size);
    const Bytes palette = randomBytes(1024, 13u);
    // 256 entries of 4 bytes replace bytes 54 to 1077; the pixel indices behind them stay those of
    // greyFile8.
    std::copy(palette.begin(), palette.end(), file.begin() + 54);
    return file;
}

// A 1-bit file with a black-and-white palette: headers, 2 entries, rows.
Bytes greyFile1(int32_t size) {
    // Rows are padded to whole 32-bit words: 33 pixels give 64 / 32 * 4 = 8 bytes.
    const size_t stride = (static_cast<size_t>(size) + 31) / 32 * 4;
    const size_t offBits = 54 + 8;
    Bytes file(offBits + stride * static_cast<size_t>(size), 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, static_cast<uint32_t>(file.size()));
    put32(file, 10, static_cast<uint32_t>(offBits));
    put32(file, 14, 40);
    put32(file, 18, static_cast<uint32_t>(size));
    put32(file, 22, static_cast<uint32_t>(size));
    file[26] = 1;
    file[28] = 1;
    put32(file, 46, 2);
    // Entry 1 becomes white with its reserved byte left 0; entry 0, at byte 54, is already black
    // from the zero fill.
    for (size_t i = 0; i < 3; ++i) file[58 + i] = 255;
    Bytes rows = randomBytes(stride * static_cast<size_t>(size), 11u);
    std::copy(rows.begin(), rows.end(), file.begin() + static_cast<ptrdiff_t>(offBits));
    return file;
}

}  // namespace bench
