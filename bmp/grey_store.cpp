// The 8-bit writers: the grey palette, the storage-size query, and an 8-bit
// image as an 8-bit BMP with its image trailer, to a FILE, a path or a block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "bmp_format.h"
#include "grey_palette.h"
#include "image_checks.h"
#include "release_list.h"
#include "xsys.h"
#include "ximg_bmp.h"

namespace {

constexpr uint16_t kBitCount = 8;
constexpr std::array<uint8_t, 4> kZeros{};  // source of every padding byte

// One header or trailer field: a value stored in `width` bytes (2 or 4).
struct Field {
    uint32_t value;
    int32_t width;
};

std::array<Field, 4> fileHeaderFields(const StoreGeometry& geometry) {
    return {{{bmp::kSignature, 2},
             {static_cast<uint32_t>(geometry.fileSize), 4},
             {0, 4},  // bfReserved1 and bfReserved2
             {static_cast<uint32_t>(bmp::kGreyPixelOffset), 4}}};
}

std::array<Field, 11> infoHeaderFields(const StoreGeometry& geometry) {
    return {{{static_cast<uint32_t>(bmp::kInfoHeaderBytes), 4},
             {static_cast<uint32_t>(geometry.width), 4},
             {static_cast<uint32_t>(geometry.height), 4},
             {1, 2},  // biPlanes
             {kBitCount, 2},
             {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}}};  // biCompression .. biClrImportant
}

std::array<Field, 5> trailerFields(const ximg_image8& image) {
    return {{{BMP_TRAILER_TAG, 4}, {0, 4}, {kBitCount, 4}, {image.userWord0, 4},
             {image.userWord1, 4}}};
}

std::array<uint8_t, 4> fieldBytes(const Field& field) {
    std::array<uint8_t, 4> bytes{};
    if (field.width == 2)
        bmp::writeU16le(bytes.data(), static_cast<uint16_t>(field.value));
    else
        bmp::writeU32le(bytes.data(), field.value);
    return bytes;
}

// Palette entry i is blue, green, red i and a zero byte: a grey ramp, so a
// pixel value is its own grey level.
using PaletteEntry = std::array<uint8_t, bmp::kPaletteEntryBytes>;

PaletteEntry greyEntry(int32_t level) {
    const auto grey = static_cast<uint8_t>(level);
    return {grey, grey, grey, 0};
}

// Row r of the image through its window; the stride is signed.
const uint8_t* rowOf(const ximg_window& window, int32_t row) {
    return window.data + static_cast<std::ptrdiff_t>(int64_t{row} * window.stride);
}

// Refuses, before anything is written, an image that has no storage, a
// negative size, or a file size beyond int32.
int32_t prepare(const ximg_image8* image, ximg_window* window, StoreGeometry* geometry) {
    if (image == nullptr) return XSYS_E_INVALIDARG;
    return bmpPrepareGreyStore(image, bmp::kWithPaletteOverhead, window, geometry);
}

// ---- stdio form ----

// Every field is its own fwrite; the group fails as a whole once all are made.
int32_t writeFieldGroup(std::FILE* file, std::span<const Field> fields) {
    int64_t expected = 0;
    int64_t written = 0;
    for (const Field& field : fields) {
        const std::array<uint8_t, 4> bytes = fieldBytes(field);
        written += static_cast<int32_t>(
            std::fwrite(bytes.data(), 1, static_cast<size_t>(field.width), file));
        expected += field.width;
    }
    return written == expected ? 0 : BMP_E_WRITE;
}

// One fwrite; a run of 0 bytes is not written, as it can store nothing.
bool writeRun(std::FILE* file, const uint8_t* data, int32_t count) {
    if (count == 0) return true;
    const auto bytes = static_cast<size_t>(count);
    return std::fwrite(data, 1, bytes, file) == bytes;
}

// Bottom row first; a short row or padding run ends the call at once.
int32_t writeRowsToFile(std::FILE* file, const ximg_window& window,
                        const StoreGeometry& geometry) {
    for (int32_t row = window.height - 1; row >= 0; --row) {
        if (!writeRun(file, rowOf(window, row), geometry.rowBytes)) return BMP_E_WRITE;
        if (!writeRun(file, kZeros.data(), geometry.padding)) return BMP_E_WRITE;
    }
    return 0;
}

int32_t storeToFile(std::FILE* file, const ximg_image8& image, const ximg_window& window,
                    const StoreGeometry& geometry) {
    if (int32_t rc = writeFieldGroup(file, fileHeaderFields(geometry)); rc < 0) return rc;
    if (int32_t rc = writeFieldGroup(file, infoHeaderFields(geometry)); rc < 0) return rc;
    if (int32_t rc = bmpWriteGreyPalette(file); rc < 0) return rc;
    if (int32_t rc = writeRowsToFile(file, window, geometry); rc < 0) return rc;
    return writeFieldGroup(file, trailerFields(image));
}

// ---- memory form: the same bytes in the same order, copied into the block ----

uint8_t* copyRun(uint8_t* out, const uint8_t* data, int32_t count) {
    if (count == 0) return out;
    xsys_memory_copy(count, data, out);
    return out + count;
}

uint8_t* copyFields(uint8_t* out, std::span<const Field> fields) {
    for (const Field& field : fields) {
        const std::array<uint8_t, 4> bytes = fieldBytes(field);
        out = copyRun(out, bytes.data(), field.width);
    }
    return out;
}

uint8_t* copyPalette(uint8_t* out) {
    for (int32_t level = 0; level < bmp::kPaletteEntries; ++level)
        out = copyRun(out, greyEntry(level).data(), bmp::kPaletteEntryBytes);
    return out;
}

uint8_t* copyRows(uint8_t* out, const ximg_window& window, const StoreGeometry& geometry) {
    for (int32_t row = window.height - 1; row >= 0; --row) {
        out = copyRun(out, rowOf(window, row), geometry.rowBytes);
        out = copyRun(out, kZeros.data(), geometry.padding);
    }
    return out;
}

}  // namespace

