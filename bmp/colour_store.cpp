// SPDX-License-Identifier: MIT
// The colour writers: a three-plane image as a 24-bit BMP, to a FILE (with the
// grey palette, bits word 8), to a path, or into a caller's block (no palette,
// bits word 24). Pixels are stored blue, green, red: planes 2, 1, 0.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "bmp_format.h"
#include "file_mode.h"
#include "grey_palette.h"
#include "image_checks.h"
#include "path_file.h"
#include "row_stage.h"
#include "kernels/bgr_kernels.h"
#include "store_fields.h"
#include "xsys.h"
#include "ximg_bmp.h"

namespace {

// What distinguishes the two output forms.
struct ColourForm {
    int32_t overhead;     // bytes besides the rows: headers, palette, trailer
    int32_t pixelOffset;  // bfOffBits
    uint32_t bitsWord;    // the trailer's bits word
};

constexpr ColourForm kFileForm{kBmpWithPaletteOverhead, kBmpGreyPixelOffset, 8};
constexpr ColourForm kMemoryForm{kBmpWithoutPaletteOverhead, kBmpHeadersBytes, 24};

constexpr uint16_t kBitCount = 24;
constexpr int32_t kBytesPerPixel = 3;

std::array<BmpStoreField, 4> fileHeaderFields(const ColourForm& form,
                                              const BmpStoreGeometry& geometry) {
    return bmpFileHeaderFields(geometry.fileSize, form.pixelOffset);
}

std::array<BmpStoreField, 11> infoHeaderFields(const BmpStoreGeometry& geometry) {
    return bmpInfoHeaderFields(geometry, kBitCount);
}

std::array<BmpStoreField, 5> trailerFields(const ColourForm& form, const ximg_image8& plane0) {
    return bmpTrailerFields(form.bitsWord, plane0);
}

// Row r of each plane, addressed through its window; the stride may be negative.
struct PlaneRows {
    const uint8_t* red;
    const uint8_t* green;
    const uint8_t* blue;
};

PlaneRows planeRows(const ximg_window windows[3], int32_t row) {
    return {bmpWindowRow(windows[0], row), bmpWindowRow(windows[1], row), bmpWindowRow(windows[2], row)};
}

// Writes pixels [first, first + count) of a row as blue, green, red triples.
uint8_t* interleave(const PlaneRows& rows, int32_t first, int32_t count, uint8_t* out) {
    const auto begin = static_cast<std::ptrdiff_t>(first);
    const auto pixels = static_cast<size_t>(count);
    bgrKernels().joinBgr(rows.red + begin, rows.green + begin, rows.blue + begin, pixels, out);
    return out + pixels * kBytesPerPixel;
}

int32_t prepare(const ximg_image3Plane8* image, const ColourForm& form, ximg_window windows[3],
                BmpStoreGeometry* geometry) {
    if (image == nullptr) return XSYS_E_INVALIDARG;
    return bmpPrepareColourStore(image, form.overhead, windows, geometry);
}

// ---- stdio form ----

// Pixels are interleaved straight into the stage, as many as its free end holds.
bool stagePixelRow(BmpRowStage& stage, const PlaneRows& rows, int32_t width) {
    for (int32_t first = 0; first < width;) {
        const std::span<uint8_t> space = bmpStageSpace(stage);
        if (space.empty()) return false;
        const auto room = static_cast<int32_t>(space.size() / kBytesPerPixel);
        if (room == 0) {
            if (!bmpStageFlush(stage)) return false;
            continue;
        }
        const int32_t count = std::min(room, width - first);
        interleave(rows, first, count, space.data());
        bmpStageCommit(stage, static_cast<size_t>(count) * kBytesPerPixel);
        first += count;
    }
    return true;
}

int32_t writeRowsToFile(std::FILE* file, const ximg_window windows[3],
                        const BmpStoreGeometry& geometry) {
    const auto padding = static_cast<size_t>(geometry.padding);
    BmpRowStage stage(
        file, bmpStagedBytes(windows[0].height, static_cast<size_t>(geometry.rowBytes) + padding));
    for (int32_t row = windows[0].height - 1; row >= 0; --row) {
        if (!stagePixelRow(stage, planeRows(windows, row), geometry.width)) return BMP_E_WRITE;
        if (!bmpStageBytes(stage, kStoreZeros.data(), padding)) return BMP_E_WRITE;
    }
    return bmpStageFlush(stage) ? 0 : BMP_E_WRITE;
}

int32_t storeToFile(std::FILE* file, const ximg_image3Plane8& image, const ximg_window windows[3],
                    const BmpStoreGeometry& geometry) {
    if (int32_t rc = bmpWriteFieldGroup(file, fileHeaderFields(kFileForm, geometry)); rc < 0) return rc;
    if (int32_t rc = bmpWriteFieldGroup(file, infoHeaderFields(geometry)); rc < 0) return rc;
    if (int32_t rc = bmpWriteGreyPalette(file); rc < 0) return rc;
    if (int32_t rc = writeRowsToFile(file, windows, geometry); rc < 0) return rc;
    return bmpWriteFieldGroup(file, trailerFields(kFileForm, image.planes[0]));
}

// ---- memory form ----

uint8_t* copyRows(uint8_t* out, const ximg_window windows[3], const BmpStoreGeometry& geometry) {
    for (int32_t row = windows[0].height - 1; row >= 0; --row) {
        if (geometry.width > 0) out = interleave(planeRows(windows, row), 0, geometry.width, out);
        out = bmpCopyRun(out, kStoreZeros.data(), geometry.padding);
    }
    return out;
}

}  // namespace

extern "C" int32_t ximg_bmpStore3Plane8(FILE* file, const ximg_image3Plane8* image) {
    if (file == nullptr) return XSYS_E_INVALIDARG;
    if (const int32_t mode = bmpRefuseTextMode(file); mode < 0) return mode;
    ximg_window windows[3]{};
    BmpStoreGeometry geometry{};
    if (int32_t rc = prepare(image, kFileForm, windows, &geometry); rc < 0) return rc;
    return storeToFile(file, *image, windows, geometry);
}

extern "C" int32_t ximg_bmpStoreFilename3Plane8(const wchar_t* path,
                                                const ximg_image3Plane8* image) {
    // Refuse an unstorable image before the open, which would truncate an
    // existing file at the path.
    ximg_window windows[3]{};
    BmpStoreGeometry geometry{};
    if (int32_t rc = prepare(image, kFileForm, windows, &geometry); rc < 0) return rc;
    return bmpStoreWithPathFile(path, [&](FILE* file) {
        return storeToFile(file, *image, windows, geometry);
    });
}

extern "C" int32_t ximg_bmpStoreToMemory24(void* block, const ximg_image3Plane8* image) {
    if (block == nullptr) return XSYS_E_INVALIDARG;
    ximg_window windows[3]{};
    BmpStoreGeometry geometry{};
    if (int32_t rc = prepare(image, kMemoryForm, windows, &geometry); rc < 0) return rc;
    auto* out = static_cast<uint8_t*>(block);
    out = bmpCopyFields(out, fileHeaderFields(kMemoryForm, geometry));
    out = bmpCopyFields(out, infoHeaderFields(geometry));
    out = copyRows(out, windows, geometry);
    bmpCopyFields(out, trailerFields(kMemoryForm, image->planes[0]));
    return 0;
}
