// SPDX-License-Identifier: MIT
// Load, store, load again: whatever the loaders accept, the writers store as a
// file that loads back to the same pixels, and the stdio and memory writers
// agree byte for byte where their forms are meant to be equal.
#include <vector>

#include "fuzz_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

#if defined(_WIN32)
// Everything a stdio writer produces, read back from a scratch file.
template <typename Image, typename Store>
Bytes storeThroughFile(const Image& image, Store store) {
    fuzz::FilePtr file = fuzz::scratchFile();
    fuzz::check(file != nullptr, "scratch file");
    fuzz::check(store(file.get(), &image) >= 0, "stdio writer failed");
    std::rewind(file.get());
    Bytes bytes;
    uint8_t buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    fuzz::check(std::ferror(file.get()) == 0, "scratch file read");
    return bytes;
}
#else
// Everything a stdio writer produces, captured through a growing memory FILE.
template <typename Image, typename Store>
Bytes storeThroughFile(const Image& image, Store store) {
    char* buffer = nullptr;
    size_t length = 0;
    std::FILE* file = open_memstream(&buffer, &length);
    fuzz::check(file != nullptr, "open_memstream");
    fuzz::check(store(file, &image) >= 0, "stdio writer failed");
    fuzz::check(std::fclose(file) == 0, "memory stream close");
    Bytes bytes(buffer, buffer + length);
    std::free(buffer);
    return bytes;
}
#endif

// A picture loads with rows past 2 GiB, but a stored file's size must fit
// int32: the query's refusal of such a size is the writers' too.
bool storable(int32_t width, int32_t height, uint32_t bits) {
    int32_t size = 0;
    const int32_t result = ximg_bmpGetStorageSize(width, height, bits, &size);
    fuzz::check(result >= 0 || result == BMP_E_SIZE, "size query");
    return result >= 0;
}

Bytes storeGreyToMemory(const ximg_image8& image) {
    int32_t size = 0;
    fuzz::check(ximg_bmpGetStorageSize(image.width, image.height, 8, &size) >= 0, "grey size query");
    Bytes block(static_cast<size_t>(size));
    fuzz::check(ximg_bmpStoreToMemory8(block.data(), &image) >= 0, "grey memory writer");
    return block;
}

void greyRoundTrip(const uint8_t* data, size_t size) {
    fuzz::Grey loaded;
    if (ximg_bmpLoadFromMemory8(data, static_cast<int32_t>(size), &loaded.image) < 0) return;
    if (!storable(loaded.image.width, loaded.image.height, 8)) {
        uint8_t untouched = 0;
        fuzz::check(ximg_bmpStoreToMemory8(&untouched, &loaded.image) == BMP_E_SIZE,
                    "grey memory writer stores what the query refuses");
        return;
    }

    const Bytes block = storeGreyToMemory(loaded.image);
    fuzz::check(block == storeThroughFile(loaded.image, ximg_bmpStore8),
                "grey stdio and memory forms differ");
    fuzz::Grey reloaded;
    // A 0-row image stores at any width, but an 8-bit row stride beyond
    // int32 (a 1- or 4-bit picture over 2147483644 wide) is refused on load.
    if (loaded.image.height == 0 && loaded.image.width > INT32_MAX - 3) {
        fuzz::check(ximg_bmpLoadFromMemory8(block.data(), static_cast<int32_t>(block.size()),
                                            &reloaded.image) == BMP_E_SIZE,
                    "stored 0-row grey file of a stride beyond int32 not refused");
        return;
    }
    fuzz::check(ximg_bmpLoadFromMemory8(block.data(), static_cast<int32_t>(block.size()),
                                        &reloaded.image) >= 0,
                "stored grey file does not load");
    fuzz::check(fuzz::samePixels(loaded.image, reloaded.image), "grey pixels changed");
}

void checkLoadsBack(const Bytes& stored, const ximg_image3Plane8& original) {
    fuzz::FilePtr file = fuzz::readOnlyFile(stored.data(), stored.size());
    fuzz::check(file != nullptr, "FILE over the stored colour file");
    fuzz::Colour reloaded;
    fuzz::check(ximg_bmpLoad3Plane8(file.get(), &reloaded.image) >= 0,
                "stored colour file does not load");
    for (int plane = 0; plane < 3; ++plane) {
        fuzz::check(fuzz::samePixels(original.planes[plane], reloaded.image.planes[plane]),
                    "colour pixels changed");
    }
}

void colourRoundTrip(const uint8_t* data, size_t size) {
    fuzz::FilePtr file = fuzz::readOnlyFile(data, size);
    if (!file) return;
    fuzz::Colour loaded;
    // Palette depths load without touching the planes; only 24 bits carry colour.
    if (ximg_bmpLoad3Plane8(file.get(), &loaded.image) < 0 || fuzz::peekU16(data, size, 28) != 24)
        return;
    const ximg_image8& plane0 = loaded.image.planes[0];
    if (!storable(plane0.width, plane0.height, 24)) {
        uint8_t untouched = 0;
        fuzz::check(ximg_bmpStoreToMemory24(&untouched, &loaded.image) == BMP_E_SIZE,
                    "colour memory writer stores what the query refuses");
        return;
    }
    int32_t blockSize = 0;
    fuzz::check(ximg_bmpGetStorageSize(plane0.width, plane0.height, 24, &blockSize) >= 0,
                "colour size query");
    Bytes block(static_cast<size_t>(blockSize));
    fuzz::check(ximg_bmpStoreToMemory24(block.data(), &loaded.image) >= 0, "colour memory writer");
    checkLoadsBack(block, loaded.image);
    checkLoadsBack(storeThroughFile(loaded.image, ximg_bmpStore3Plane8), loaded.image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    greyRoundTrip(data, size);
    colourRoundTrip(data, size);
    return 0;
}
