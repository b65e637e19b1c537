// SPDX-License-Identifier: MIT
// The 8-bit writers: an 8-bit image as an 8-bit BMP with the grey palette and
// its image trailer, to a FILE, a path or a block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "bmp_format.h"
#include "file_mode.h"
#include "grey_palette.h"
#include "image_checks.h"
#include "path_file.h"
#include "row_stage.h"
#include "store_fields.h"
#include "xsys.h"
#include "ximg_bmp.h"

namespace {

constexpr uint16_t kBitCount = 8;

std::array<BmpStoreField, 4> fileHeaderFields(const BmpStoreGeometry& geometry) {
    return bmpFileHeaderFields(geometry.fileSize, kBmpGreyPixelOffset);
}

std::array<BmpStoreField, 11> infoHeaderFields(const BmpStoreGeometry& geometry) {
    return bmpInfoHeaderFields(geometry, kBitCount);
}

std::array<BmpStoreField, 5> trailerFields(const ximg_image8& image) {
    return bmpTrailerFields(kBitCount, image);
}

// Refuses, before anything is written, an image that has no storage, a
// negative size, or a file size beyond int32.
int32_t prepare(const ximg_image8* image, ximg_window* window, BmpStoreGeometry* geometry) {
    if (image == nullptr) return XSYS_E_INVALIDARG;
    return bmpPrepareGreyStore(image, kBmpWithPaletteOverhead, window, geometry);
}

// ---- stdio form ----

// Bottom row first, rows and padding staged; a short write ends the call at once.
int32_t writeRowsToFile(std::FILE* file, const ximg_window& window,
                        const BmpStoreGeometry& geometry) {
    const auto rowBytes = static_cast<size_t>(geometry.rowBytes);
    const auto padding = static_cast<size_t>(geometry.padding);
    BmpRowStage stage(file, bmpStagedBytes(window.height, rowBytes + padding));
    for (int32_t row = window.height - 1; row >= 0; --row) {
        if (!bmpStageBytes(stage, bmpWindowRow(window, row), rowBytes)) return BMP_E_WRITE;
        if (!bmpStageBytes(stage, kStoreZeros.data(), padding)) return BMP_E_WRITE;
    }
    return bmpStageFlush(stage) ? 0 : BMP_E_WRITE;
}

int32_t storeToFile(std::FILE* file, const ximg_image8& image, const ximg_window& window,
                    const BmpStoreGeometry& geometry) {
    if (int32_t rc = bmpWriteFieldGroup(file, fileHeaderFields(geometry)); rc < 0) return rc;
    if (int32_t rc = bmpWriteFieldGroup(file, infoHeaderFields(geometry)); rc < 0) return rc;
    if (int32_t rc = bmpWriteGreyPalette(file); rc < 0) return rc;
    if (int32_t rc = writeRowsToFile(file, window, geometry); rc < 0) return rc;
    return bmpWriteFieldGroup(file, trailerFields(image));
}

// ---- memory form: the same bytes in the same order, copied into the block ----

uint8_t* copyPalette(uint8_t* out) {
    for (int32_t level = 0; level < kBmpPaletteEntries; ++level)
        out = bmpCopyRun(out, bmpGreyPaletteEntry(level).data(), kBmpPaletteEntryBytes);
    return out;
}

uint8_t* copyRows(uint8_t* out, const ximg_window& window, const BmpStoreGeometry& geometry) {
    for (int32_t row = window.height - 1; row >= 0; --row) {
        out = bmpCopyRun(out, bmpWindowRow(window, row), geometry.rowBytes);
        out = bmpCopyRun(out, kStoreZeros.data(), geometry.padding);
    }
    return out;
}

}  // namespace

extern "C" int32_t ximg_bmpStore8(FILE* file, const ximg_image8* image) {
    if (file == nullptr) return XSYS_E_INVALIDARG;
    if (const int32_t mode = bmpRefuseTextMode(file); mode < 0) return mode;
    ximg_window window{};
    BmpStoreGeometry geometry{};
    if (int32_t rc = prepare(image, &window, &geometry); rc < 0) return rc;
    return storeToFile(file, *image, window, geometry);
}

extern "C" int32_t ximg_bmpStoreFilename8(const wchar_t* path, const ximg_image8* image) {
    // Refuse an unstorable image before the open, which would truncate an
    // existing file at the path.
    ximg_window window{};
    BmpStoreGeometry geometry{};
    if (int32_t rc = prepare(image, &window, &geometry); rc < 0) return rc;
    return bmpStoreWithPathFile(path, [&](FILE* file) {
        return storeToFile(file, *image, window, geometry);
    });
}

extern "C" int32_t ximg_bmpStoreToMemory8(void* block, const ximg_image8* image) {
    if (block == nullptr) return XSYS_E_INVALIDARG;
    ximg_window window{};
    BmpStoreGeometry geometry{};
    if (int32_t rc = prepare(image, &window, &geometry); rc < 0) return rc;
    auto* out = static_cast<uint8_t*>(block);
    out = bmpCopyFields(out, fileHeaderFields(geometry));
    out = bmpCopyFields(out, infoHeaderFields(geometry));
    out = copyPalette(out);
    out = copyRows(out, window, geometry);
    bmpCopyFields(out, trailerFields(*image));
    return 0;
}