int32_t bmpWriteGreyPalette(std::FILE* file) {
    for (int32_t level = 0; level < bmp::kPaletteEntries; ++level) {
        const PaletteEntry entry = greyEntry(level);
        // A short entry ends the palette there: nothing after it is attempted.
        if (std::fwrite(entry.data(), 1, entry.size(), file) != entry.size()) return BMP_E_WRITE;
    }
    return 0;
}

extern "C" int32_t ximg_bmpGetStorageSize(int32_t width, int32_t height, uint32_t bitsPerPixel,
                                          int32_t* size) {
    if (size == nullptr) return XSYS_E_INVALIDARG;
    // Every refusal below leaves this in the output.
    *size = bmp::kWithoutPaletteOverhead;
    int32_t overhead = 0;
    if (bitsPerPixel == 8)
        overhead = bmp::kWithPaletteOverhead;
    else if (bitsPerPixel == 24)
        overhead = bmp::kWithoutPaletteOverhead;
    else
        return BMP_E_DEPTH;
    if (width < 0 || height < 0) return BMP_E_SIZE;
    int32_t rowBytes = 0;
    int32_t stride = 0;
    if (int32_t rc = bmpRowBytes(bitsPerPixel, width, &rowBytes); rc < 0) return rc;
    if (int32_t rc = bmpRowStride(rowBytes, &stride); rc < 0) return rc;
    return bmpStoredSize(stride, height, overhead, size);
}

extern "C" int32_t ximg_bmpStore8(FILE* file, const ximg_image8* image) {
    if (file == nullptr) return XSYS_E_INVALIDARG;
    ximg_window window{};
    StoreGeometry geometry{};
    if (int32_t rc = prepare(image, &window, &geometry); rc < 0) return rc;
    return storeToFile(file, *image, window, geometry);
}

extern "C" int32_t ximg_bmpStoreFilename8(const wchar_t* path, const ximg_image8* image) {
    // Refuse an unstorable image before the open, which would truncate an
    // existing file at the path.
    ReleaseList releases;
    ximg_window window{};
    StoreGeometry geometry{};
    int32_t result = prepare(image, &window, &geometry);
    if (result < 0) return releases.run(result);
    FILE* file = nullptr;
    result = xsys_fileOpenW(path, L"wb", &file);
    if (result < 0) return releases.run(result);
    releases.addHandle(&file, xsys_fileCloseNoFail);
    result = storeToFile(file, *image, window, geometry);
    return releases.run(result);
}

extern "C" int32_t ximg_bmpStoreToMemory8(void* block, const ximg_image8* image) {
    if (block == nullptr) return XSYS_E_INVALIDARG;
    ximg_window window{};
    StoreGeometry geometry{};
    if (int32_t rc = prepare(image, &window, &geometry); rc < 0) return rc;
    auto* out = static_cast<uint8_t*>(block);
    out = copyFields(out, fileHeaderFields(geometry));
    out = copyFields(out, infoHeaderFields(geometry));
    out = copyPalette(out);
    out = copyRows(out, window, geometry);
    copyFields(out, trailerFields(*image));
    return 0;
}
